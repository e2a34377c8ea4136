// SPDX-License-Identifier: Apache-2.0
// ztsettings: shows and changes the print settings of a printer.
#include <iostream>
#include <string>
#include <vector>

#include "filesafety/file_ops.h"
#include "settings/settings_tool.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  return zt::RunSettingsTool(args, ZT_INSTALL_ROOT, zt::RealFileOps(),
                             std::cout, std::cerr);
}
