// SPDX-License-Identifier: Apache-2.0
// bench_run: runs one program and prints the CPU time (user + system) and
// the peak resident memory that it and the children it waited for used,
// read from wait4's resource usage. The program's standard output goes to a
// pipe that bench_run drains, as a reader of the output would; its standard
// error is discarded.
//
//   bench_run [-C dir] [-0 argv0] -- program [arg...]
//   prints: <cpu ms> <peak KiB> <exit status> <user cpu ms>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: bench_run [-C dir] [-0 argv0] -- program [arg...]\n");
  return 2;
}

// In the child: stdout to the pipe, stderr to /dev/null, then exec.
[[noreturn]] void Exec(const char* dir, int pipe_out, std::vector<char*>& argv,
                       const char* program) {
  int null = ::open("/dev/null", O_WRONLY);
  if (null < 0 || ::dup2(pipe_out, 1) < 0 || ::dup2(null, 2) < 0 ||
      (dir != nullptr && ::chdir(dir) != 0))
    ::_exit(127);
  ::execv(program, argv.data());
  ::_exit(127);
}

}  // namespace

int main(int argc, char** argv) {
  const char* dir = nullptr;
  const char* argv0 = nullptr;
  int i = 1;
  for (; i + 1 < argc && std::strcmp(argv[i], "--") != 0; i += 2) {
    if (std::strcmp(argv[i], "-C") == 0)
      dir = argv[i + 1];
    else if (std::strcmp(argv[i], "-0") == 0)
      argv0 = argv[i + 1];
    else
      return Usage();
  }
  if (i + 1 >= argc || std::strcmp(argv[i], "--") != 0) return Usage();
  const char* program = argv[i + 1];
  std::vector<char*> child_argv(argv + i + 1, argv + argc);
  if (argv0 != nullptr) child_argv[0] = const_cast<char*>(argv0);
  child_argv.push_back(nullptr);

  int fds[2];
  if (::pipe(fds) != 0) return 1;
  pid_t pid = ::fork();
  if (pid < 0) return 1;
  if (pid == 0) {
    ::close(fds[0]);
    Exec(dir, fds[1], child_argv, program);
  }
  ::close(fds[1]);
  static char buffer[65536];
  while (::read(fds[0], buffer, sizeof buffer) > 0) {
  }
  ::close(fds[0]);
  int status = 0;
  struct rusage usage {};
  if (::wait4(pid, &status, 0, &usage) != pid) return 1;
  double cpu_ms = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                  (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
  double user_ms =
      usage.ru_utime.tv_sec * 1e3 + usage.ru_utime.tv_usec / 1e3;
  std::printf("%.3f %ld %d %.3f\n", cpu_ms, usage.ru_maxrss,
              WIFEXITED(status) ? WEXITSTATUS(status) : -1, user_ms);
  return 0;
}
