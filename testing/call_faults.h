// SPDX-License-Identifier: Apache-2.0
// When a fake FileOps fails a call: the one fault logic of the tests'
// file systems (FaultyFileOps over any FileOps, and the in-memory
// MemFileOps).
//
//   faults.FailCall(3, ENOSPC);  // the third call of any kind fails
//   faults.StopAfterCall(3);     // as if the process were killed (or the
//                              // power cut) after the third call: every
//                              // later call fails with EIO and changes
//                              // nothing
//
// Each call of the fake first asks Fail(name): true means the call fails,
// with errno set.
#ifndef KELPRA_TESTING_CALL_FAULTS_H_
#define KELPRA_TESTING_CALL_FAULTS_H_

#include <cerrno>
#include <string>

namespace zt::testing {

class CallFaults {
 public:
  /// Call number `n` (from 1) fails with `error`; 0 fails none. With
  /// `stall` a failing Write returns 0 (no progress) instead of -1. Calls
  /// count from 0 again, and no stop is set.
  void FailCall(int n, int error = ENOSPC, bool stall = false) {
    fail_at_ = n;
    error_ = error;
    stall_ = stall;
    calls_ = 0;
    stop_after_ = 0;
  }
  /// Calls after number `n` (from 1) fail with EIO and change nothing, as
  /// if the process had been killed after call `n`; a Close still releases
  /// the descriptor. 0 stops none. The files stay as the first `n` calls
  /// left them.
  void StopAfterCall(int n) {
    FailCall(0);
    stop_after_ = n;
  }
  /// Nothing fails or stops, and calls count from 0.
  void ClearFaults() {
    FailCall(0);
    failed_.clear();
  }
  /// Counts calls from 0 again; the fault stays where it is.
  void ResetCalls() { calls_ = 0; }

  bool stopped() const { return stop_after_ > 0 && calls_ > stop_after_; }
  /// Counts a call made outside the files (the start of a program, say) and
  /// tells whether it goes ahead: false when it is the call that fails, or
  /// comes after the stop.
  bool Allows(const char* what) { return !Fail(what); }
  int calls() const { return calls_; }
  /// Name of the call that failed, or "" when none has failed.
  const std::string& failed() const { return failed_; }
  /// Whether a failing Write is to return 0 rather than -1.
  bool stalls() const { return stall_; }

  /// Counts the call `what`; true, with errno set, when it fails.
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

 private:
  int fail_at_ = 0;
  int error_ = ENOSPC;
  bool stall_ = false;
  int calls_ = 0;
  int stop_after_ = 0;
  std::string failed_;
};

}  // namespace zt::testing

#endif  // KELPRA_TESTING_CALL_FAULTS_H_
