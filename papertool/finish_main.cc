// SPDX-License-Identifier: Apache-2.0
// ztfinish: finishes a cut-off label format change (see finish_tool.h).
#include <chrono>
#include <iostream>
#include <string>
#include <vector>

#include "filesafety/file_ops.h"
#include "papertool/finish_tool.h"

// How long a run waits for the lock on the model's files: the build's.
constexpr std::chrono::seconds kLockWait{ZT_LOCK_WAIT_SECONDS};

int main(int argc, char** argv) {
  return zt::RunFinishTool(std::vector<std::string>(argv, argv + argc),
                           ZT_INSTALL_ROOT, zt::RealFileOps(),
                           zt::RunPaperTool, std::cerr, kLockWait);
}
