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

}  // namespace zt

#endif  // KELPRA_FILESAFETY_TRUSTED_PATH_H_
