// SPDX-License-Identifier: Apache-2.0
// A temporary install root for a test, removed with everything below it.
//
//   TempRoot root;                       // e.g. /tmp/kelpra-test-Ab12Cd/
//   root.Write("kv350e/inf/ztkv350erc", "[kv350e]\n");
//   root.Read("kv350e/inf/ztkv350erc");  // the file's bytes
//   root.path();                         // with its trailing slash
#ifndef KELPRA_TESTING_TEMP_ROOT_H_
#define KELPRA_TESTING_TEMP_ROOT_H_

#include <sys/types.h>

#include <string>
#include <vector>

#include "testing/driver_files.h"

namespace zt::testing {

// The driver files of the model kv350e, relative to an install root.
inline constexpr char kFunc[] = "kv350e/inf/ztkv350efunc";
inline constexpr char kRc[] = "kv350e/inf/ztkv350erc";
inline constexpr char kPaperInf[] = "kv350e/inf/paperinfkv350e";
inline constexpr char kImaging[] = "kv350e/inf/ImagingArea";
inline constexpr char kTool[] = "kv350e/lpd/ztpapertoolcups";
// The label format tool's record of a change in progress.
inline constexpr char kPendingChange[] = "kv350e/inf/ztpapertoollpr.pending";

class TempRoot {
 public:
  TempRoot();
  ~TempRoot();
  TempRoot(const TempRoot&) = delete;
  TempRoot& operator=(const TempRoot&) = delete;

  /// The root, ending in "/".
  const std::string& path() const { return path_; }
  /// path() + relative.
  std::string operator/(const std::string& relative) const {
    return path_ + relative;
  }
  /// Writes a file below the root, creating its folders.
  void Write(const std::string& relative, const std::string& content,
             mode_t mode = 0644) const;
  /// The whole content of a file below the root; throws when it is missing.
  std::string Read(const std::string& relative) const;
  bool Exists(const std::string& relative) const;
  /// The permission bits of a file below the root.
  mode_t Mode(const std::string& relative) const;
  /// Names in a folder below the root, sorted.
  std::vector<std::string> List(const std::string& relative) const;

 private:
  std::string path_;
};

/// Writes the files of `files` that are not missing below `root`.
void WriteDriverFiles(const TempRoot& root, const DriverFiles& files);
/// The driver files below `root` as they are.
DriverFiles ReadDriverFiles(const TempRoot& root);
/// The temporary files ("<file>.$$$") in the folder of the driver files.
std::vector<std::string> TempFilesLeft(const TempRoot& root);

}  // namespace zt::testing

#endif  // KELPRA_TESTING_TEMP_ROOT_H_
