// SPDX-License-Identifier: Apache-2.0
// ztpapertoollpr: adds or deletes a custom label format of the driver.
#include <chrono>
#include <iostream>
#include <string>
#include <vector>

#include "filesafety/file_ops.h"
#include "papertool/add_format.h"
#include "papertool/paper_tool_lpr.h"

// How long a run waits for the lock on the model's files: the build's.
constexpr std::chrono::seconds kLockWait{ZT_LOCK_WAIT_SECONDS};

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  zt::PaperToolEnv env{ZT_INSTALL_ROOT, zt::RealFileOps(),
                       zt::CurrentTimeOfDay};
  env.notices = &std::cerr;
  env.lock_wait = kLockWait;
  int status = zt::RunPaperToolLpr(args, env, std::cout);
  std::cout.flush();
  return status;
}
