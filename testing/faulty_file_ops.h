// SPDX-License-Identifier: Apache-2.0
// A FileOps for tests that fails one chosen call (testing/call_faults.h),
// over the real file system or another FileOps.
//
//   FaultyFileOps ops;
//   ops.FailCall(3, ENOSPC);   // the third call of any kind fails
//   ... run the code under test with `ops` ...
//   ops.calls();               // how many calls were made
//
// FailEachCall below runs the code once for each of its calls failing in
// turn; the test checks after each run that no file was lost or left half
// written.
//
//   ops.StopAfterCall(3);      // as if the process were killed after the
//                              // third call: every later call fails with
//                              // EIO and changes nothing
//   ops.stopped();             // whether that point was reached
#ifndef KELPRA_TESTING_FAULTY_FILE_OPS_H_
#define KELPRA_TESTING_FAULTY_FILE_OPS_H_

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>

#include "filesafety/file_ops.h"
#include "testing/call_faults.h"

namespace zt::testing {

/// A FileOps of its own for one call in a test, as each run of a program
/// has one: the folders that the call marks for flushing (SyncFolders) do
/// not reach the next test, which may have removed them. It lives until the
/// end of the statement, so it is not for an object that keeps it.
inline FileOps& OwnFileOps(FileOps&& ops = FileOps()) { return ops; }

/// A FileOps that fails the calls its CallFaults chooses and passes the
/// others to `base`: the real file system by default, or another FileOps
/// such as the in-memory one.
class FaultyFileOps : public FileOps, public CallFaults {
 public:
  FaultyFileOps() : base_(own_) {}
  explicit FaultyFileOps(FileOps& base) : base_(base) {}

  int OpenAt(int dir, const char* name, int flags, mode_t mode) override {
    return Fail("Open") ? -1 : base_.OpenAt(dir, name, flags, mode);
  }
  int MakeTemp(std::string* path_template) override {
    return Fail("MakeTemp") ? -1 : base_.MakeTemp(path_template);
  }
  ssize_t Read(int fd, void* buffer, size_t size) override {
    return Fail("Read") ? -1 : base_.Read(fd, buffer, size);
  }
  off_t Seek(int fd, off_t offset) override {
    return Fail("Seek") ? -1 : base_.Seek(fd, offset);
  }
  int Fstat(int fd, struct stat* status) override {
    return Fail("Fstat") ? -1 : base_.Fstat(fd, status);
  }
  int Flock(int fd, int operation) override {
    return Fail("Flock") ? -1 : base_.Flock(fd, operation);
  }
  ssize_t Write(int fd, const void* buffer, size_t size) override {
    if (Fail("Write")) return stalls() ? 0 : -1;
    return base_.Write(fd, buffer, size);
  }
  int Fsync(int fd) override { return Fail("Fsync") ? -1 : base_.Fsync(fd); }
  int Fchmod(int fd, mode_t mode) override {
    return Fail("Fchmod") ? -1 : base_.Fchmod(fd, mode);
  }
  int Fchown(int fd, uid_t owner, gid_t group) override {
    return Fail("Fchown") ? -1 : base_.Fchown(fd, owner, group);
  }
  ssize_t ReadLink(int fd, char* buffer, size_t size) override {
    return Fail("ReadLink") ? -1 : base_.ReadLink(fd, buffer, size);
  }
  int Close(int fd) override {
    // A failing close still releases the descriptor, as close(2) does.
    if (Fail("Close")) {
      int error = errno;
      base_.Close(fd);
      errno = error;
      return -1;
    }
    return base_.Close(fd);
  }
  int RenameAt(int from_dir, const char* from, int to_dir,
               const char* to) override {
    return Fail("Rename") ? -1 : base_.RenameAt(from_dir, from, to_dir, to);
  }
  int LinkAt(int from_dir, const char* from, int to_dir,
             const char* to) override {
    return Fail("Link") ? -1 : base_.LinkAt(from_dir, from, to_dir, to);
  }
  int UnlinkAt(int dir, const char* name) override {
    return Fail("Unlink") ? -1 : base_.UnlinkAt(dir, name);
  }
  // Calls outside the files, left to the FileOps below, never failed.
  void RegisterRemovalOnStop(int dir, const char* name) override {
    base_.RegisterRemovalOnStop(dir, name);
  }
  void UnregisterRemovalOnStop(int dir, const char* name) override {
    base_.UnregisterRemovalOnStop(dir, name);
  }

 private:
  FileOps own_;
  FileOps& base_;
};

/// Calls `run(ops, n)` for n = 1, 2, ..., where `ops` is a fresh
/// FaultyFileOps whose call n fails with `error` (a stalled write, with
/// `stall`), until the first run in which no call failed: `ops.failed()`
/// is "" in that last run. Each run is traced with its n.
template <typename Run>
void FailEachCall(int error, bool stall, Run run) {
  for (int n = 1;; ++n) {
    SCOPED_TRACE(::testing::Message()
                 << "call " << n << (stall ? " stalled" : ""));
    FaultyFileOps ops;
    ops.FailCall(n, error, stall);
    run(ops, n);
    if (ops.failed().empty()) return;
  }
}

/// A FileOps that pauses a run once, just before it opens a file (not a
/// folder, nor a look at a name with O_PATH) called `name`, to run `pause`:
/// what a user who could stop the run there might do.
class PauseBeforeOpen : public FileOps {
 public:
  PauseBeforeOpen(std::string name, std::function<void()> pause)
      : name_(std::move(name)), pause_(std::move(pause)) {}
  int OpenAt(int dir, const char* name, int flags, mode_t mode) override {
    if (pause_ && name_ == name && !(flags & (O_PATH | O_DIRECTORY))) {
      std::function<void()> pause = std::move(pause_);
      pause_ = nullptr;
      pause();
    }
    return FileOps::OpenAt(dir, name, flags, mode);
  }

 private:
  std::string name_;
  std::function<void()> pause_;
};

}  // namespace zt::testing

#endif  // KELPRA_TESTING_FAULTY_FILE_OPS_H_
