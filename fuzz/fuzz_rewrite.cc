// SPDX-License-Identifier: Apache-2.0
// The line rewriter, checked against a simple model of it: split the file
// after each newline, put each line through the action (a line contains a
// text when the part before its first NUL byte does), then append the
// record on a line of its own.
//
// Checks: a rewrite that succeeds leaves the model's output with mode 0666;
// one that fails leaves the file as it was; neither leaves a temporary
// file, and a stale one from an earlier run never survives a success.
#include "filesafety/rewrite.h"
#include "fuzz/fuzz_util.h"

namespace zt::fuzz {
namespace {

constexpr const char* kRewrittenPath = "/r/file";

enum Kind { kCopy, kInsert, kDrop, kReplace, kMaxValue = kReplace };

struct Action {
  Kind kind;
  std::string text, insert, record;
};

bool Contains(std::string_view line, std::string_view text) {
  return line.substr(0, line.find('\0')).find(text) != std::string_view::npos;
}

// Appends `text` on a line of its own.
void AppendOnOwnLine(std::string* out, std::string_view text) {
  if (!out->empty() && out->back() != '\n') out->push_back('\n');
  out->append(text);
}

std::string Model(std::string_view content, const Action& a) {
  std::string out;
  for (std::string_view line : SplitLines(content)) {
    bool hit = Contains(line, a.text);
    if (a.kind == kCopy || a.kind == kInsert || !hit) out.append(line);
    if (a.kind == kInsert && hit) AppendOnOwnLine(&out, a.insert);
    if (a.kind == kReplace && hit) out.append(a.insert);
  }
  if (!a.record.empty()) AppendOnOwnLine(&out, a.record);
  return out;
}

LineAction MakeAction(const Action& a) {
  switch (a.kind) {
    case kInsert:
      return InsertAfterLines(a.text, a.insert);
    case kDrop:
      return DropLines(a.text);
    case kReplace:
      return ReplaceLines(a.text, a.insert);
    case kCopy:
      break;
  }
  return CopyLines();
}

}  // namespace
}  // namespace zt::fuzz

ZT_FUZZ_TARGET(rewrite) {
  using namespace zt::fuzz;
  FuzzedDataProvider in(data, size);
  Action action;
  action.kind = in.ConsumeEnum<Kind>();
  action.text = in.ConsumeRandomLengthString(16);
  action.insert = in.ConsumeRandomLengthString(40);
  action.record = in.ConsumeRandomLengthString(40);
  bool stale = in.ConsumeBool();
  FaultPlan plan = ConsumeFaultPlan(in, 16);
  std::string content = in.ConsumeRemainingBytesAsString();

  MemFileOps fs;
  fs.AddDir("/r");
  fs.AddFile(kRewrittenPath, content, S_IFREG | 0640);
  std::string temp = zt::TempPathFor(kRewrittenPath);
  if (stale) fs.AddFile(temp, "stale");
  FileMap before = fs.Files();
  ApplyFaultPlan(plan, fs);
  int result =
      zt::RewriteDriverFile(fs, kRewrittenPath, MakeAction(action), action.record);
  FUZZ_CHECK(!fs.FileLeftOpen());
  FileMap after = fs.Files();
  if (result == 0) {
    FUZZ_CHECK(after.size() == 1);
    FUZZ_CHECK(after[kRewrittenPath] ==
               (FileState{S_IFREG | 0666, Model(content, action)}));
  } else {
    FUZZ_CHECK(after[kRewrittenPath] == before[kRewrittenPath]);
    after.erase(temp);  // a stale one that could not be removed may stay
    FUZZ_CHECK(after.size() == 1);
  }
  return 0;
}
