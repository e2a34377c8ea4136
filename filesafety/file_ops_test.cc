// SPDX-License-Identifier: Apache-2.0
#include "filesafety/file_ops.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "testing/faulty_file_ops.h"
#include "testing/second_user.h"
#include "testing/temp_root.h"

namespace zt {
namespace {

using testing::OwnFileOps;

using testing::FaultyFileOps;
using testing::SecondUser;
using testing::TempRoot;

TEST(ReadFileTest, WholeFileMissingFileAndReadError) {
  TempRoot root;
  // 200000 bytes are more than three blocks of 65536 (196608), so a single read of that size
  // cannot pass for the whole file.
  std::string big(200000, 'x');
  root.Write("big", big);
  std::string content;
  EXPECT_EQ(ReadFile(OwnFileOps(), root / "big", &content),
            ReadStatus::kComplete);
  EXPECT_EQ(content, big);

  EXPECT_EQ(ReadFile(OwnFileOps(), root / "missing", &content),
            ReadStatus::kOpenFailed);
  EXPECT_EQ(errno, ENOENT);

  FaultyFileOps ops;
  ops.FailCall(4, EIO);  // open, fstat, first read, second read
  EXPECT_EQ(ReadFile(ops, root / "big", &content), ReadStatus::kReadFailed);
  EXPECT_EQ(errno, EIO);
  // The first read delivered 65536 bytes before the second failed, and they stay in the content.
  // The number is the size of one read, so a change of that size has to be made here too.
  EXPECT_EQ(content, std::string(65536, 'x'));
}

// Only regular files of sane size are driver files; the others are refused
// at once, without blocking and without being read.
TEST(OpenDriverFileTest, RefusesWhatIsNoRegularFileOfSaneSize) {
  TempRoot root;
  root.Write("regular", "abc");
  std::filesystem::create_directories(root / "folder");
  // Nothing opens this FIFO for writing, so an open for reading that blocks would hang the test
  // instead of failing it.
  ASSERT_EQ(::mkfifo((root / "fifo").c_str(), 0666), 0);
  int sparse = ::open((root / "sparse").c_str(), O_WRONLY | O_CREAT, 0666);
  ASSERT_GE(sparse, 0);
  // Extending the file gives it 268435457 bytes, one over the limit, without writing any data.
  ASSERT_EQ(::ftruncate(sparse, kMaxDriverFileSize + 1), 0);
  ::close(sparse);
  ASSERT_EQ(::symlink("regular", (root / "link").c_str()), 0);
  ASSERT_EQ(::symlink("link", (root / "link_to_link").c_str()), 0);
  // A link in a folder that others may write is no way to a driver file.
  std::filesystem::create_directories(root / "sticky");
  // The umask does not apply to chmod, whereas a mode given at creation could lose the write bits
  // for others that this case needs.
  ASSERT_EQ(::chmod((root / "sticky").c_str(), 01777), 0);
  // The target is resolved from inside the sticky folder and names the same regular file that
  // opens in the first cases, so ELOOP can come from the link's place alone.
  ASSERT_EQ(::symlink("../regular", (root / "sticky/link").c_str()), 0);
  struct Case {
    std::string path;
    int error;  // 0: opens
  };
  const Case cases[] = {
      {root / "regular", 0},      {root / "link", 0},
      {root / "link_to_link", 0}, {root / "sticky/link", ELOOP},
      {root / "missing", ENOENT}, {root / "folder", EISDIR},
      {root / "fifo", EINVAL},    {"/dev/null", EINVAL},
      {"/dev/zero", EINVAL},      {root / "sparse", EFBIG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    off_t size = -1;
    // Several EINVAL cases follow each other; without this reset, a value left by one could pass
    // for the result of the next.
    errno = 0;
    int fd = OpenDriverFile(OwnFileOps(), c.path, &size);
    if (c.error == 0) {
      EXPECT_GE(fd, 0);
      EXPECT_EQ(size, 3);
      ::close(fd);
    } else {
      EXPECT_EQ(fd, -1);
      EXPECT_EQ(errno, c.error);
      // The old text shows that a failed open still empties the content, so a caller cannot
      // mistake earlier bytes for the file's.
      std::string content = "stale";
      EXPECT_EQ(ReadFile(OwnFileOps(), c.path, &content),
                ReadStatus::kOpenFailed);
      EXPECT_EQ(content, "");
    }
  }
}

TEST(CreateTempFileTest, ClearsAStaleFileAndNeverFollowsALink) {
  TempRoot root;
  root.Write("target.$$$", "left by a killed run");
  root.Write("elsewhere", "keep");
  for (const char* stale : {"file", "link"}) {
    SCOPED_TRACE(stale);
    if (std::string(stale) == "link") {
      // The name is free here because the first round ends by unlinking it; symlink fails with
      // EEXIST on a name that exists.
      ASSERT_EQ(::symlink("elsewhere", (root / "target.$$$").c_str()), 0);
    }
    int fd = CreateTempFile(OwnFileOps(), TempPathFor(root / "target"));
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::write(fd, "new", 3), 3);
    ::close(fd);
    EXPECT_EQ(root.Read("target.$$$"), "new");
    EXPECT_EQ(root.Mode("target.$$$"), 0600u);  // nobody else's meanwhile
    // In the link round, a followed link would have put the three bytes into this file.
    EXPECT_EQ(root.Read("elsewhere"), "keep");
    ASSERT_EQ(::unlink((root / "target.$$$").c_str()), 0);
  }
}

TEST(WriteAllTest, StalledWriteFails) {
  TempRoot root;
  int fd = ::open((root / "f").c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  FaultyFileOps ops;
  // The injected error is 0, so the EIO expected below has to come from WriteAll itself, which
  // must give up rather than retry without end.
  ops.FailCall(1, 0, /*stall=*/true);
  EXPECT_EQ(WriteAll(ops, fd, "data"), -1);
  EXPECT_EQ(errno, EIO);
  // The fault hits one call, so the same descriptor works again, and the file then holds the text
  // once.
  EXPECT_EQ(WriteAll(ops, fd, "data"), 0);
  ::close(fd);
  EXPECT_EQ(root.Read("f"), "data");
}

// Fails each call of a replacement in turn: the target keeps its old bytes
// and no temporary file stays, until the run in which nothing fails.
TEST(CommitFileTest, EveryFailureLeavesTheTargetWhole) {
  TempRoot root;
  testing::FailEachCall(ENOSPC, false, [&](FaultyFileOps& ops, int) {
    root.Write("target", "old content\n");
    std::string temp = root / "target.XXXXXX";
    // MakeTemp replaces the X's in temp with the name it created, which CommitFile needs. It is
    // one of the calls made to fail; CommitFile is then not reached and errno is still the one
    // MakeTemp left.
    int fd = ops.MakeTemp(&temp);
    int result =
        fd < 0 ? -1
               : CommitFile(ops, fd, temp, root / "target", "new content\n");
    // No call failed in this round, so the replacement must have gone through.
    if (ops.failed().empty()) {
      ASSERT_EQ(result, 0);
      EXPECT_EQ(root.Read("target"), "new content\n");
      EXPECT_EQ(root.Mode("target"), 0666u);
      EXPECT_EQ(root.List(""), std::vector<std::string>{"target"});
      return;
    }
    EXPECT_EQ(result, -1);
    // CommitFile closes and removes the temporary file after a failure, and errno must still be
    // that of the failed step.
    EXPECT_EQ(errno, ENOSPC) << ops.failed();
    EXPECT_EQ(root.Read("target"), "old content\n");
    EXPECT_EQ(root.List(""), std::vector<std::string>{"target"});
  });
}

TEST(CommitFileTest, ModeIs0666UnderRestrictiveUmask) {
  TempRoot root;
  root.Write("target", "old", 0600);
  // With this mask a file created with 0666 would get 0600 (0666 & ~077), which is also the old
  // target's mode, so 0666 at the end proves that the mode was set explicitly.
  mode_t old_mask = ::umask(077);
  std::string temp = root / "target.XXXXXX";
  int fd = OwnFileOps().MakeTemp(&temp);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(CommitFile(OwnFileOps(), fd, temp, root / "target", "new"), 0);
  ::umask(old_mask);
  EXPECT_EQ(root.Mode("target"), 0666u);
}

TEST(CommitFileTest, GivesTheFileTheAccessAskedFor) {
  SecondUser other;
  struct Case {
    FileAccess access;
    mode_t mode;
    bool other_owner;  // owned by the second user and its group
  };
  const Case cases[] = {
      {{}, 0666, false},
      {0600, 0600, false},
      {0640, 0640, false},
      {{0444, other.uid(), other.gid()}, 0444, true},
      // The owner is changed first: it would clear a set-group-ID bit.
      {{02640, other.uid(), other.gid()}, 02640, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    // Without a second user the cases that change the owner are passed over, while the mode cases
    // still run; the test is marked as skipped after the loop.
    if (c.other_owner && !other.created()) continue;
    TempRoot root;
    root.Write("target", "old", 0666);
    int fd = CreateTempFile(OwnFileOps(), TempPathFor(root / "target"));
    ASSERT_GE(fd, 0);
    EXPECT_EQ(CommitFile(OwnFileOps(), fd, TempPathFor(root / "target"),
                         root / "target", "new", c.access),
              0);
    struct stat status;
    ASSERT_EQ(::stat((root / "target").c_str(), &status), 0);
    // The mask drops the file type but keeps the set-group-ID bit, so 02640 is compared in full.
    EXPECT_EQ(status.st_mode & 07777, c.mode);
    EXPECT_EQ(status.st_uid, c.other_owner ? other.uid() : ::geteuid());
    EXPECT_EQ(status.st_gid, c.other_owner ? other.gid() : ::getegid());
  }
  if (!other.created()) GTEST_SKIP() << other.why_not();
}

TEST(LineReaderTest, WholeLinesOfAnyLength) {
  std::string long_line(1500, 'a');
  // The text needs a name of its own: the reader keeps a view into it, and its constructor from a
  // temporary string is deleted.
  const std::string text = long_line + "\n\nlast";
  LineReader reader(text);
  std::string line;
  ASSERT_TRUE(reader.ReadLine(&line));
  EXPECT_EQ(line, long_line);
  ASSERT_TRUE(reader.ReadLine(&line));
  EXPECT_EQ(line, "");
  ASSERT_TRUE(reader.ReadLine(&line));
  EXPECT_EQ(line, "last");
  EXPECT_FALSE(reader.ReadLine(&line));
  // An empty text has no lines at all, not one empty line.
  EXPECT_FALSE(LineReader(std::string_view()).ReadLine(&line));

  // A line's text ends at its first NUL byte; the next line is unharmed.
  const std::string with_nul("ON\0junk\n\0\0\nnext", 15);
  // The length of 15 is given because a string built from the bare literal would end at its first
  // NUL, after "ON".
  LineReader nul_reader(with_nul);
  ASSERT_TRUE(nul_reader.ReadLine(&line));
  EXPECT_EQ(line, "ON");
  // This line holds two NUL bytes and so comes back empty, but the result is still true: an empty
  // line is not the end of the text.
  ASSERT_TRUE(nul_reader.ReadLine(&line));
  EXPECT_EQ(line, "");
  ASSERT_TRUE(nul_reader.ReadLine(&line));
  EXPECT_EQ(line, "next");
}

}  // namespace
}  // namespace zt
