// SPDX-License-Identifier: Apache-2.0
#include "common/pending_change.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "testing/faulty_file_ops.h"
#include "testing/hostile_change_records.h"
#include "testing/temp_root.h"

namespace zt {
namespace {

using testing::OwnFileOps;
using testing::TempRoot;

TEST(PendingChangeTest, ReadsBackWhatItWritesAndRefusesAnythingElse) {
  const PendingChange changes[] = {
      {PendingChange::kDelete, "KV350E", "Box", "ZtL031D046A1B2C", "",
       "kv350e", ""},
      {PendingChange::kDelete, std::string("a\nb:7\0c", 7), "Two\tWords",
       "ZtL031D046A1B2C", "ZtL031D046B0000", "kv130", "ZtL031D046B0001"},
      {PendingChange::kAdd, std::string(1024, 'P'), std::string(32, 'n'),
       "ZtL2 ~/:x12345\r", "", "kv370ecu", "ZtL2 ~/:x12346\r"},
      // A name that holds the marker can be deleted, never added.
      {PendingChange::kDelete, "KV350E", "a[CustomTape]x", "ZtL0E1D046A1B2C",
       "", "kv350e", ""},
  };
  for (const PendingChange& change : changes) {
    PendingChange read;
    EXPECT_TRUE(ParsePendingChange(FormatPendingChange(change), &read));
    EXPECT_EQ(read, change);
    EXPECT_LE(FormatPendingChange(change).size(), kMaxPendingChangeSize);
  }
  EXPECT_EQ(FormatPendingChange(changes[0]),
            "ztpapertoollpr pending change\ndelete\n6:kv350e\n6:KV350E\n"
            "3:Box\n15:ZtL031D046A1B2C\n0:\n0:\n");

  const std::string head = "ztpapertoollpr pending change\ndelete\n6:kv350e\n";
  const std::string rest = "3:Box\n15:ZtL031D046A1B2C\n0:\n0:\n";
  const std::string add_head =
      "ztpapertoollpr pending change\nadd\n6:kv350e\n";
  const std::string damaged[] = {
      "",
      head,
      head + "6:KV350E\n3:Box\n15:ZtL031D046A1B2C\n0:\n",  // a field short
      head + "6:KV350E\n" + rest + "more",
      "ztpapertoollpr pending change\nrename\n6:kv350e\n6:KV350E\n" + rest,
      head + "7:KV350E\n" + rest,
      head + "+6:KV350E\n" + rest,
      head + "6KV350E\n" + rest,
      head + "06:KV350E\n" + rest,
      head + "6:KV350E\n03:Box\n15:ZtL031D046A1B2C\n0:\n0:\n",
      head + "1025:" + std::string(1025, 'P') + "\n" + rest,
      head + "99999999999999999999999:x\n" + rest,
      // The record of a run from before the record named its model.
      "ztpapertoollpr pending change\ndelete\n6:KV350E\n" + rest,
      // Models: only the table's short names.
      "ztpapertoollpr pending change\ndelete\n0:\n6:KV350E\n" + rest,
      "ztpapertoollpr pending change\ndelete\n3:350\n6:KV350E\n" + rest,
      "ztpapertoollpr pending change\ndelete\n7:kv350ex\n6:KV350E\n" + rest,
      // Printer and label format names the command line refuses.
      head + "0:\n" + rest,
      head + "6:KV350E\n0:\n15:ZtL031D046A1B2C\n0:\n0:\n",
      head + "6:KV350E\n33:" + std::string(33, 'n') +
          "\n15:ZtL031D046A1B2C\n0:\n0:\n",
      head + "6:KV350E\n4:A\nB\n15:ZtL031D046A1B2C\n0:\n0:\n",
      add_head + "6:KV350E\n12:[CustomTape]\n15:ZtL031D046A1B2C\n0:\n0:\n",
      // An empty identifier would drop every line of every file.
      head + "6:KV350E\n3:Box\n0:\n0:\n0:\n",
      head + "6:KV350E\n3:Box\n14:ZtL031D046A1B2\n0:\n0:\n",
      head + "6:KV350E\n3:Box\n15:ztL031D046A1B2C\n0:\n0:\n",
      head + "6:KV350E\n3:Box\n15:ZtL031D046\nA1B2\n0:\n0:\n",
      head + "6:KV350E\n3:Box\n15:ZtL031D046A1B2C\n3:ZtL\n0:\n",
      head + "6:KV350E\n3:Box\n15:ZtL031D046A1B2C\n0:\n3:ZtL\n",
  };
  for (const std::string& text : damaged) {
    SCOPED_TRACE(text);
    PendingChange read = changes[1];
    EXPECT_FALSE(ParsePendingChange(text, &read));
    EXPECT_EQ(read, changes[1]);
  }
}

const PendingChange kBoxDeletion = {PendingChange::kDelete, "KV350E", "Box",
                                  "ZtL031D046A1B2C", "", "kv350e", ""};

// The record is its writer's alone, whatever the umask lets through, also
// when it replaces a record that others could write.
TEST(PendingChangeTest, TheRecordIsReadableAndWritableByItsOwnerAlone) {
  TempRoot root;
  const std::string path = root / "inf/ztpapertoollpr.pending";
  root.Write("inf/other", "");
  for (bool replacing : {false, true}) {
    SCOPED_TRACE(replacing);
    if (replacing) root.Write("inf/ztpapertoollpr.pending", "old", 0666);
    mode_t old_mask = ::umask(0);
    int result = RecordPendingChange(OwnFileOps(), path, kBoxDeletion);
    ::umask(old_mask);
    ASSERT_EQ(result, 0);
    struct stat status;
    ASSERT_EQ(::lstat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, kPendingChangeMode);
    EXPECT_EQ(status.st_uid, ::geteuid());
    PendingRecord read = ReadPendingChange(OwnFileOps(), path, "kv350e");
    EXPECT_EQ(read.status, PendingRecord::kFound);
    EXPECT_EQ(read.change, kBoxDeletion);
    EXPECT_EQ(root.List("inf"),
              (std::vector<std::string>{"other", "ztpapertoollpr.pending"}));
  }
}

// Records that a run must not trust, as ssh would not trust a key file so
// kept, or that do not fit the run: each is refused with its reason and left
// as it is.
TEST(PendingChangeTest, ARecordThatFailsACheckIsRefusedAndLeft) {
  constexpr char kRecord[] = "inf/ztpapertoollpr.pending";
  for (const testing::HostileRecord& c : testing::HostileChangeRecords()) {
    // The others take the function file to refuse.
    if (c.refused_by != testing::RefusedBy::kReader) continue;
    SCOPED_TRACE(c.name);
    TempRoot root;
    root.Write("inf/other", "");
    c.lay_out(root, kRecord, kBoxDeletion);
    struct stat before;
    ASSERT_EQ(::lstat((root / kRecord).c_str(), &before), 0);
    PendingRecord read =
        ReadPendingChange(OwnFileOps(), root / kRecord, "kv350e", c.reader);
    EXPECT_EQ(read.status, PendingRecord::kRefused);
    EXPECT_EQ(read.reason, c.reason);
    struct stat after;
    ASSERT_EQ(::lstat((root / kRecord).c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_size, before.st_size);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  }
}

// Only what passes the checks is read, and of a file larger than a record
// no more than the checks need.
TEST(PendingChangeTest, NoMoreThanARecordIsRead) {
  class CountingFileOps : public FileOps {
   public:
    ssize_t Read(int fd, void* buffer, size_t size) override {
      ssize_t got = FileOps::Read(fd, buffer, size);
      if (got > 0) read += static_cast<std::size_t>(got);
      return got;
    }
    std::size_t read = 0;
  };
  const std::string good = FormatPendingChange(kBoxDeletion);
  struct Case {
    std::string content;
    PendingRecord::Status status;
    std::size_t most_read;
  } cases[] = {
      {good, PendingRecord::kFound, good.size()},
      {std::string(kMaxPendingChangeSize, 'x'), PendingRecord::kRefused,
       kMaxPendingChangeSize},
      {std::string(1 << 20, 'x'), PendingRecord::kRefused, 0},
  };
  for (const Case& c : cases) {
    TempRoot root;
    root.Write("record", c.content, 0600);
    CountingFileOps ops;
    PendingRecord read = ReadPendingChange(ops, root / "record", "kv350e");
    EXPECT_EQ(read.status, c.status);
    EXPECT_LE(ops.read, c.most_read);
  }
}

TEST(PendingChangeTest, NoRecordIsNoneAndAFailedReadIsNoRefusal) {
  TempRoot root;
  root.Write("inf/other", "");
  EXPECT_EQ(ReadPendingChange(OwnFileOps(), root / "inf/record", "kv350e")
                .status,
            PendingRecord::kNone);
  root.Write("inf/record", FormatPendingChange(kBoxDeletion), 0600);
  testing::FaultyFileOps ops;
  ops.FailCall(2, EIO);  // the check of the opened file
  PendingRecord read = ReadPendingChange(ops, root / "inf/record", "kv350e");
  EXPECT_EQ(ops.failed(), "Fstat");
  EXPECT_EQ(read.status, PendingRecord::kFailed);
  EXPECT_EQ(errno, EIO);
  EXPECT_TRUE(root.Exists("inf/record"));
}

TEST(PendingChangeTest, TheRefusalNamesTheFileAndTheReason) {
  EXPECT_EQ(RefusedRecordMessage("./kv350e/inf/ztpapertoollpr.pending",
                                 "has 2 links"),
            "./kv350e/inf/ztpapertoollpr.pending: change record not replayed: "
            "has 2 links\n");
}

}  // namespace
}  // namespace zt
