// SPDX-License-Identifier: Apache-2.0
// Locks that serialise the runs of both tools on one model's driver files.
//
// A run locks the folders that hold the files it reads and replaces (the
// model's "inf" folder, and the folder of an rc file given on the command
// line) before it reads any of them, and keeps the locks until its last file
// has been replaced. The lock is flock(2) on the folder itself: no lock file
// is created, and the kernel releases the lock when the process ends, however
// it ends.
//
// Calling sequence:
//
//   FolderLock lock(ops);
//   if (lock.Acquire({inf_folder, rc_folder}, FolderLock::kExclusive,
//                    notice) < 0)
//     ...                  // errno tells why; `lock.failed_folder()` which
//   ... read and replace the files through `ops` ...
//   ops.SyncFolders();     // before the locks go
//                          // the destructor (or Release) lets go
//
// While the locks are held, `ops` reaches every file of a locked folder
// through the descriptor that holds the lock (FileOps::BindFolder): should
// the folder be moved aside and another put at its path, the run still
// works in the one folder it locked. A folder found moved or replaced once
// its lock is taken is let go, and what now stands at its path is locked
// instead, so that a run never works in a folder that is no longer at its
// path either.
//
// A run that has waited one second for a lock calls `notice` once, with the
// folder, and goes on waiting.
//
// A folder that does not exist (or is no folder) is passed over: the run then
// fails on the files it cannot open, as it would without the lock. The
// folders are locked in the order of their device and inode numbers, so two
// runs that lock the same two folders cannot wait for each other.
#ifndef KELPRA_FILESAFETY_FOLDER_LOCK_H_
#define KELPRA_FILESAFETY_FOLDER_LOCK_H_

#include <sys/types.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "filesafety/file_ops.h"

namespace zt {

class FolderLock {
 public:
  enum Mode { kShared, kExclusive };
  /// Told which folder a run has waited one second for.
  using WaitNotice = std::function<void(const std::string& folder)>;

  explicit FolderLock(FileOps& ops) : ops_(ops) {}
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  ~FolderLock() { Release(); }

  /// Locks every folder of `folders` (duplicates and missing ones passed
  /// over) and binds each to `ops`. Returns 0, or -1 with errno set and
  /// nothing left locked.
  int Acquire(const std::vector<std::string>& folders, Mode mode,
              const WaitNotice& notice = nullptr);
  /// Unbinds, unlocks and closes every folder held.
  void Release();
  /// The folder whose opening or locking failed.
  const std::string& failed_folder() const { return failed_folder_; }

 private:
  struct Held {
    int fd;
    dev_t device;
    ino_t inode;
    std::string folder;
  };
  int OpenAll(const std::vector<std::string>& folders,
              std::vector<Held>* opened);
  int LockAll(std::vector<Held>* opened, int operation,
              const WaitNotice& notice);
  int LockOne(const Held& held, int operation, const WaitNotice& notice);
  /// 1 when every folder held is still at its path, 0 when one is not, -1
  /// on failure.
  int AllInPlace();

  FileOps& ops_;
  std::vector<Held> held_;
  std::string failed_folder_;
  bool noticed_ = false;
};

/// A WaitNotice that writes "<tool>: waiting for another run on <model>
/// (lock on <folder>)" and a newline to `out`, and flushes it.
FolderLock::WaitNotice WaitingNotice(std::string tool, std::string model,
                                     std::ostream& out);

}  // namespace zt

#endif  // KELPRA_FILESAFETY_FOLDER_LOCK_H_
