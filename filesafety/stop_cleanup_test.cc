// SPDX-License-Identifier: Apache-2.0
#include "filesafety/stop_cleanup.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "testing/temp_root.h"

namespace zt {
namespace {

using testing::TempRoot;

// In a child: registers "kept" and "dropped" in `folder` for removal and
// then drops "dropped" again, with SIGHUP ignored before that, tells the
// parent through `ready`, and waits for a signal. Returns how the child
// ended when `signal_number` reached it.
int ChildEnding(const std::string& folder, int signal_number) {
  int ready[2];
  if (::pipe(ready) != 0) return -1;
  pid_t child = ::fork();
  if (child == 0) {
    ::signal(SIGHUP, SIG_IGN);
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    bool kept = dir >= 0 && KeepForRemoval(dir, "kept") &&
                KeepForRemoval(dir, "dropped");
    DropFromRemoval(dir, "dropped");
    if (kept) (void)!::write(ready[1], "x", 1);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char byte;
  bool started = ::read(ready[0], &byte, 1) == 1;
  ::close(ready[0]);
  if (started) ::kill(child, signal_number);
  // An ignored signal ends nothing: then SIGKILL, which no handler sees.
  if (started && signal_number == SIGHUP) ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  return status;
}

TEST(StopCleanupTest, AStopSignalRemovesWhatIsRegisteredAndEndsTheRun) {
  for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    TempRoot root;
    root.Write("kept", "");
    root.Write("dropped", "");
    int status = ChildEnding(root.path(), signal_number);
    ASSERT_TRUE(WIFSIGNALED(status));
    bool ignored = signal_number == SIGHUP;
    EXPECT_EQ(WTERMSIG(status), ignored ? SIGKILL : signal_number);
    EXPECT_EQ(root.Exists("kept"), ignored);
    EXPECT_TRUE(root.Exists("dropped"));
  }
}

TEST(StopCleanupTest, RefusesNamesItCannotHold) {
  EXPECT_FALSE(KeepForRemoval(AT_FDCWD,
                              std::string(kMaxNameRemovedOnStop + 1, 'x')));
  EXPECT_FALSE(KeepForRemoval(AT_FDCWD, std::string("a\0b", 3)));
}

}  // namespace
}  // namespace zt
