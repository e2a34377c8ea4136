// SPDX-License-Identifier: Apache-2.0
// The PPD routines: the list of custom page sizes, checked against a simple
// model of it, and the margin constraint lines.
//
// Checks: with no failing call the list file holds, for each line that
// begins with "*PageSize" and whose first "ZtL" (before any NUL byte)
// starts a record with hexadecimal length, width and height, the name
// (the stated number of bytes from position 16, or the rest of the line),
// the width and the height; with a failing call the list file is as it
// was and no temporary file is left.
#include <fcntl.h>

#include <cctype>

#include "common/label_format.h"
#include "fuzz/fuzz_util.h"
#include "papertool/ppd.h"

namespace zt::fuzz {
namespace {

constexpr const char* kPpd = "/r/printer.ppd";
constexpr const char* kList = "/r/printer.ppd.list";

// The number of `digits` hexadecimal digits at `pos`, or -1.
long Hex(std::string_view text, std::size_t pos, std::size_t digits) {
  if (text.size() < pos + digits) return -1;
  long value = 0;
  for (char c : text.substr(pos, digits)) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return -1;
    value = value * 16 + (std::isdigit(static_cast<unsigned char>(c))
                              ? c - '0'
                              : (c | 0x20) - 'a' + 10);
  }
  return value;
}

std::pair<int, std::string> Model(std::string_view ppd) {
  int count = 0;
  std::string list;
  for (std::string_view line : SplitLines(ppd)) {
    line = WithoutNewline(line);
    line = line.substr(0, line.find('\0'));
    std::size_t start = line.find("ZtL");
    if (!line.starts_with("*PageSize") || start == std::string_view::npos)
      continue;
    std::string_view record = line.substr(start);
    long length = Hex(record, 3, 2), width = Hex(record, 5, 2),
         height = Hex(record, 7, 3);
    if (length < 0 || width < 0 || height < 0) continue;
    std::string_view name = record.size() > 16 ? record.substr(16, length) : "";
    list.append(name).append("\n" + std::to_string(width) + "\n" +
                             std::to_string(height) + "\n");
    ++count;
  }
  return {count, list};
}

std::string Constraints(std::string_view page_size, long n) {
  std::string lines;
  double half = (static_cast<double>(n) + 1.0) * 0.5;
  for (long m = 3; m <= 30; ++m) {
    if (m + 1 <= half) continue;  // below the first value
    lines.append("*UIConstraints:\t*ZtMargin " + std::to_string(m) +
                 "\t*PageSize ");
    lines.append(page_size).append("\n");
  }
  return lines;
}

void CheckConstraints(FuzzedDataProvider& in) {
  std::string page_size = in.ConsumeRandomLengthString(40);
  long n = in.ConsumeIntegral<long>();
  MemFileOps fs;
  int fd = fs.Open("/r/out", O_WRONLY | O_CREAT | O_EXCL, 0666);
  FUZZ_CHECK(zt::WriteMarginConstraints(fs, fd, page_size, n) == 0);
  fs.Close(fd);
  FUZZ_CHECK(fs.Files()["/r/out"].data == Constraints(page_size, n));
}

}  // namespace
}  // namespace zt::fuzz

ZT_FUZZ_TARGET(ppd) {
  using namespace zt::fuzz;
  FuzzedDataProvider in(data, size);
  CheckConstraints(in);
  bool old_list = in.ConsumeBool();
  FaultPlan plan = ConsumeFaultPlan(in, 16);
  std::string ppd = in.ConsumeRemainingBytesAsString();

  MemFileOps fs;
  fs.AddDir("/r");
  fs.AddFile(kPpd, ppd);
  if (old_list) fs.AddFile(kList, "old\n");
  FileMap before = fs.Files();
  ApplyFaultPlan(plan, fs);
  int count = zt::ListCustomPageSizes(fs, kPpd);
  FUZZ_CHECK(!fs.FileLeftOpen());
  FileMap after = fs.Files();
  FUZZ_CHECK(after[kPpd] == before[kPpd]);
  if (count < 0) {
    FUZZ_CHECK(after == before);
    return 0;
  }
  auto [model_count, model_list] = Model(ppd);
  FUZZ_CHECK(count == model_count);
  FUZZ_CHECK(after.size() == 2);
  FUZZ_CHECK(after[kList] == (FileState{S_IFREG | 0666, model_list}));
  return 0;
}
