// SPDX-License-Identifier: Apache-2.0
// ztsettings: shows and changes the print settings of a printer.
#include <chrono>
#include <iostream>
#include <string>
#include <vector>

#include "filesafety/file_ops.h"
#include "settings/settings_tool.h"

// How long a run waits for the lock on the model's files: the build's.
constexpr std::chrono::seconds kLockWait{ZT_LOCK_WAIT_SECONDS};

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  return zt::RunSettingsTool(args, ZT_INSTALL_ROOT, zt::RealFileOps(),
                             std::cout, std::cerr, kLockWait);
}
