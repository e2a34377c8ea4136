// SPDX-License-Identifier: Apache-2.0
// ztfinish: finishes a cut-off label format change (see finish_tool.h).
#include <iostream>
#include <string>
#include <vector>

#include "filesafety/file_ops.h"
#include "papertool/finish_tool.h"

int main(int argc, char** argv) {
  return zt::RunFinishTool(std::vector<std::string>(argv, argv + argc),
                           ZT_INSTALL_ROOT, zt::RealFileOps(),
                           zt::RunPaperTool, std::cerr);
}
