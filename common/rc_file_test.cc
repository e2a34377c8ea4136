// SPDX-License-Identifier: Apache-2.0
#include "common/rc_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "common/report.h"
#include "testing/faulty_file_ops.h"
#include "testing/settings_texts.h"
#include "testing/temp_root.h"

namespace zt {
namespace {

using testing::FaultyFileOps;
using testing::kShelfId;
using testing::RcText;
using testing::TempRoot;

// The whole report for ERR_INVALID_PRINTER. That code has no form with a text, so the path of the
// rc file does not appear in it.
constexpr char kInvalidPrinter[] =
    "Error: invalid printer name at rc-file !!\n";

// Gives each test a folder tree of its own, a record preset to the name kv350e and a list with one
// custom medium, "Shelf". The preset name matters: a load that fails before it accepts a section
// line must leave it in place. `err_` collects every report until a test clears it.
class RcFileTest : public ::testing::Test {
 protected:
  RcFileTest() : path_(root_ / "kv350e/inf/ztkv350erc") {
    rc_.szName = "kv350e";
    AddCustomMedia(&formats_, "Shelf", kShelfId);
  }

  // Reads `content` as the rc file and settles the media size.
  int Load(const std::string& content) { return Load(content, ops_); }
  // Settles the media size even when the load failed, because the fault cases compare the
  // formatted record too. Neither `rc_` nor `err_` is reset here, so a caller that loads more than
  // once must do that first.
  int Load(const std::string& content, FileOps& ops) {
    root_.Write("kv350e/inf/ztkv350erc", content);
    int result = LoadRcFile(ops, path_, &rc_, err_);
    SettleMediaSize(&rc_, formats_);
    return result;
  }

