// SPDX-License-Identifier: Apache-2.0
// A FileOps for tests that fails one chosen call.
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

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "filesafety/file_ops.h"

namespace zt::testing {

/// A FileOps of its own for one call in a test, as each run of a program
/// has one: the folders that the call marks for flushing (SyncFolders) do
/// not reach the next test, which may have removed them. It lives until the
/// end of the statement, so it is not for an object that keeps it.
inline FileOps& OwnFileOps(FileOps&& ops = FileOps()) { return ops; }

class FaultyFileOps : public FileOps {
 public:
  /// Call number `n` (from 1) fails with `error`; 0 fails none. With
  /// `stall` a failing Write returns 0 (no progress) instead of -1.
  void FailCall(int n, int error = ENOSPC, bool stall = false) {
    fail_at_ = n;
    error_ = error;
    stall_ = stall;
    calls_ = 0;
    stop_after_ = 0;
  }
  /// Calls after number `n` (from 1) fail with EIO and change nothing, as
  /// if the process had been killed after call `n`; a Close still releases
  /// the descriptor. The files stay as the first `n` calls left them.
  void StopAfterCall(int n) {
    FailCall(0);
    stop_after_ = n;
  }
  bool stopped() const { return stop_after_ > 0 && calls_ > stop_after_; }
  /// Counts a call made outside the files (the start of a program, say) and
  /// tells whether it goes ahead: false when it is the call that fails, or
  /// comes after the stop.
  bool Allows(const char* what) { return !Fail(what); }
  int calls() const { return calls_; }
  /// Name of the call that failed, or "" when none has failed.
  const std::string& failed() const { return failed_; }

  int OpenAt(int dir, const char* name, int flags, mode_t mode) override {
    return Fail("Open") ? -1 : FileOps::OpenAt(dir, name, flags, mode);
  }
  int MakeTemp(std::string* path_template) override {
    return Fail("MakeTemp") ? -1 : FileOps::MakeTemp(path_template);
  }
  ssize_t Read(int fd, void* buffer, size_t size) override {
    return Fail("Read") ? -1 : FileOps::Read(fd, buffer, size);
  }
  off_t Seek(int fd, off_t offset) override {
    return Fail("Seek") ? -1 : FileOps::Seek(fd, offset);
  }
  int Fstat(int fd, struct stat* status) override {
    return Fail("Fstat") ? -1 : FileOps::Fstat(fd, status);
  }
  int Flock(int fd, int operation) override {
    return Fail("Flock") ? -1 : FileOps::Flock(fd, operation);
  }
  ssize_t Write(int fd, const void* buffer, size_t size) override {
    if (Fail("Write")) return stall_ ? 0 : -1;
    return FileOps::Write(fd, buffer, size);
  }
  int Fsync(int fd) override { return Fail("Fsync") ? -1 : FileOps::Fsync(fd); }
  int Fchmod(int fd, mode_t mode) override {
    return Fail("Fchmod") ? -1 : FileOps::Fchmod(fd, mode);
  }
  int Fchown(int fd, uid_t owner, gid_t group) override {
    return Fail("Fchown") ? -1 : FileOps::Fchown(fd, owner, group);
  }
  ssize_t ReadLink(int fd, char* buffer, size_t size) override {
    return Fail("ReadLink") ? -1 : FileOps::ReadLink(fd, buffer, size);
  }
  int Close(int fd) override {
    // A failing close still releases the descriptor, as close(2) does.
    if (Fail("Close")) {
      int error = errno;
      FileOps::Close(fd);
      errno = error;
      return -1;
    }
    return FileOps::Close(fd);
  }
  int RenameAt(int from_dir, const char* from, int to_dir,
               const char* to) override {
    return Fail("Rename") ? -1 : FileOps::RenameAt(from_dir, from, to_dir, to);
  }
  int LinkAt(int from_dir, const char* from, int to_dir,
             const char* to) override {
    return Fail("Link") ? -1 : FileOps::LinkAt(from_dir, from, to_dir, to);
  }
  int UnlinkAt(int dir, const char* name) override {
    return Fail("Unlink") ? -1 : FileOps::UnlinkAt(dir, name);
  }

 private:
  bool Fail(const char* what) {
    ++calls_;
    if (stopped()) {
      errno = EIO;
      return true;
    }
    if (calls_ != fail_at_) return false;
    failed_ = what;
    errno = error_;
    return true;
  }

  int fail_at_ = 0;
  int error_ = ENOSPC;
  bool stall_ = false;
  int calls_ = 0;
  int stop_after_ = 0;
  std::string failed_;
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

}  // namespace zt::testing

#endif  // KELPRA_TESTING_FAULTY_FILE_OPS_H_
