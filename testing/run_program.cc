// SPDX-License-Identifier: Apache-2.0
#include "testing/run_program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <utility>

namespace zt::testing {
namespace {

// A pipe that started programs read before they execute: they go on when its
// last writing end is closed.
struct StartGate {
  int read_end = -1;
  int write_end = -1;
};

// The descriptor behind `file` shares its offset with the program that wrote through it, so this
// rewinds first, and is called only once that program has ended: moving the offset earlier would
// misplace its output.
std::string Slurp(std::FILE* file) {
  std::string content;
  std::rewind(file);
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
    content.append(buffer, got);
  return content;
}

// A file for a program's output, not inherited by programs started later.
std::FILE* OutputFile() {
  std::FILE* file = std::tmpfile();
  if (file == nullptr || ::fcntl(::fileno(file), F_SETFD, FD_CLOEXEC) != 0)
    throw std::runtime_error("tmpfile");
  return file;
}

// In the child: waits at the gate, if any.
bool PassGate(const StartGate& gate) {
  // A gate left at its default of -1 holds nothing. Otherwise the child must close its own copy of
  // the writing end first, or its read would never see the end of the pipe.
  if (gate.read_end < 0) return true;
  ::close(gate.write_end);
  char byte;
  ssize_t got;
  while ((got = ::read(gate.read_end, &byte, 1)) < 0 && errno == EINTR) {
  }
  // Nothing is ever written to the pipe, so the only good outcome is end of file, 0.
  return got == 0;
}

StartedProgram Start(const std::string& binary,
                     const std::vector<std::string>& argv,
                     const std::string& cwd, const StartGate& gate) {
  std::FILE* out = OutputFile();
  std::FILE* err = OutputFile();
  std::vector<char*> args;
  for (const std::string& arg : argv)
    args.push_back(const_cast<char*>(arg.c_str()));
  // execve finds the end of the vector by this null. The other pointers point into `argv`, which
  // outlives the call.
  args.push_back(nullptr);
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    int null = ::open("/dev/null", O_RDONLY);
    // A failed step here ends the child with 126, and a failed execve with 127, which Wait() then
    // reports as the status. _exit leaves alone the stdio buffers copied from the parent.
    if (!PassGate(gate) || null < 0 || ::dup2(null, 0) < 0 ||
        ::dup2(::fileno(out), 1) < 0 || ::dup2(::fileno(err), 2) < 0 ||
        ::chdir(cwd.c_str()) != 0)
      ::_exit(126);
    // Ignored signals and the signal mask both survive execve, so they are reset here.
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP})
      ::signal(signal_number, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    char* const empty_env[] = {nullptr};
    ::execve(binary.c_str(), args.data(), empty_env);
    ::_exit(127);
  }
  return StartedProgram(pid, out, err);
}

}  // namespace

// The source gives up its pid and files, so its destructor neither kills the program nor closes
// the files a second time.
StartedProgram::StartedProgram(StartedProgram&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      out_(std::exchange(other.out_, nullptr)),
      err_(std::exchange(other.err_, nullptr)),
      reaped_(other.reaped_),
      wait_status_(other.wait_status_) {}

StartedProgram::~StartedProgram() {
  // Once reaped, the pid may belong to another process, so it must not be signalled.
  if (pid_ > 0 && !reaped_) {
    ::kill(pid_, SIGKILL);
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  if (out_ != nullptr) std::fclose(out_);
  if (err_ != nullptr) std::fclose(err_);
}

bool StartedProgram::HasEnded() {
  if (!reaped_) {
    pid_t got = ::waitpid(pid_, &wait_status_, WNOHANG);
    if (got < 0 && errno != EINTR) throw std::runtime_error("waitpid");
    // 0 (still running) and an interrupted call both leave this false.
    reaped_ = got == pid_;
  }
  return reaped_;
}

RunResult StartedProgram::Wait() {
  // Skipped when HasEnded() has already reaped the program and kept its status.
  while (!reaped_) {
    if (::waitpid(pid_, &wait_status_, 0) == pid_)
      reaped_ = true;
    else if (errno != EINTR)
      throw std::runtime_error("waitpid");
  }
  RunResult result;
  // An exit with 3 gives status 3 and signal 0; a death by SIGKILL gives status -1 and signal 9.
  result.status = WIFEXITED(wait_status_) ? WEXITSTATUS(wait_status_) : -1;
  result.signal = WIFSIGNALED(wait_status_) ? WTERMSIG(wait_status_) : 0;
  result.out = Slurp(out_);
  result.err = Slurp(err_);
  return result;
}

StartedProgram StartProgram(const std::string& binary,
                            const std::vector<std::string>& argv,
                            const std::string& cwd) {
  return Start(binary, argv, cwd, StartGate{});
}

RunResult RunProgram(const std::string& binary,
                     const std::vector<std::string>& argv,
                     const std::string& cwd) {
  return StartProgram(binary, argv, cwd).Wait();
}

std::vector<RunResult> RunProgramsAtOnce(const std::vector<ProgramCall>& calls,
                                         const std::string& cwd) {
  int ends[2];
  // Close-on-exec keeps both ends out of the programs themselves.
  if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  StartGate gate{ends[0], ends[1]};
  std::vector<StartedProgram> started;
  try {
    for (const ProgramCall& call : calls)
      started.push_back(Start(call.binary, call.argv, cwd, gate));
  } catch (...) {
    ::close(gate.write_end);
    ::close(gate.read_end);
    throw;  // the started ones are killed
  }
  ::close(gate.write_end);
  ::close(gate.read_end);
  std::vector<RunResult> results;
  // Waiting in turn cannot stall the later programs: their output goes to files, not to pipes that
  // could fill up.
  for (StartedProgram& program : started) results.push_back(program.Wait());
  return results;
}

}  // namespace zt::testing
