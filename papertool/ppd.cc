#include "papertool/ppd.h"

#include <fcntl.h>

#include <cerrno>
#include <optional>

#include "common/label_format.h"
#include "papertool/rewrite.h"

namespace zt {
namespace {

constexpr std::size_t kHeightDigits = 3;

// Appends the list lines of a PPD line; false when it lists no format.
// A record whose size fields are not hexadecimal is no format.
bool ListPageSize(std::string_view line, std::string* list) {
  line = line.substr(0, line.find('\0'));
  if (line.size() && line.back() == '\n') line.remove_suffix(1);
  if (line.substr(0, kPageSizeKeyword.size()) != kPageSizeKeyword) return false;
  std::size_t start = line.find(kLabelFormatIdPrefix);
  if (start == std::string_view::npos) return false;
  std::string_view record = line.substr(start);
  std::optional<int> length = ReadHexField(record, kNameLengthPos, 2);
  std::optional<int> width = ReadHexField(record, kWidthPos, 2);
  std::optional<int> height = ReadHexField(record, kHeightPos, kHeightDigits);
  if (!length || !width || !height) return false;
  std::string_view name;
  if (record.size() > kRecordNamePos)
    name = record.substr(kRecordNamePos, static_cast<std::size_t>(*length));
  list->append(name).append("\n");
  list->append(std::to_string(*width)).append("\n");
  list->append(std::to_string(*height)).append("\n");
  return true;
}

// Reads the PPD file's page sizes into `list`: their count, or -1.
int ReadPageSizes(FileOps& ops, int fd, std::string* list) {
  FileReader reader(ops, fd);
  std::string line;
  int count = 0;
  long got;
  while ((got = ReadFileLine(&line, &reader)) > 0) {
    if (ListPageSize(line, list)) ++count;
  }
  return got < 0 ? -1 : count;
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
