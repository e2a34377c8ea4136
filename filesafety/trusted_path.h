// SPDX-License-Identifier: Apache-2.0
// The way to a file that a user names on the command line: a run, maybe
// root's, follows a symbolic link only where nobody else could have put it.
//
// Like the kernel's protected_symlinks rule, applied to every component of
// a path: each symbolic link met on the way to a file, the file's own name
// included, must stand in a folder that nobody but root and the running
// user can write, that is one owned by either of them and writable neither
// by its group nor by others. Otherwise someone else could point the run at
// a file of their choosing, one they could not read or write themselves.
#ifndef KELPRA_FILESAFETY_TRUSTED_PATH_H_
#define KELPRA_FILESAFETY_TRUSTED_PATH_H_

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>

#include "filesafety/file_ops.h"

namespace zt {

/// Most symbolic links followed on the way to one file, as the kernel allows.
inline constexpr int kMaxLinksOnPath = 40;
/// Longest target of a symbolic link that is followed.
inline constexpr std::size_t kMaxLinkTarget = 4096;

/// Whether a folder of `status` can be written by nobody but root and `user`.
bool OnlyRootAndUserWrite(const struct stat& status, uid_t user);

/// Follows `path` through `ops` component by component, as opening it would,
/// and checks every symbolic link on the way as above. Returns 0, with
/// `folder` (when given) set to what fstat(2) tells of the folder that holds
/// the path's last component, before that component is followed; or -1 with
/// errno set: ELOOP for a link in a folder that someone else can write, or
/// for more than kMaxLinksOnPath links; ENAMETOOLONG for a link whose target
/// is longer than kMaxLinkTarget; otherwise the error of the call that
/// failed on the way (ENOENT for a missing folder). A last component that
/// does not exist is no failure: whoever opens it reports that.
int CheckTrustedPath(FileOps& ops, const std::string& path, uid_t user,
                     struct stat* folder = nullptr);

/// Where a walk ended: the folder that holds the file, open with O_PATH,
/// and the file's name in it, which was no symbolic link when the walk saw
/// it (or did not exist). The file is then opened once, relative to that
/// folder and without following a link (OpenWalkedFile), so that whatever
/// is put at any name of the path after the walk is never reached: a link
/// swapped in for the file is refused (ELOOP).
struct WalkedFile {
  int folder = -1;
  std::string name;
  struct stat folder_status = {};
  /// Closes the folder; the caller owns it.
  void Close(FileOps& ops);
};

/// CheckTrustedPath that follows every link it accepts itself, the file's
/// own name included, and hands over where it ended in `file`. With
/// `from_bound_folder`, a path whose folder `ops` has bound is walked from
/// that folder, by its last component. Returns 0, or -1 with errno set as
/// CheckTrustedPath gives it (nothing to close).
int WalkTrustedPath(FileOps& ops, const std::string& path, uid_t user,
                    WalkedFile* file, bool from_bound_folder = false);

/// openat(2) of the walked file with `flags` and O_NOFOLLOW.
int OpenWalkedFile(FileOps& ops, const WalkedFile& file, int flags);

}  // namespace zt

#endif  // KELPRA_FILESAFETY_TRUSTED_PATH_H_
