// SPDX-License-Identifier: Apache-2.0
// Temporary files removed when a stop signal ends the run.
//
// A run replaces a file through a temporary file beside it (file_ops.h). A
// run ended by SIGINT, SIGTERM or SIGHUP while such a file exists removes
// it before it ends, as git's tempfile does, and then ends by the signal as
// its default action would: the signal's status, and nothing of its own
// left behind. The handler only calls unlinkat(2), sigaction(2) and
// raise(3), which are async-signal-safe, on names registered beforehand.
// A signal that the process ignores stays ignored; SIGKILL and a power cut
// still leave the file, for the next run to remove.
//
//   KeepForRemoval(dir, name);   // after the file was created
//   ... write it ...
//   DropFromRemoval(dir, name);  // once renamed away or removed
//
// FileOps does both for the files that CreateTempFile makes (and for the
// names its callers register with FileOps::RemoveOnStop).
#ifndef KELPRA_FILESAFETY_STOP_CLEANUP_H_
#define KELPRA_FILESAFETY_STOP_CLEANUP_H_

#include <cstddef>
#include <string_view>

namespace zt {

/// Most names registered at one time. A run writes one temporary file at a
/// time and keeps one backup beside it; a name stays registered when its
/// removal failed, as the file may still be there.
inline constexpr std::size_t kMaxNamesRemovedOnStop = 16;
/// Longest name (a path, where `dir` is AT_FDCWD) that can be registered.
inline constexpr std::size_t kMaxNameRemovedOnStop = 4095;

/// Registers `name` in the folder `dir` (a descriptor, or AT_FDCWD) for
/// removal should a stop signal end the process, and installs the handlers
/// the first time. Returns false, registering nothing, when the name is too
/// long or kMaxNamesRemovedOnStop are registered already.
bool KeepForRemoval(int dir, std::string_view name);
/// Ends the registration of `name` in `dir`, if there is one.
void DropFromRemoval(int dir, std::string_view name);
/// Ends every registration in the folder `dir`, before it is closed.
void DropFolderFromRemoval(int dir);

}  // namespace zt

#endif  // KELPRA_FILESAFETY_STOP_CLEANUP_H_
