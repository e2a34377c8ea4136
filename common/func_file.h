// SPDX-License-Identifier: Apache-2.0
// Loading of the model's function file.
//
// The function file tells which listed values of each list setting the
// model allows and the bounds of each range setting (both in its
// "[SelectionItem]" section), and records the custom label formats (on any
// line). The settings tool only ever reads it.
#ifndef KELPRA_COMMON_FUNC_FILE_H_
#define KELPRA_COMMON_FUNC_FILE_H_

#include <ostream>
#include <string>
#include <string_view>

#include "common/ztfiletool.h"
#include "filesafety/file_ops.h"

namespace zt {

/// The line that starts the section of allowed values and bounds.
inline constexpr std::string_view kSelectionSection = "[SelectionItem]";

/// The model's function file, opened and then read once. It holds a
/// descriptor of `ops` until it is read or goes: it must not outlive its
/// FileOps.
class FuncFile {
 public:
  explicit FuncFile(FileOps& ops) : ops_(ops) {}
  FuncFile(const FuncFile&) = delete;
  FuncFile& operator=(const FuncFile&) = delete;
  ~FuncFile() { Close(); }

  /// Opens the function file at `path`. Returns 0, or ERR_OPEN_FILE after
  /// reporting the path to `err`.
  int Open(const std::string& path, std::ostream& err);

  /// Reads the open file to its end and closes it: marks allowed values and
  /// reads bounds into `rc`. With a list, it also collects the custom label
  /// formats into it: the file is then read whole into memory that the
  /// list keeps and its entries point into. Without one, it goes through a
  /// small buffer. A read error ends the reading like the end of the file;
  /// a line that the error cut short is dropped.
  void Read(RcInfo* rc, CustomMediaList* media);

 private:
  void Close();

  FileOps& ops_;
  int fd_ = -1;
  off_t size_ = 0;
};

/// Opens and reads the function file at `path` as FuncFile does, collecting
/// the custom label formats into `media`. Returns 0, or ERR_OPEN_FILE after
/// reporting the path to `err` when the file cannot be opened (nothing
/// changed then).
int LoadFuncFile(FileOps& ops, const std::string& path, RcInfo* rc,
                 CustomMediaList* media, std::ostream& err);

/// Reads the bounds of the range row `index` from a range line's value
/// `{"lower~upper"}` (either order), as it stands without its blanks and
/// tabs. A malformed value leaves them as they were.
void EntrySelectRange(int index, std::string_view value, RcInfo* rc);

}  // namespace zt

#endif  // KELPRA_COMMON_FUNC_FILE_H_
