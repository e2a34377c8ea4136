// Locks that serialise the runs of both tools on one model's driver files.
//
// A run locks the folders that hold the files it reads and replaces (the
// model's "inf" folder, and the folder of an rc file given on the command
// line) before it reads any of them, and keeps the locks until its last file
// has been replaced. The lock is flock(2) on the folder itself: no lock file
// is created, and the kernel releases the lock when the process ends, however
// it ends. A run that finds the folders locked waits, silently.
//
// Calling sequence:
//
//   FolderLock lock(ops);
//   if (lock.Acquire({inf_folder, rc_folder}, FolderLock::kExclusive) < 0)
//     ...                  // errno tells why; `lock.failed_folder()` which
//   ... read and replace the files ...
//                          // the destructor (or Release) lets go
//
// A folder that does not exist (or is no folder) is passed over: the run then
// fails on the files it cannot open, as it would without the lock. The
// folders are locked in the order of their device and inode numbers, so two
// runs that lock the same two folders cannot wait for each other.
#ifndef KELPRA_COMMON_FOLDER_LOCK_H_
#define KELPRA_COMMON_FOLDER_LOCK_H_

#include <string>
#include <vector>

#include "common/file_ops.h"

namespace zt {

class FolderLock {
 public:
  enum Mode { kShared, kExclusive };

  explicit FolderLock(FileOps& ops) : ops_(ops) {}
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  ~FolderLock() { Release(); }

  /// Locks every folder of `folders` (duplicates and missing ones passed
  /// over). Returns 0, or -1 with errno set and nothing left locked.
  int Acquire(const std::vector<std::string>& folders, Mode mode);
  /// Unlocks and closes every folder held.
  void Release();
  /// The folder whose opening or locking failed.
  const std::string& failed_folder() const { return failed_folder_; }

 private:
  struct Held;
  int OpenAll(const std::vector<std::string>& folders,
              std::vector<Held>* opened);

  FileOps& ops_;
  std::vector<int> fds_;
  std::string failed_folder_;
};

/// The folder part of `path` ("." when it has none).
std::string FolderOf(const std::string& path);

}  // namespace zt

#endif  // KELPRA_COMMON_FOLDER_LOCK_H_
