// SPDX-License-Identifier: Apache-2.0
// The settings tool's driver: checks the program name and the command line,
// reads the function file and the rc file, then prints the usage text or
// applies the option pairs and writes the rc file back.
#ifndef KELPRA_SETTINGS_SETTINGS_TOOL_H_
#define KELPRA_SETTINGS_SETTINGS_TOOL_H_

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "filesafety/file_ops.h"
#include "filesafety/folder_lock.h"

namespace zt {

/// Runs the tool once with the argument vector `args` (program name first)
/// on the driver files below `root` (ending in "/"). Usage texts go to
/// `out`, the one report of a failure to `err`. Returns the exit status: 0,
/// or the error code that ended the run. A run waits at most `lock_wait`
/// for the locks of its folders (ERR_LOCK_TIMEOUT).
int RunSettingsTool(const std::vector<std::string>& args,
                    const std::string& root, FileOps& ops, std::ostream& out,
                    std::ostream& err,
                    std::chrono::milliseconds lock_wait = kLockWaitBound);

}  // namespace zt

#endif  // KELPRA_SETTINGS_SETTINGS_TOOL_H_
