// SPDX-License-Identifier: Apache-2.0
// ztpapertoollpr: adds or deletes a custom label format of the driver.
#include <iostream>
#include <string>
#include <vector>

#include "filesafety/file_ops.h"
#include "papertool/add_format.h"
#include "papertool/paper_tool_lpr.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  zt::PaperToolEnv env{ZT_INSTALL_ROOT, zt::RealFileOps(),
                       zt::CurrentTimeOfDay};
  env.notices = &std::cerr;
  int status = zt::RunPaperToolLpr(args, env, std::cout);
  std::cout.flush();
  return status;
}
