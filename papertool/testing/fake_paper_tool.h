// SPDX-License-Identifier: Apache-2.0
// A scripted stand-in for the paper tool, for tests of the label format tool.
//
//   WriteFakePaperTool(root, "kv350e");          // deletes and adds succeed
//   WriteFakePaperTool(root, "kv350e", 0, 1);    // adding ends with status 1
//   ... run the tool ...
//   FakePaperToolCalls(root);   // every argument it got, one per line
//
// The fake is a /bin/sh script at <root>/<model>/lpd/ztpapertoolcups that
// uses shell builtins only, so it runs in an empty environment too.
#ifndef KELPRA_PAPERTOOL_TESTING_FAKE_PAPER_TOOL_H_
#define KELPRA_PAPERTOOL_TESTING_FAKE_PAPER_TOOL_H_

#include <string>
#include <vector>

#include "testing/temp_root.h"

namespace zt::testing {

/// How the fake ends a call.
inline constexpr int kKilledBySignal = -9;

/// Writes the fake for `model` below `root` (mode 0755). It appends its
/// arguments to the record and ends with `delete_status` when its third
/// argument is "-d", with `add_status` otherwise; kKilledBySignal makes it
/// kill itself with SIGKILL instead. An addition first runs the shell
/// command `on_add`, if any (a program in it is named by its whole path).
void WriteFakePaperTool(const TempRoot& root, const std::string& model,
                        int delete_status = 0, int add_status = 0,
                        const std::string& on_add = "");

/// The record of the fake's calls: all their arguments, one per line; ""
/// when it never ran.
std::string FakePaperToolCalls(const TempRoot& root);

/// `args` as the fake records them.
std::string CallRecord(const std::vector<std::string>& args);

}  // namespace zt::testing

#endif  // KELPRA_PAPERTOOL_TESTING_FAKE_PAPER_TOOL_H_
