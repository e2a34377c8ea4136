// SPDX-License-Identifier: Apache-2.0
#include "papertool/ppd.h"

#include <fcntl.h>

#include <cerrno>
#include <optional>

#include "common/label_format.h"
#include "filesafety/rewrite.h"

namespace zt {
namespace {

// Appends the list lines of a PPD line (without its newline); false when it
// lists no format. A record whose size fields are not hexadecimal is none.
bool ListPageSize(std::string_view line, std::string* list) {
  line = line.substr(0, line.find('\0'));
  if (!line.starts_with(kPageSizeKeyword)) return false;
  std::optional<LabelRecord> record = ParseLabelRecord(line);
  if (!record || !record->width || !record->height) return false;
  list->append(record->name).append("\n");
  list->append(std::to_string(*record->width)).append("\n");
  list->append(std::to_string(*record->height)).append("\n");
  return true;
}

// Reads the PPD file's page sizes into `list`: their count, or -1 when a
// read fails.
int ReadPageSizes(FileOps& ops, int fd, std::string* list) {
  int count = 0;
  int result = ReadLineBlocks(ops, fd, [&](std::string_view lines) {
    LineReader reader(lines);
    std::string_view line;
    while (reader.ReadRawLine(&line))
      if (ListPageSize(line, list)) ++count;
    return true;
  });
  return result != 0 ? -1 : count;
}

}  // namespace

int WriteMarginConstraints(FileOps& ops, int fd, std::string_view page_size,
                           long n) {
  // Worked out in double precision, where n + 1 cannot overflow.
  double first = (static_cast<double>(n) + 1.0) * 0.5;
  long margin = first < kMinMargin        ? kMinMargin
                : first >= kMaxMargin + 1 ? kMaxMargin + 1
                                          : static_cast<long>(first);
  std::string lines;
  for (; margin <= kMaxMargin; ++margin) {
    lines.append("*UIConstraints:\t*ZtMargin ")
        .append(std::to_string(margin))
        .append("\t*PageSize ")
        .append(page_size)
        .append("\n");
  }
  return WriteAll(ops, fd, lines);
}

int ListCustomPageSizes(FileOps& ops, const std::string& ppd_path) {
  int fd = ops.Open(ppd_path.c_str(), O_RDONLY, 0);
  if (fd < 0) return -1;
  std::string list;
  int count = ReadPageSizes(ops, fd, &list);
  int saved = errno;
  if (ops.Close(fd) != 0) return -1;
  errno = saved;
  if (count < 0) return -1;
  std::string temp = ppd_path + ".list.XXXXXX";
  int out = ops.MakeTemp(&temp);
  if (out < 0) return -1;
  if (CommitFile(ops, out, temp, ppd_path + ".list", list) != 0) return -1;
  return count;
}

}  // namespace zt
