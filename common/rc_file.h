// SPDX-License-Identifier: Apache-2.0
// Reading and saving of the rc file, which holds a printer's current
// settings: a section line with the printer's name and one key line per
// setting.
#ifndef KELPRA_COMMON_RC_FILE_H_
#define KELPRA_COMMON_RC_FILE_H_

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "common/ztfiletool.h"
#include "filesafety/file_ops.h"
#include "filesafety/folder_lock.h"
#include "filesafety/trusted_path.h"

namespace zt {

/// Suffix of the backup that keeps the old rc file while it is replaced.
inline constexpr std::string_view kBackupSuffix = ".old";

/// The printer name of a section line "[name]" whose blanks were removed:
/// the text up to the first "]" or the end of the line; nullopt when it is
/// empty or longer than kMaxSectionNameLength.
std::optional<std::string> SectionLineName(std::string_view line);

/// The rc file of a run, at a path that a user may have named. It is found
/// once, before the run locks its folders, by the trusted walk
/// (WalkTrustedPath): no symbolic link on its way could have been put there
/// by someone other than root and the user, and the walk follows each link
/// itself. The run then locks the folder where the walk ended (folder()),
/// and reaches the file only through that folder, by its name there, never
/// following a link (reached()): the file is read and replaced in that
/// folder, so that a link to it keeps working, and whatever is swapped in
/// at any name of the path after the walk is never used.
///
///   RcFilePlace rc_file(ops, path, ::geteuid());
///   lock.Acquire({inf_folder, rc_file.folder()}, ...);  // when found()
///   if (rc_file.Check(ops, err) != 0) ...  // reported as cannot open
///   LoadRcFile(ops, rc_file.reached(), &rc, err, &access, &rc_file.path());
class RcFilePlace {
 public:
  RcFilePlace(FileOps& ops, std::string path, uid_t user);
  RcFilePlace(const RcFilePlace&) = delete;
  RcFilePlace& operator=(const RcFilePlace&) = delete;
  ~RcFilePlace();

  /// The path as given: what reports name.
  const std::string& path() const { return path_; }
  /// Whether the walk found the folder (otherwise Check reports the path).
  bool found() const { return walked_.folder >= 0; }
  /// The folder to lock, when found().
  FolderLock::Folder folder() const;
  /// The path that reaches the file through the locked folder.
  const std::string& reached() const { return reached_; }
  /// Under the lock: whether the path still leads to the folder locked for
  /// it, and to the same name there. Returns 0, or ERR_OPEN_FILE after
  /// reporting path() to `err`, as for a file that cannot be opened.
  int Check(std::ostream& err);
  /// Check without a report: whether the path still leads there.
  bool InPlace();
  /// Walks the path anew, for a run that found the folder moved while it
  /// waited for its lock, and now holds no lock for it.
  void WalkAgain();
  /// Whether the rc file is the file at `other` (reached through `ops` as
  /// it stands, links followed), by device and inode, whatever either path
  /// looks like.
  bool SameFileAs(const std::string& other);

 private:
  FileOps& ops_;
  std::string path_;
  uid_t user_;
  WalkedFile walked_;
  std::string key_;
  std::string reached_;
};

/// Reads the rc file at `path` into `rc`: the section name into `szName`,
/// values without bounds or allowed tests, the MediaSize value as it stands
/// (ReadMediaSize). `access`, when given, gets the file's mode, owner and
/// group. Returns 0; ERR_OPEN_FILE when the file cannot be opened or read;
/// ERR_INVALID_PRINTER when a key line comes before the section line, or a
/// section line is repeated, empty or too long. Errors are reported to
/// `err`.
/// `shown`, when given, is the path that reports name instead of `path`.
int LoadRcFile(FileOps& ops, const std::string& path, RcInfo* rc,
               std::ostream& err, FileAccess* access = nullptr,
               const std::string* shown = nullptr);

/// The rc file's content as SaveRcFile writes it: the section line and one
/// line per setting but Language, in table order.
std::string FormatRcFile(const RcInfo& rc);

/// Replaces the rc file at `path` with the settings of `rc`, giving the new
/// file the mode, owner and group of `access` (0666 and the run's own by
/// default). A reader of the rc file finds the whole old or the whole new
/// file at any moment; the old one is kept under `path` + ".old" until the
/// new one is in place. Returns 0, or 1 after reporting ERR_OPEN_FILE (with
/// the backup path when the backup cannot be made, otherwise with `path`);
/// on failure the rc file holds its old content and no backup or temporary
/// file is left. `shown`, when given, is the path that reports name
/// instead of `path` (and, with ".old", of the backup).
int SaveRcFile(FileOps& ops, const std::string& path, const RcInfo& rc,
               std::ostream& err, const FileAccess& access = {},
               const std::string* shown = nullptr);

}  // namespace zt

#endif  // KELPRA_COMMON_RC_FILE_H_
