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
// folder, and goes on waiting, up to a bound (kLockWaitBound unless the
// caller gives another): any process that can read a folder can hold its
// lock, so a run never waits without end. Past the bound it gives up,
// holding nothing, with ETIMEDOUT. The wait looks again at growing
// intervals, without a timer or a signal.
//
// A folder that does not exist (or is no folder) is passed over: the run then
// fails on the files it cannot open, as it would without the lock. The
// folders are locked in the order of their device and inode numbers, so two
// runs that lock the same two folders cannot wait for each other.
#ifndef KELPRA_FILESAFETY_FOLDER_LOCK_H_
#define KELPRA_FILESAFETY_FOLDER_LOCK_H_

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "filesafety/file_ops.h"

namespace zt {

/// How long a run waits for the locks of its folders before it gives up:
/// long enough for the runs of an installation script queued on one model,
/// short enough that an unattended run ends. The programs take theirs from
/// the build (ZT_LOCK_WAIT_SECONDS, this by default; the test build sets its
/// own, see CMakeLists.txt).
inline constexpr std::chrono::seconds kLockWaitBound{60};

class FolderLock {
 public:
  enum Mode { kShared, kExclusive };
  /// Told which folder a run has waited one second for.
  using WaitNotice = std::function<void(const std::string& folder)>;

  /// A folder to lock: by its path, or open already as `at` (a descriptor
  /// that the caller keeps open, O_PATH will do), which is then bound to
  /// `ops` under `path`, without following links (FileOps::BindFolder), and
  /// not looked up by path again; `shown` names it in notices and as
  /// failed_folder().
  struct Folder {
    Folder(std::string folder_path)
        : path(std::move(folder_path)), shown(path) {}
    Folder(const char* folder_path) : Folder(std::string(folder_path)) {}
    Folder(std::string key, int descriptor, std::string shown_as)
        : path(std::move(key)), shown(std::move(shown_as)), at(descriptor) {}
    std::string path;
    std::string shown;
    int at = -1;
  };

  explicit FolderLock(FileOps& ops) : ops_(ops) {}
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  ~FolderLock() { Release(); }

  /// Locks every folder of `folders` (duplicates and missing ones passed
  /// over) and binds each to `ops`, waiting at most `bound` in all. Returns
  /// 0, or -1 with errno set (ETIMEDOUT past the bound, timed_out() then
  /// true) and nothing left locked.
  int Acquire(const std::vector<Folder>& folders, Mode mode,
              const WaitNotice& notice = nullptr,
              std::chrono::milliseconds bound = kLockWaitBound);
  /// Unbinds, unlocks and closes every folder held.
  void Release();
  /// The wait of every later Acquire counts from `start` (for its notice
  /// and its bound) rather than from the call: for a run whose one wait
  /// takes the lock more than once, or began before the call.
  void WaitFrom(std::chrono::steady_clock::time_point start) {
    wait_from_ = start;
    has_wait_from_ = true;
  }
  /// The folder whose opening or locking failed.
  const std::string& failed_folder() const { return failed_folder_; }
  /// Whether Acquire gave up on failed_folder() at the bound.
  bool timed_out() const { return timed_out_; }

 private:
  struct Held {
    int fd;
    dev_t device;
    ino_t inode;
    std::string folder;
    std::string shown;
    bool by_path;  // looked up by its path: AllInPlace looks again
  };
  using Deadline = std::chrono::steady_clock::time_point;
  int OpenAll(const std::vector<Folder>& folders, std::vector<Held>* opened);
  int LockAll(std::vector<Held>* opened, int operation,
              const WaitNotice& notice, Deadline deadline);
  int LockOne(const Held& held, int operation, const WaitNotice& notice,
              Deadline deadline);
  /// 1 when every folder held is still at its path, 0 when one is not, -1
  /// on failure.
  int AllInPlace();

  FileOps& ops_;
  std::vector<Held> held_;
  std::string failed_folder_;
  bool noticed_ = false;
  bool timed_out_ = false;
  std::chrono::steady_clock::time_point wait_start_;  // of the last Acquire
  std::chrono::steady_clock::time_point wait_from_;   // see WaitFrom
  bool has_wait_from_ = false;
};

/// A WaitNotice that writes "<tool>: waiting for another run on <model>
/// (lock on <folder>)" and a newline to `out`, and flushes it.
FolderLock::WaitNotice WaitingNotice(std::string tool, std::string model,
                                     std::ostream& out);

/// Writes "<tool>: gave up waiting for another run on <model> after
/// <seconds> s (lock on <folder>)" and a newline to `out`, and flushes it:
/// the line of a run that waited for all of `wait`.
void WriteLockTimeout(const std::string& tool, const std::string& model,
                      const std::string& folder, std::chrono::milliseconds wait,
                      std::ostream& out);

}  // namespace zt

#endif  // KELPRA_FILESAFETY_FOLDER_LOCK_H_
