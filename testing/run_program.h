// SPDX-License-Identifier: Apache-2.0
// Runs programs for end-to-end tests and collects what they did.
//
//   RunResult r = RunProgram(binary, {"ztsettings_kv350e", "-P", "X"}, dir);
//   r.out; r.err;   // standard output and standard error, whole
//   r.status;       // exit status, or -1 when it ended by a signal
//   r.signal;       // the signal that ended it, or 0
//
//   StartedProgram p = StartProgram(binary, argv, dir);  // does not wait
//   p.HasEnded();   // looks without waiting
//   p.Wait();       // the RunResult
//
//   std::vector<RunResult> all = RunProgramsAtOnce(calls, dir);
//
// argv[0] is passed as given, so a test chooses the program name that the
// tool sees; `cwd` is the folder it runs in. The programs get an empty
// environment, /dev/null as standard input, no blocked signal, and the
// default action for SIGINT, SIGTERM and SIGHUP (whatever the test runner
// ignores).
#ifndef KELPRA_TESTING_RUN_PROGRAM_H_
#define KELPRA_TESTING_RUN_PROGRAM_H_

#include <sys/types.h>

#include <cstdio>
#include <string>
#include <vector>

namespace zt::testing {

struct RunResult {
  std::string out;
  std::string err;
  int status = -1;
  int signal = 0;
};

/// A program that runs, or has ended and not been waited for. One that is
/// destroyed before Wait() is killed and reaped.
class StartedProgram {
 public:
  StartedProgram(pid_t pid, std::FILE* out, std::FILE* err)
      : pid_(pid), out_(out), err_(err) {}
  StartedProgram(StartedProgram&& other) noexcept;
  StartedProgram& operator=(StartedProgram&&) = delete;
  ~StartedProgram();

  pid_t pid() const { return pid_; }
  /// Whether the program has ended; never waits.
  bool HasEnded();
  /// Waits for the program to end (once).
  RunResult Wait();

 private:
  pid_t pid_;
  std::FILE* out_;
  std::FILE* err_;
  bool reaped_ = false;
  int wait_status_ = 0;
};

StartedProgram StartProgram(const std::string& binary,
                            const std::vector<std::string>& argv,
                            const std::string& cwd);

RunResult RunProgram(const std::string& binary,
                     const std::vector<std::string>& argv,
                     const std::string& cwd);

/// A program and its argument vector, for RunProgramsAtOnce.
struct ProgramCall {
  std::string binary;
  std::vector<std::string> argv;
};

/// Starts every call in `cwd`, holding each before it executes its program
/// until all are started, so that they run at the same time; then waits for
/// all. The results are in the order of `calls`.
std::vector<RunResult> RunProgramsAtOnce(const std::vector<ProgramCall>& calls,
                                         const std::string& cwd);

}  // namespace zt::testing

#endif  // KELPRA_TESTING_RUN_PROGRAM_H_
