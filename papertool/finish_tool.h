// SPDX-License-Identifier: Apache-2.0
// ztfinish: finishes the label format change that a cut-off run of the label
// format tool left, and does nothing else.
//
//   ztfinish <model>
//
// It takes the model's lock as the label format tool does and runs the
// tool's own replay (FinishPendingChange): a deletion is completed, an
// addition undone, and the change record goes. For configuration tools
// (the Ansible collection of ansible/), which must not decide on a state
// that the next label format run would change; installed off PATH, beside
// ztstate, since it is no command of the driver's.
#ifndef KELPRA_PAPERTOOL_FINISH_TOOL_H_
#define KELPRA_PAPERTOOL_FINISH_TOOL_H_

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "filesafety/file_ops.h"
#include "filesafety/folder_lock.h"
#include "papertool/paper_tool.h"

namespace zt {

inline constexpr const char* kFinishToolName = "ztfinish";
// Exit statuses.
inline constexpr int kFinishDone = 0;             // finished, or no record
inline constexpr int kFinishUsage = 2;            // a faulty command line
inline constexpr int kFinishRefused = 3;          // the record is not replayed
inline constexpr int kFinishFileFailed = 4;       // a driver file failed
inline constexpr int kFinishPaperToolFailed = 5;  // the paper tool failed
inline constexpr int kFinishLockTimeout = 6;      // the lock stayed held

/// Runs ztfinish with `args` (program name first) on the driver files below
/// `root` (ending in "/"), waiting for the model's lock for at most
/// `lock_wait`, and reporting a failure as one line on `err`. Returns one of
/// the statuses above.
int RunFinishTool(const std::vector<std::string>& args, const std::string& root,
                  FileOps& ops, const PaperToolRunner& run, std::ostream& err,
                  std::chrono::milliseconds lock_wait = kLockWaitBound);

}  // namespace zt

#endif  // KELPRA_PAPERTOOL_FINISH_TOOL_H_
