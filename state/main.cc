// SPDX-License-Identifier: Apache-2.0
// ztstate: a printer's settings and label formats as JSON (see state.h).
#include <unistd.h>

#include <chrono>
#include <iostream>
#include <string>
#include <vector>

#include "filesafety/file_ops.h"
#include "state/state.h"

// How long a run waits for the lock on the model's files: the build's.
constexpr std::chrono::seconds kLockWait{ZT_LOCK_WAIT_SECONDS};

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  return zt::RunStateTool(std::vector<std::string>(argv, argv + argc),
                          ZT_INSTALL_ROOT, zt::RealFileOps(), STDOUT_FILENO,
                          std::cerr, kLockWait);
}
