// SPDX-License-Identifier: Apache-2.0
// The record readers: the settings tool's ParseCustomTapeId and the label
// format tool's name lookup, with the drop that a deletion makes of the
// identifier the lookup found.
//
// Checks: a record as the label format tool writes it is read back alike by
// both readers; any identifier the lookup finds in any file is removed with
// its line by the drop, so the lookup never finds it again; a parsed record
// has a 15-character identifier and a name of at most 32 bytes.
#include "common/label_format.h"
#include "filesafety/rewrite.h"
#include "fuzz/fuzz_util.h"

namespace zt::fuzz {
namespace {

constexpr const char* kPath = "/r/file";

std::optional<std::string> Lookup(MemFileOps& fs, std::string_view name) {
  std::string id;
  if (zt::FindLabelFormatId(fs, kPath, name, &id) == 0) return std::nullopt;
  FUZZ_CHECK(id.size() == zt::kLabelFormatIdLength);
  return id;
}

// A record as adding a format writes it, read by both readers.
void CheckWrittenRecord(FuzzedDataProvider& in) {
  std::string name = ConsumeArgument(in, zt::kMaxLabelNameLength);
  if (name.empty() || name.find('\n') != std::string::npos) return;
  std::string id = zt::BuildLabelFormatId(
      name.size(), in.ConsumeIntegralInRange<long>(1, zt::kMaxLabelWidth),
      in.ConsumeIntegralInRange<long>(1, INT32_MAX),
      in.ConsumeIntegral<std::int64_t>(), in.ConsumeIntegral<std::int64_t>());
  std::string record = zt::FuncFileRecord(id, name);
  std::string_view line = WithoutNewline(record);
  std::string parsed_name, parsed_id;
  FUZZ_CHECK(zt::ParseCustomTapeId(line, &parsed_name, &parsed_id) == 1);
  FUZZ_CHECK(parsed_name == name && parsed_id == id);
  MemFileOps fs;
  fs.AddFile(kPath, record);
  FUZZ_CHECK(Lookup(fs, name) == id);
}

void CheckParse(std::string_view content) {
  for (std::string_view full : SplitLines(content)) {
    std::string_view line = WithoutNewline(full);
    std::string name = "-", id = "-";
    int result = zt::ParseCustomTapeId(line, &name, &id);
    if (line.empty()) FUZZ_CHECK(result == -1);
    if (result != 1) {
      FUZZ_CHECK(name == "-" && id == "-");
      continue;
    }
    FUZZ_CHECK(id.size() == zt::kLabelFormatIdLength && id.starts_with("ZtL"));
    FUZZ_CHECK(name.size() <= zt::kMaxLabelNameLength);
    FUZZ_CHECK(line.find(id + "/" + name) != std::string_view::npos);
  }
}

}  // namespace
}  // namespace zt::fuzz

ZT_FUZZ_TARGET(record) {
  using namespace zt::fuzz;
  FuzzedDataProvider in(data, size);
  CheckWrittenRecord(in);
  std::string name = ConsumeArgument(in, 40);
  std::string content = in.ConsumeRemainingBytesAsString();
  CheckParse(content);

  MemFileOps fs;
  fs.AddDir("/r");
  fs.AddFile(kPath, content);
  std::optional<std::string> id = Lookup(fs, name);
  if (!id) return 0;
  FUZZ_CHECK(zt::RewriteDriverFile(fs, kPath, zt::DropLines(*id)) == 0);
  FUZZ_CHECK(Lookup(fs, name) != id);
  return 0;
}
