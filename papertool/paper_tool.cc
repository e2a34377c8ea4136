// SPDX-License-Identifier: Apache-2.0
#include "papertool/paper_tool.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>

namespace zt {
namespace {

// The signals that stop a run from outside: while the paper tool runs they
// are passed on to it, and the run ends by the signal once it has ended.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The paper tool running now (0: none), and the stop signal received.
volatile sig_atomic_t running_tool = 0;
volatile sig_atomic_t received_signal = 0;

extern "C" void PassOnToPaperTool(int signal_number) {
  int saved = errno;
  received_signal = signal_number;
  if (running_tool > 0) ::kill(static_cast<pid_t>(running_tool), signal_number);
  errno = saved;
}

sigset_t StopSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal_number : kStopSignals) sigaddset(&set, signal_number);
  return set;
}

// Between vfork and exec, in the child: only system calls, which change
// nothing of the memory it shares with its parent (but errno). The child is
// killed when its parent ends, however it ends; should the parent have
// ended before that was set, it gives up at once. No handler of the parent
// may run in the child: a stop signal that comes before the exec ends it,
// as it would end the paper tool.
[[noreturn]] void ExecPaperTool(const char* path, char* const argv[],
                                pid_t parent, const sigset_t& mask) {
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent)
    ::_exit(127);
  struct sigaction default_action = {};
  default_action.sa_handler = SIG_DFL;
  for (int signal_number : kStopSignals) {
    struct sigaction old;
    if (::sigaction(signal_number, nullptr, &old) == 0 &&
        old.sa_handler != SIG_IGN)
      ::sigaction(signal_number, &default_action, nullptr);
  }
  ::sigprocmask(SIG_SETMASK, &mask, nullptr);
  ::execv(path, argv);
  ::_exit(127);
}

// Starts the paper tool in a child that borrows this process's memory
// until it has exec'd (vfork), so that no page table is copied and no page
// of this process is faulted in again after a copy. Returns the child's
// pid, or -1 with errno set; errno is otherwise as it was before.
pid_t StartPaperTool(const char* path, char* const argv[], pid_t parent,
                     const sigset_t& mask) {
  const int saved = errno;
  pid_t pid = ::vfork();
  if (pid == 0) ExecPaperTool(path, argv, parent, mask);
  if (pid > 0) errno = saved;  // what a failed exec in the child left
  return pid;
}

// Passes the stop signals to the running paper tool `pid`, except those
// that this process ignores (its paper tool ignores them too).
class SignalPassing {
 public:
  explicit SignalPassing(pid_t pid) {
    received_signal = 0;
    running_tool = pid;
    struct sigaction pass = {};
    pass.sa_handler = PassOnToPaperTool;
    sigemptyset(&pass.sa_mask);
    for (std::size_t i = 0; i < std::size(kStopSignals); ++i) {
      ::sigaction(kStopSignals[i], nullptr, &old_[i]);
      installed_[i] = old_[i].sa_handler != SIG_IGN &&
                      ::sigaction(kStopSignals[i], &pass, nullptr) == 0;
    }
  }
  SignalPassing(const SignalPassing&) = delete;
  SignalPassing& operator=(const SignalPassing&) = delete;
  // Called with the stop signals blocked.
  ~SignalPassing() {
    running_tool = 0;
    for (std::size_t i = 0; i < std::size(kStopSignals); ++i) {
      if (installed_[i]) ::sigaction(kStopSignals[i], &old_[i], nullptr);
    }
  }

 private:
  struct sigaction old_[std::size(kStopSignals)];
  bool installed_[std::size(kStopSignals)] = {};
};

// Waits until `pid` has ended, leaving it unreaped: its pid cannot be
// taken by another process while a stop signal may still be passed on.
void WaitForEnd(pid_t pid) {
  siginfo_t info;
  while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) !=
             0 &&
         errno == EINTR) {
  }
}

// Reaps the ended `pid`; its wait status, or -1.
int Reap(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return status;
}

// Ends this process by `signal_number` as its default action would.
void EndBySignal(int signal_number, const sigset_t& mask) {
  struct sigaction default_action = {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  ::sigaction(signal_number, &default_action, nullptr);
  ::raise(signal_number);
  ::sigprocmask(SIG_SETMASK, &mask, nullptr);
}

}  // namespace

int RunPaperTool(const std::string& path,
                 const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const std::string& arg : args)
    argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  // The stop signals wait until the paper tool's pid is known to the
  // handler that passes them on.
  sigset_t stop = StopSignalSet();
  sigset_t mask;
  ::sigprocmask(SIG_BLOCK, &stop, &mask);
  pid_t parent = ::getpid();
  pid_t pid = StartPaperTool(path.c_str(), argv.data(), parent, mask);
  if (pid < 0) {
    int saved = errno;
    ::sigprocmask(SIG_SETMASK, &mask, nullptr);
    errno = saved;
    return -1;
  }
  int status;
  int signal_number;
  {
    SignalPassing passing(pid);
    ::sigprocmask(SIG_SETMASK, &mask, nullptr);
    WaitForEnd(pid);
    ::sigprocmask(SIG_BLOCK, &stop, nullptr);
    signal_number = received_signal;
  }
  status = Reap(pid);
  if (signal_number != 0) EndBySignal(signal_number, mask);
  ::sigprocmask(SIG_SETMASK, &mask, nullptr);
  return status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : -1;
}

}  // namespace zt
