// SPDX-License-Identifier: Apache-2.0
// ztpapertoolcups (stand-in): registers and deletes label formats in a
// formats file beside the program.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "standin/paper_registry.h"

// Finds the running program's folder through /proc/self/exe and hands the arguments, without the
// program name, to RunPaperRegistry, whose result becomes the exit status.
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  char self[4096];
  ssize_t length = ::readlink("/proc/self/exe", self, sizeof self);
  // readlink cuts a long path short without an error, so a completely filled buffer is treated as
  // too long.
  if (length < 0 || static_cast<std::size_t>(length) >= sizeof self) {
    std::cerr << "ztpapertoolcups: cannot find its own folder: "
              << (length < 0 ? std::strerror(errno) : "path too long") << "\n";
    return zt::standin::kExitFileError;
  }
  std::string formats =
      zt::standin::FormatsPathBeside(std::string_view(self, length));
  return zt::standin::RunPaperRegistry(args, formats, std::cerr);
}
