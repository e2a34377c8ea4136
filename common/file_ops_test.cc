/*
 * Runs the file operations on real files in a temporary folder, and again through a FaultyFileOps
 * that makes the n-th call fail. The tests check errno as well as the result, since callers learn
 * the cause of a failure from it alone. For a replacement they also check that the target is
 * either wholly old or wholly new.
 */
#include "common/file_ops.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "common/testing/faulty_file_ops.h"
#include "common/testing/temp_root.h"

namespace zt {
namespace {

using testing::FaultyFileOps;
using testing::TempRoot;

TEST(ReadFileTest, WholeFileMissingFileAndReadError) {
  TempRoot root;
  std::string big(200000, 'x');
  root.Write("big", big);
  std::string content;
  EXPECT_EQ(ReadFile(RealFileOps(), root / "big", &content),
            ReadStatus::kComplete);
  EXPECT_EQ(content, big);

  EXPECT_EQ(ReadFile(RealFileOps(), root / "missing", &content),
            ReadStatus::kOpenFailed);
  EXPECT_EQ(errno, ENOENT);

  FaultyFileOps ops;
  ops.FailCall(3, EIO);  // open, first read, second read
  std::string partial;
  EXPECT_EQ(ReadFile(ops, root / "big", &partial), ReadStatus::kReadFailed);
  EXPECT_EQ(errno, EIO);
  // A fresh string has little spare capacity, so the first read asks for the minimum of 65536
  // bytes; these stay when the second read fails.
  EXPECT_EQ(partial, std::string(65536, 'x'));
}

TEST(WriteAllTest, StalledWriteFails) {
  TempRoot root;
  int fd = ::open((root / "f").c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  FaultyFileOps ops;
  // The stalled call brings error number 0, so the EIO expected below has to come from WriteAll
  // itself.
  ops.FailCall(1, 0, /*stall=*/true);
  EXPECT_EQ(WriteAll(ops, fd, "data"), -1);
  EXPECT_EQ(errno, EIO);
  EXPECT_EQ(WriteAll(ops, fd, "data"), 0);
  ::close(fd);
  EXPECT_EQ(root.Read("f"), "data");
}

// Fails each call of a replacement in turn: the target keeps its old bytes
// and no temporary file stays, until the run in which nothing fails.
TEST(CommitFileTest, EveryFailureLeavesTheTargetWhole) {
  TempRoot root;
  // The loop has no bound of its own: `n` moves on through creating, writing, syncing, setting the
  // mode, closing and renaming until it passes the last call and failed() stays empty.
  for (int n = 1;; ++n) {
    SCOPED_TRACE(n);
    root.Write("target", "old content\n");
    FaultyFileOps ops;
    ops.FailCall(n, ENOSPC);
    std::string temp = root / "target.XXXXXX";
    int fd = ops.MakeTemp(&temp);
    int result =
        fd < 0 ? -1
               : CommitFile(ops, fd, temp, root / "target", "new content\n");
    if (ops.failed().empty()) {
      ASSERT_EQ(result, 0);
      EXPECT_EQ(root.Read("target"), "new content\n");
      EXPECT_EQ(root.Mode("target"), 0666u);
      EXPECT_EQ(root.List(""), std::vector<std::string>{"target"});
      break;
    }
    EXPECT_EQ(result, -1);
    // Closing and unlinking run after the failed call, so this also shows that they leave its
    // errno in place.
    EXPECT_EQ(errno, ENOSPC) << ops.failed();
    EXPECT_EQ(root.Read("target"), "old content\n");
    EXPECT_EQ(root.List(""), std::vector<std::string>{"target"});
  }
}

TEST(CommitFileTest, ModeIs0666UnderRestrictiveUmask) {
  TempRoot root;
  root.Write("target", "old", 0600);
  // A mask of 077 would cut a mode given at creation down to 0600; fchmod is not subject to the
  // mask.
  mode_t old_mask = ::umask(077);
  std::string temp = root / "target.XXXXXX";
  int fd = RealFileOps().MakeTemp(&temp);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(CommitFile(RealFileOps(), fd, temp, root / "target", "new"), 0);
  ::umask(old_mask);
  EXPECT_EQ(root.Mode("target"), 0666u);
}

}  // namespace
}  // namespace zt
