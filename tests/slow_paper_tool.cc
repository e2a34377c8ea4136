// SPDX-License-Identifier: Apache-2.0
// A paper tool for tests of how the label format tool stops: a deletion ends
// at once with 0; an addition writes its pid to "paper_tool_started" in the
// current folder and waits for SIGINT, SIGTERM or SIGHUP. It then takes a
// while to end, writes "ended by <signal number>\n" to "paper_tool_ended"
// and ends with 3.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace {

volatile sig_atomic_t received = 0;

extern "C" void Receive(int signal_number) { received = signal_number; }

void WriteFile(const char* path, const std::string& text) {
  int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) ::_exit(4);
  bool written =
      ::write(fd, text.data(), text.size()) ==
      static_cast<ssize_t>(text.size());
  if (::close(fd) != 0 || !written) ::_exit(4);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 3 && std::strcmp(argv[3], "-d") == 0) return 0;
  sigset_t stop, waiting;
  sigemptyset(&stop);
  struct sigaction receive = {};
  receive.sa_handler = Receive;
  sigemptyset(&receive.sa_mask);
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    sigaddset(&stop, signal_number);
    ::sigaction(signal_number, &receive, nullptr);
  }
  ::sigprocmask(SIG_BLOCK, &stop, &waiting);
  // Written whole before its name appears, so a reader never sees half.
  WriteFile("paper_tool_started.tmp", std::to_string(::getpid()) + "\n");
  ::rename("paper_tool_started.tmp", "paper_tool_started");
  while (received == 0) ::sigsuspend(&waiting);
  ::usleep(200 * 1000);
  WriteFile("paper_tool_ended", "ended by " + std::to_string(received) + "\n");
  return 3;
}