  // The test's own: the folders that a run marks for flushing go with it.
  FileOps ops_;
  // Declared before `path_`, which the constructor builds from it; members are initialized in this
  // order.
  TempRoot root_;
  std::string path_;
  RcInfo rc_;
  CustomMediaList formats_;
  std::ostringstream err_;
};

// Each file is judged by what a save would write after it, which shows the values taken and also
// the lines that were passed over.
TEST_F(RcFileTest, ReadsTheSettingsAndSettlesTheMediaSize) {
  struct Case {
    std::string file;
    int result;
    std::string saved;  // what a save would write afterwards
  };
  // The longest name accepted. The last case adds one more "n", which makes 32 characters and is
  // refused.
  const std::string name31(31, 'n');
  const std::string long_media(600, 'M');
  // CutLabel=70000 comes back as 4464, which is 70000 - 65536, while Feed=5000 and Brightness=-1
  // stay as they are. With "\r\n" line ends, Copies=2 is still read as 2, but "ON\r" does not
  // match ON and the setting is left alone. The case with NUL bytes passes its length, 23, because
  // a string built from the bare literal would end at the first NUL; its section line is cut to
  // "[p", which still gives the name p.
  const Case cases[] = {
      {"", 0, RcText("kv350e")},
      {"# only comments\n\n \t\n", 0, RcText("kv350e")},
      {"# printer\n[ kv350e ]\nCopies = 2\nLanguage=canada\n"
       "MediaSize=62x100\n",
       0, RcText("kv350e", {{"Copies", "2"}, {"MediaSize", "62x100"}})},
      {"[ My Printer ]\n", 0, RcText("MyPrinter")},
      {"[" + name31 + "]\n", 0, RcText(name31)},
      {"[abc]xyz\n", 0, RcText("abc")},
      {"[abc\n", 0, RcText("abc")},
      {"[p]\nCopies=abc\nFeed=5000\nCutLabel=70000\nBrightness=-1\n", 0,
       RcText("p", {{"Copies", "0"},
                    {"Feed", "5000"},
                    {"CutLabel", "4464"},
                    {"Brightness", "-1"}})},
      {"[p]\nCutAtEnd=MAYBE\nTrimtape=on\n", 0, RcText("p")},
      {"[p]\r\nCutAtEnd=ON\r\nCopies=2\r\n", 0, RcText("p", {{"Copies", "2"}})},
      {"[p]\nHalftone=DITHER\nCollate=ON\nQuality=QUALITY\n", 0,
       RcText("p", {{"Halftone", "DITHER"},
                    {"Collate", "ON"},
                    {"Quality", "QUALITY"}})},
      {"[p]\nCopies=2\nCopies=3\n", 0, RcText("p", {{"Copies", "3"}})},
      // A line ends at a NUL byte: a run of them is an empty line.
      {std::string("\0\0\n[p\0q]\nCutAtEnd=ON\0x\n", 23), 0,
       RcText("p", {{"CutAtEnd", "ON"}})},
      {"[p]\nUnknown=5\nNoEquals\n=5\nLanguage=canada\n", 0, RcText("p")},
      {"[p]\nMediaSize=ZtL051D046A1B2C\n", 0,
       RcText("p", {{"MediaSize", kShelfId}})},
      {"[p]\nMediaSize=ZtL051D046A1B2D\n", 0,
       RcText("p", {{"MediaSize", "62x29"}})},
      {"[p]\nMediaSize=62X29\n", 0, RcText("p", {{"MediaSize", "62x29"}})},
      {"[p]\nMediaSize=\n", 0, RcText("p", {{"MediaSize", "62x29"}})},
      {"[p]\nMediaSize=" + long_media + "\n", 0,
       RcText("p", {{"MediaSize", "62x29"}})},
      {"[p]\nMediaSize=ZtL051D046A1B2C\nMediaSize=29x90\n", 0,
       RcText("p", {{"MediaSize", "29x90"}})},
      {"[p]\nMediaSize=29x90\nMediaSize=Shelf\n", 0,
       RcText("p", {{"MediaSize", "62x29"}})},
      // Format faults: what came before the fault stays in the record.
      {"Copies=2\n[kv350e]\n", ERR_INVALID_PRINTER, RcText("kv350e")},
      {"[a]\nCopies=3\n[a]\nCopies=4\n", ERR_INVALID_PRINTER,
       RcText("a", {{"Copies", "3"}})},
      {"[\n", ERR_INVALID_PRINTER, RcText("kv350e")},
      {"[]\n", ERR_INVALID_PRINTER, RcText("kv350e")},
      {"[ ]\n", ERR_INVALID_PRINTER, RcText("kv350e")},
      {"[" + name31 + "n]\n", ERR_INVALID_PRINTER, RcText("kv350e")},
  };
  // Starts each case from a fresh record, so that no setting of the case before shows up in the
  // text compared.
  for (const Case& c : cases) {
    rc_ = RcInfo();
    rc_.szName = "kv350e";
    err_.str("");
    EXPECT_EQ(Load(c.file), c.result) << c.file;
    EXPECT_EQ(err_.str(), c.result == 0 ? "" : kInvalidPrinter) << c.file;
    EXPECT_EQ(FormatRcFile(rc_), c.saved) << c.file;
  }
}

// Calls LoadRcFile directly: Load would settle the size at once and replace the unlisted text with
// 62x29.
TEST_F(RcFileTest, AnUnlistedMediaSizeKeepsItsTextWholeUntilSettled) {
  const std::string value(600, 'M');
  root_.Write("kv350e/inf/ztkv350erc", "[p]\nMediaSize=" + value + "\n");
  ASSERT_EQ(LoadRcFile(ops_, path_, &rc_, err_), 0);
  EXPECT_EQ(rc_.szMediaSize, value);
}

// The rc file is reached through the folder that its walk found and the run
// locked, by its name there: a folder put in its place since, one that the
// lock never held, or a link swapped in for the file after the walk is
// refused like a path through a link that others control.
TEST_F(RcFileTest, UsesOnlyTheFolderThatTheWalkFoundAndTheRunHolds) {
  // The first three cases are decided by Check. In kLinkSwappedIn the link arrives only after
  // Check has passed, so there the load itself has to refuse it.
  enum class After { kNothing, kFolderReplaced, kNotLocked, kLinkSwappedIn };
  for (After after : {After::kNothing, After::kFolderReplaced,
                      After::kNotLocked, After::kLinkSwappedIn}) {
    SCOPED_TRACE(static_cast<int>(after));
    // A new tree for each case, since the cases rename folders and swap files.
    TempRoot root;
    const std::string path = root / "kv350e/inf/ztkv350erc";
    const std::string refused = "Error: " + path + " :cannot open file !!\n";
    root.Write("kv350e/inf/ztkv350erc", "[p]\nCopies=3\n");
    // A well-formed rc file, so that a load which followed the link would succeed and be noticed,
    // instead of failing for some other reason.
    root.Write("secret/rc", "[secret]\nCopies=9\n", 0600);
    FileOps ops;
    // The walk happens in this constructor, so everything done to the tree below comes after it.
    // `ops` is declared first because the object keeps a reference to it.
    RcFilePlace rc_file(ops, path, ::geteuid());
    ASSERT_TRUE(rc_file.found());
    FolderLock lock(ops);
    // Without the lock the path still leads to the folder that was found, yet Check must refuse
    // it.
    if (after != After::kNotLocked) {
      ASSERT_EQ(lock.Acquire({rc_file.folder()}, FolderLock::kExclusive), 0);
    }
    if (after == After::kFolderReplaced) {
      // A rename moves the folder itself, so the lock goes along to "aside". The write below then
      // creates a different folder under the old name, with a file of the same name in it.
      ASSERT_EQ(::rename((root / "kv350e/inf").c_str(),
                         (root / "kv350e/aside").c_str()),
                0);
      root.Write("kv350e/inf/ztkv350erc", "[p]\n");
    }
    std::ostringstream err;
    int checked = rc_file.Check(err);
    if (after == After::kLinkSwappedIn) {
      ASSERT_EQ(checked, 0);
      ASSERT_EQ(::unlink(path.c_str()), 0);
      ASSERT_EQ(::symlink((root / "secret/rc").c_str(), path.c_str()), 0);
      RcInfo rc;
      // The file is opened through reached(), but the report must name the path that was given.
      EXPECT_EQ(LoadRcFile(ops, rc_file.reached(), &rc, err, nullptr,
                           &rc_file.path()),
                ERR_OPEN_FILE);
      EXPECT_EQ(err.str(), refused);
      continue;
    }
    // The swapped link has left the loop body above, so only the undisturbed case may succeed
    // here.
    bool used = after == After::kNothing;
    EXPECT_EQ(checked, used ? 0 : ERR_OPEN_FILE);
    EXPECT_EQ(err.str(), used ? "" : refused);
  }
}

// The file is read and replaced where the walk ended, so that a link that
// the walk accepted keeps pointing at the rc file.
TEST_F(RcFileTest, AnAcceptedLinkKeepsWorkingAfterASave) {
  // Mode 0640 differs from the default of 0666 that a save uses, so finding it again at the end
  // shows that `access` was carried from the load to the save.
  root_.Write("real/rc", "[p]\nCopies=3\n", 0640);
  ASSERT_EQ(::mkdir((root_ / "links").c_str(), 0755), 0);
  const std::string link = root_ / "links/rc";
  // The target is relative to the folder "links", so it resolves to real/rc. The lock below is
  // therefore taken on "real", not on the folder that holds the link.
  ASSERT_EQ(::symlink("../real/rc", link.c_str()), 0);
  FileOps ops;
  RcFilePlace rc_file(ops, link, ::geteuid());
  FolderLock lock(ops);
  ASSERT_EQ(lock.Acquire({rc_file.folder()}, FolderLock::kExclusive), 0);
  std::ostringstream err;
  ASSERT_EQ(rc_file.Check(err), 0);
  RcInfo rc;
  rc.szName = "kv350e";
  FileAccess access;
  ASSERT_EQ(LoadRcFile(ops, rc_file.reached(), &rc, err, &access,
                       &rc_file.path()),
            0);
  rc.pItems[0].nValue = 4;
  ASSERT_EQ(SaveRcFile(ops, rc_file.reached(), rc, err, access,
                       &rc_file.path()),
            0);
  // Flushes through the same `ops` that the save used, since the folders marked for flushing are
  // kept there.
  ASSERT_EQ(ops.SyncFolders(), 0);
  EXPECT_EQ(err.str(), "");
  struct stat status;
  // lstat looks at the link itself; stat would follow it and report a regular file even where the
  // link is intact.
  ASSERT_EQ(::lstat(link.c_str(), &status), 0);
  EXPECT_TRUE(S_ISLNK(status.st_mode));
  EXPECT_EQ(root_.Read("links/rc"), FormatRcFile(rc));
  EXPECT_EQ(root_.Mode("real/rc"), 0640u);
  // Neither the backup nor a temporary file may remain in the folder where the replacement took
  // place.
  EXPECT_EQ(root_.List("real"), std::vector<std::string>{"rc"});
}

TEST_F(RcFileTest, AFileThatCannotBeOpenedOrReadIsReported) {
  // Nothing has written the file yet in this test, so the open fails.
  EXPECT_EQ(LoadRcFile(ops_, path_, &rc_, err_), ERR_OPEN_FILE);
  EXPECT_EQ(err_.str(), "Error: " + path_ + " :cannot open file !!\n");

  // A read error must not pass for the end of the file: a save would then
  // drop the settings that were not read.
  err_.str("");
  FaultyFileOps ops;
  ops.FailCall(3, EIO);  // open, fstat, first read
  EXPECT_EQ(Load("[p]\nCopies=3\n", ops), ERR_OPEN_FILE);
  // Confirms that the third call really was the read. If the order of calls changes, this fails
  // instead of the test quietly checking another fault.
  EXPECT_EQ(ops.failed(), "Read");
  EXPECT_EQ(err_.str(), "Error: " + path_ + " :cannot open file !!\n");
  // The section line [p] was never read, so the preset name stands.
  EXPECT_EQ(rc_.szName, "kv350e");
}

TEST_F(RcFileTest, FormatsTheExampleFile) {
  rc_.szName = "kv350e";
  // A failed ASSERT in here leaves only the lambda; the test goes on with the next selection.
  auto select = [&](int index, const char* value) {
    ASSERT_EQ(SetSelectValue(index, value, &rc_, 0), 0);
  };
  select(kCutAtEndIndex, "ON");
  select(kTrimtapeIndex, "ON");
  select(kQualityIndex, "QUALITY");
  SetRangeValue(kCutLabelIndex, "1", &rc_, 0);
  SetRangeValue(kFeedIndex, "35", &rc_, 0);
  ReadMediaSize(&rc_, kShelfId);
  // With a second medium in the list, settling has to find the one that matches the ID, not just
  // the only entry.
  AddCustomMedia(&formats_, "Other", "ZtL101D046A1B2D");
  SettleMediaSize(&rc_, formats_);
  EXPECT_EQ(FormatRcFile(rc_),
            "[kv350e]\n"
            "Copies=1\n"
            "CutLabel=1\n"
            "CutAtEnd=ON\n"
            "Trimtape=ON\n"
            "Compress=OFF\n"
            "Brightness=0\n"
            "Contrast=0\n"
            "Halftone=ERROR\n"
            "MirrorPrinting=OFF\n"
            "Quality=QUALITY\n"
            "Resolution=300\n"
            "Feed=35\n"
            "MediaSize=ZtL051D046A1B2C\n"
            "Collate=OFF\n");
}

// Starts with an old rc file in place and a record that differs from it, so that a save has
// something to replace.
class SaveRcFileTest : public RcFileTest {
 protected:
  // The section name and the comment line would not appear in a saved record, so comparing with
  // this text tells an untouched file from one that was written anew.
  static constexpr char kOld[] = "[old]\nCopies=7\n# kept as it is\n";

