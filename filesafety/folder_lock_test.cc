// SPDX-License-Identifier: Apache-2.0
#include "filesafety/folder_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "testing/faulty_file_ops.h"
#include "testing/temp_root.h"

namespace zt {
namespace {

using testing::FaultyFileOps;
using testing::TempRoot;

// Whether another holder could take `folder` in `operation` right now: a
// second open file description competes like another process.
bool Free(const std::string& folder, int operation = LOCK_EX) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  EXPECT_GE(fd, 0);
  bool free = ::flock(fd, operation | LOCK_NB) == 0;
  ::close(fd);
  return free;
}

class FolderLockTest : public ::testing::Test {
 protected:
  FolderLockTest() {
    std::filesystem::create_directories(root_ / "inf");
    std::filesystem::create_directories(root_ / "other");
  }
  TempRoot root_;
  std::string inf_ = root_ / "inf";
  std::string other_ = root_ / "other";
};

TEST_F(FolderLockTest, HoldsEveryFolderUntilReleased) {
  FolderLock lock(RealFileOps());
  ASSERT_EQ(lock.Acquire({inf_, other_, inf_, root_ / "missing"},
                         FolderLock::kExclusive),
            0);
  EXPECT_FALSE(Free(inf_, LOCK_SH));
  EXPECT_FALSE(Free(other_, LOCK_SH));
  lock.Release();
  EXPECT_TRUE(Free(inf_));
  EXPECT_TRUE(Free(other_));
  {
    FolderLock scoped(RealFileOps());
    ASSERT_EQ(scoped.Acquire({inf_}, FolderLock::kExclusive), 0);
    EXPECT_FALSE(Free(inf_));
  }
  EXPECT_TRUE(Free(inf_));
}

TEST_F(FolderLockTest, SharedLocksLetReadersTogetherButNoWriter) {
  FolderLock lock(RealFileOps());
  ASSERT_EQ(lock.Acquire({inf_}, FolderLock::kShared), 0);
  EXPECT_TRUE(Free(inf_, LOCK_SH));
  EXPECT_FALSE(Free(inf_, LOCK_EX));
}

TEST_F(FolderLockTest, MissingFoldersArePassedOver) {
  root_.Write("file", "");
  FolderLock lock(RealFileOps());
  EXPECT_EQ(lock.Acquire({root_ / "missing", root_ / "file", root_ / "file/x"},
                         FolderLock::kExclusive),
            0);
}

TEST_F(FolderLockTest, AFailureKeepsErrnoAndHoldsNothing) {
  // Calls: open inf, fstat, open other, fstat, then one flock per folder
  // (for a folder named twice: one flock, and a close of its second
  // descriptor, which loses nothing), then open, fstat, close of each folder
  // held to see that it is still in place.
  for (const std::string& second : {other_, inf_}) {
    for (int n = 1; n <= (second == inf_ ? 5 : 6); ++n) {
      SCOPED_TRACE(std::to_string(n) + " " + second);
      FaultyFileOps ops;
      ops.FailCall(n, ENOLCK);
      FolderLock lock(ops);
      EXPECT_EQ(lock.Acquire({inf_, second}, FolderLock::kExclusive), -1);
      EXPECT_EQ(errno, ENOLCK);
      EXPECT_TRUE(lock.failed_folder() == inf_ ||
                  lock.failed_folder() == other_);
      EXPECT_TRUE(Free(inf_));
      EXPECT_TRUE(Free(other_));
    }
  }
}

TEST_F(FolderLockTest, TheKernelReleasesTheLockOfAKilledHolder) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    FolderLock lock(RealFileOps());
    if (lock.Acquire({inf_}, FolderLock::kExclusive) == 0)
      (void)!::write(ready[1], "x", 1);
    ::pause();
    ::_exit(0);
  }
  char byte;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  EXPECT_FALSE(Free(inf_));
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  EXPECT_TRUE(Free(inf_));
  ::close(ready[0]);
  ::close(ready[1]);
}

// A lock that another process holds past the bound is given up, with
// nothing held; one that is free is taken whatever the bound.
TEST_F(FolderLockTest, GivesUpAtTheBound) {
  for (int operation : {LOCK_EX, LOCK_SH}) {
    SCOPED_TRACE(operation);
    int holder = ::open(other_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, operation), 0);
    FolderLock lock(RealFileOps());
    int notices = 0;
    errno = 0;
    EXPECT_EQ(lock.Acquire({inf_, other_}, FolderLock::kExclusive,
                           [&](const std::string&) { ++notices; },
                           std::chrono::milliseconds(100)),
              -1);
    EXPECT_EQ(errno, ETIMEDOUT);
    EXPECT_TRUE(lock.timed_out());
    EXPECT_EQ(lock.failed_folder(), other_);
    EXPECT_EQ(notices, 0);  // it gave up before a second had gone
    EXPECT_TRUE(Free(inf_));
    ::close(holder);
    EXPECT_EQ(lock.Acquire({inf_, other_}, FolderLock::kExclusive, nullptr,
                           std::chrono::milliseconds(0)),
              0);
    EXPECT_FALSE(lock.timed_out());
    EXPECT_FALSE(Free(other_, LOCK_SH));
  }
}

TEST(FolderOfTest, FolderPartOfAPath) {
  EXPECT_EQ(FolderOf("./kv350e/inf/ztkv350erc"), "./kv350e/inf");
  EXPECT_EQ(FolderOf("rc"), ".");
  EXPECT_EQ(FolderOf("/rc"), "/");
  EXPECT_EQ(FolderOf("/etc/kelpra/rc"), "/etc/kelpra");
}

}  // namespace
}  // namespace zt
