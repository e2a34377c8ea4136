// SPDX-License-Identifier: Apache-2.0
// The label format tool's driver: model, command line, usage banner, and
// the deletion or addition of a label format with its message and exit
// status.
#ifndef KELPRA_PAPERTOOL_PAPER_TOOL_LPR_H_
#define KELPRA_PAPERTOOL_PAPER_TOOL_LPR_H_

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "common/paper_request.h"
#include "filesafety/file_ops.h"
#include "filesafety/folder_lock.h"
#include "papertool/add_format.h"
#include "papertool/paper_tool.h"

namespace zt {

/// Exit statuses of the tool; a failure is -1 to the C library, 255 to the
/// shell.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 255;

/// The legal notice at the end of the banner's second line.
inline constexpr const char* kLegalNotice =
    "Copyright (C) 2026 Zentavo. All rights reserved.";
inline constexpr const char* kToolVersion = "v 1.0";

/// What a run works with.
struct PaperToolEnv {
  std::string root;  // install root, ending in "/"
  FileOps& ops;
  Clock clock;
  PaperToolRunner run = RunPaperTool;
  /// Where a run that waits for the model's lock says so, and that it gave
  /// up; nowhere when null.
  std::ostream* notices = nullptr;
  /// How long a run waits for the model's lock before it gives up.
  std::chrono::milliseconds lock_wait = kLockWaitBound;
};

/// Prints the usage banner for the model `request.szModel`.
void PrintPaperToolUsage(const PaperRequest& request, std::ostream& out);

/// Runs the tool on `args` (the program name first), printing to `out`.
/// Returns the exit status, kExitSuccess or kExitFailure.
int RunPaperToolLpr(const std::vector<std::string>& args,
                    const PaperToolEnv& env, std::ostream& out);

}  // namespace zt

#endif  // KELPRA_PAPERTOOL_PAPER_TOOL_LPR_H_