  SaveRcFileTest() {
    root_.Write("kv350e/inf/ztkv350erc", kOld, 0640);
    SetRangeValue(kCopiesIndex, "2", &rc_, 0);
  }

  // Lists the whole folder, so that a leftover backup or temporary file shows up under whatever
  // name it has.
  std::vector<std::string> Files() const { return root_.List("kv350e/inf"); }
  std::string Rc() const { return root_.Read("kv350e/inf/ztkv350erc"); }
};

TEST_F(SaveRcFileTest, ReplacesTheFileWithMode0666) {
  // A backup left by an earlier run must give way: a hard link cannot be made at a name that
  // exists.
  root_.Write("kv350e/inf/ztkv350erc.old", "stale backup");
  // Under this umask a file merely created with 0666 would end up as 0600, so the mode has to be
  // set explicitly. The umask belongs to the whole process and is restored before any check can
  // fail.
  mode_t old_umask = ::umask(077);
  int result = SaveRcFile(ops_, path_, rc_, err_);
  ::umask(old_umask);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(err_.str(), "");
  EXPECT_EQ(Rc(), RcText("kv350e", {{"Copies", "2"}}));
  EXPECT_EQ(root_.Mode("kv350e/inf/ztkv350erc"), 0666u);
  EXPECT_EQ(Files(), std::vector<std::string>{"ztkv350erc"});
}

TEST_F(SaveRcFileTest, AFailureAtAnyCallLeavesTheOldFile) {
  for (bool stall : {false, true}) {
    testing::FailEachCall(ENOSPC, stall, [&](FaultyFileOps& ops, int n) {
      // Puts the old content back, because an earlier round may have completed its save.
      root_.Write("kv350e/inf/ztkv350erc", kOld, 0640);
      err_.str("");
      int result = SaveRcFile(ops, path_, rc_, err_);
      // No call failed in this round, so the save ran to its end and has to show the full result.
      if (ops.failed().empty()) {
        EXPECT_EQ(result, 0);
        EXPECT_EQ(err_.str(), "");
        EXPECT_EQ(Rc(), RcText("kv350e", {{"Copies", "2"}}));
        EXPECT_EQ(root_.Mode("kv350e/inf/ztkv350erc"), 0666u);
        EXPECT_EQ(Files(), std::vector<std::string>{"ztkv350erc"});
        // Guards against a loop that ends early and so tests hardly any faults.
        EXPECT_GT(n, 5);
        return;
      }
      // A failed Close that makes the save return 1 is not excused here and goes on to the checks
      // below.
      if (result == 0 && ops.failed() == "Close") {
        // The folder's descriptor, closed after its flush: nothing lost.
        EXPECT_EQ(Rc(), RcText("kv350e", {{"Copies", "2"}}));
        EXPECT_EQ(Files(), std::vector<std::string>{"ztkv350erc"});
        return;
      }
      // Only the backup step names the backup path.
      bool backup_step =
          ops.failed() == "Link" || (ops.failed() == "Unlink" && n == 1);
      // The first call removes a leftover backup, so an Unlink fault at n = 1 is reported with
      // ztkv350erc.old; an Unlink fault at a later call is reported with the rc file's own path.
      std::string reported = backup_step ? path_ + ".old" : path_;
      EXPECT_EQ(result, 1) << ops.failed();
      EXPECT_EQ(err_.str(), "Error: " + reported + " :cannot open file !!\n")
          << ops.failed();
      EXPECT_EQ(Rc(), kOld) << ops.failed();
      EXPECT_EQ(Files(), std::vector<std::string>{"ztkv350erc"})
          << ops.failed();
    });
  }
}

TEST_F(SaveRcFileTest, ABackupThatCannotBeMadeChangesNothing) {
  // A folder in the backup's place cannot be removed.
  root_.Write("kv350e/inf/ztkv350erc.old/x", "");
  // The save must stop at the backup step, before the rc file is touched, and leave the folder in
  // the way as it was.
  EXPECT_EQ(SaveRcFile(ops_, path_, rc_, err_), 1);
  EXPECT_EQ(err_.str(), "Error: " + path_ + ".old :cannot open file !!\n");
  EXPECT_EQ(Rc(), kOld);
  EXPECT_EQ(Files(),
            (std::vector<std::string>{"ztkv350erc", "ztkv350erc.old"}));
}

// The backup is a link to the existing rc file, so a missing file already fails at that step and
// the report names the backup path. The save must not create an rc file where there was none.
TEST_F(SaveRcFileTest, ARcFileGoneBeforeTheSaveIsReportedWithTheBackupPath) {
  ASSERT_EQ(::unlink(path_.c_str()), 0);
  EXPECT_EQ(SaveRcFile(ops_, path_, rc_, err_), 1);
  EXPECT_EQ(err_.str(), "Error: " + path_ + ".old :cannot open file !!\n");
  EXPECT_EQ(Files(), std::vector<std::string>{});
}

}  // namespace
}  // namespace zt
