/*
 * Runs a binary in a forked child with an empty environment and no input, waits for it, and
 * returns its exit status with all it wrote. Output goes to temporary files, not pipes, so a child
 * that writes a lot cannot block while the parent only waits.
 */
#include "common/testing/run_program.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>

namespace zt::testing {
namespace {

// Closes `file`. The rewind is needed because the child shares the file offset, which stands after
// its last write.
std::string Slurp(std::FILE* file) {
  std::string content;
  std::rewind(file);
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
    content.append(buffer, got);
  std::fclose(file);
  return content;
}

}  // namespace

RunResult RunProgram(const std::string& binary,
                     const std::vector<std::string>& argv,
                     const std::string& cwd) {
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  if (out == nullptr || err == nullptr) throw std::runtime_error("tmpfile");
  std::vector<char*> args;
  for (const std::string& arg : argv)
    args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    // In the child, _exit skips the parent's exit handlers and stdio buffers: 126 means the setup
    // failed, 127 that execve did.
    int null = ::open("/dev/null", O_RDONLY);
    if (null < 0 || ::dup2(null, 0) < 0 || ::dup2(::fileno(out), 1) < 0 ||
        ::dup2(::fileno(err), 2) < 0 || ::chdir(cwd.c_str()) != 0)
      ::_exit(126);
    char* const empty_env[] = {nullptr};
    ::execve(binary.c_str(), args.data(), empty_env);
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("waitpid");
  }
  RunResult result;
  // A child ended by a signal has no exit status and gives -1.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = Slurp(out);
  result.err = Slurp(err);
  return result;
}

}  // namespace zt::testing
