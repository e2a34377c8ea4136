// SPDX-License-Identifier: Apache-2.0
#include "papertool/testing/fake_paper_tool.h"

namespace zt::testing {
namespace {

constexpr const char* kCallsFile = "paper_tool_calls";

// `$$` is the script's own shell. The exit 99 is reached only if the kill did not end it, and then
// shows as a status of its own.
std::string Ending(int status) {
  if (status == kKilledBySignal) return "kill -9 $$; exit 99";
  return "exit " + std::to_string(status);
}

}  // namespace

void WriteFakePaperTool(const TempRoot& root, const std::string& model,
                        int delete_status, int add_status,
                        const std::string& on_add) {
  std::string script = "#!/bin/sh\n";
  // printf repeats its format for each argument, and >> keeps earlier calls. Recording comes
  // first, so a call that ends in SIGKILL is recorded too.
  script += "printf '%s\\n' \"$@\" >> '" + (root / kCallsFile) + "'\n";
  // Ends a deletion here, before `on_add` can run.
  script += "if [ \"$3\" = -d ]; then " + Ending(delete_status) + "; fi\n";
  if (!on_add.empty()) script += on_add + "\n";
  script += Ending(add_status) + "\n";
  root.Write(model + "/lpd/ztpapertoolcups", script, 0755);
}

std::string FakePaperToolCalls(const TempRoot& root) {
  return root.Exists(kCallsFile) ? root.Read(kCallsFile) : "";
}

// Calls are not separated in the record, so the expected text for several calls is their
// CallRecord results joined in order.
std::string CallRecord(const std::vector<std::string>& args) {
  std::string record;
  for (const std::string& arg : args) record += arg + "\n";
  return record;
}

}  // namespace zt::testing
