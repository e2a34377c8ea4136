// SPDX-License-Identifier: Apache-2.0
// The four driver files of the model kv350e as a test or a fuzz target lays
// them out: each one's content, or nullopt for a file that is missing.
//
//   DriverFiles files = {.func = "[CustomTape]\n", .rc = "[X]\n"};
//   for (const auto& [path, content] : DriverFilePaths(files, root)) ...
#ifndef KELPRA_TESTING_DRIVER_FILES_H_
#define KELPRA_TESTING_DRIVER_FILES_H_

#include <array>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

#include "common/model.h"

namespace zt::testing {

struct DriverFiles {
  std::optional<std::string> func, paperinf, rc, imaging;
  bool operator==(const DriverFiles&) const = default;
};

/// Each file of `files` (a DriverFiles, const or not) with its path below
/// the install root `root` ("" gives paths relative to the root).
template <typename Files>
std::array<std::pair<std::string, decltype(&std::declval<Files&>().func)>, 4>
DriverFilePaths(Files& files, std::string_view root = "") {
  const ModelFiles paths = FilesOf(root, "kv350e");
  return {{{paths.func_file, &files.func},
           {paths.paper_inf, &files.paperinf},
           {paths.rc_file, &files.rc},
           {paths.imaging_area, &files.imaging}}};
}

/// For test failure messages: each file's path and content.
inline void PrintTo(const DriverFiles& files, std::ostream* out) {
  for (const auto& [path, content] : DriverFilePaths(files)) {
    *out << "\n" << path << ": ";
    if (content->has_value())
      *out << '"' << **content << '"';
    else
      *out << "missing";
  }
}

}  // namespace zt::testing

#endif  // KELPRA_TESTING_DRIVER_FILES_H_
