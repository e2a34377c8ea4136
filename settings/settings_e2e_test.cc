// SPDX-License-Identifier: Apache-2.0
// Runs the real ztsettings (its twin whose install root is "./") inside a
// temporary install root, under the program name of an installed copy.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "testing/run_program.h"
#include "testing/second_user.h"
#include "testing/settings_texts.h"
#include "testing/temp_root.h"

namespace zt::testing {
namespace {

using testing::kFunc;
using testing::kRc;
// The comment line, the blanks in the section header and the blanks around "=" are all input the
// tool has to accept. Tests of refused runs compare the rc file with this text byte for byte, so
// even a mere reformatting of it by such a run would fail them.
constexpr char kOldRc[] =
    "# settings of the label printer\n"
    "[ KV350E ]\n"
    "Copies = 3\n"
    "Language=canada\n"
    "CutAtEnd=ON\n"
    "MediaSize=62x100\n";
// The extra record gives "-media" a custom name to find. The digits "05" in the identifier
// ZtL051D046A1B2C count the five characters of "Shelf", so a new name needs new length digits.
const std::string kShelfFuncFile =
    std::string(kExampleFuncFile) + kShelfId + "/Shelf\n";

// GoogleTest builds a new fixture for each test, so every test starts from its own root with both
// driver files in place, whatever an earlier test changed. Cases looped over within one test do
// share that root.
class SettingsE2eTest : public ::testing::Test {
 protected:
  SettingsE2eTest() {
    root_.Write(kFunc, kShelfFuncFile);
    root_.Write(kRc, kOldRc);
  }

  // Runs the tool as `kSettingsProgram` with `args` after the program name.
  RunResult Run(const std::vector<std::string>& args,
                const std::string& program = kSettingsProgram) {
    // The program name goes first because the tool takes the model from it, not from the value of
    // "-P": a run with "-P AnyName" still works on the KV350E files.
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    // The twin's install root is "./", so the run has to take place in the temporary root. This is
    // also why the expected messages name paths such as "./kv350e/inf/ztkv350erc".
    return RunProgram(E2E_BINARY, argv, root_.path());
  }

  // Listing the whole folder, rather than looking for certain names, also catches backups and
  // temporary files that a run leaves behind.
  std::vector<std::string> Files() const { return root_.List("kv350e/inf"); }

  TempRoot root_;
};

// What the folder holds before a run and must hold again after it. The vectors are compared
// element by element, so the names have to stay in the order in which the listing gives them.
const std::vector<std::string> kDriverFiles = {"ztkv350efunc", "ztkv350erc"};

TEST_F(SettingsE2eTest, RefusedRunsReportOnceAndLeaveTheRcFile) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
    int status;
  };
  // An option without a value is reported without text, while a refused pair is quoted as typed.
  // The identifier ZtL051D046A1B2C is refused although it is what the rc file stores for "Shelf":
  // users select a custom format by its name. In the last case "-brit -2" is valid and "-feed 128"
  // is not, which shows that one bad pair keeps the earlier good ones from being saved.
  const Case cases[] = {
      {{"-P"}, "Error: invalid option !!\n", 2},
      {{"-p", "KV350E"}, "Error: -p KV350E :invalid option !!\n", 2},
      {{"-rcfile", "/tmp/rc"},
       "Error: -rcfile /tmp/rc :invalid option !!\n",
       2},
      {{"-P", "KV350E", "-media"}, "Error: invalid option !!\n", 2},
      {{"-P", "KV350E", "-copy", "2", "-media"},
       "Error: invalid option !!\n",
       2},
      {{"-P", "KV350E", "-rcfile", "missing", "-copy", "2"},
       "Error: missing :cannot open file !!\n",
       1},
      {{"-P", "KV350E", "-cutend", "on"},
       "Error: -cutend on :invalid option !!\n",
       2},
      {{"-P", "KV350E", "-Copy", "2"},
       "Error: -Copy 2 :invalid option !!\n",
       2},
      {{"-P", "KV350E", "-P", "KV350E"},
       "Error: -P KV350E :invalid option !!\n",
       2},
      {{"-P", "KV350E", "-media", "ZtL051D046A1B2C"},
       "Error: -media ZtL051D046A1B2C :invalid option !!\n",
       2},
      {{"-P", "KV350E", "-media", "23x23"},
       "Error: -media 23x23 :prohibited item is selected !!\n",
       11},
      {{"-P", "KV350E", "-copy", "1000"},
       "Error: -copy 1000 :out of setting range !!\n",
       12},
      {{"-P", "KV350E", "-copy", "2", "-brit", "-2", "-feed", "128"},
       "Error: -feed 128 :out of setting range !!\n",
       12},
  };
  // The rc file is not written anew between cases, since none of them may change it. A case that
  // does change it makes the later ones fail too, so look at the first failure.
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    RunResult result = Run(c.args);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(root_.Read(kRc), kOldRc);
    EXPECT_EQ(Files(), kDriverFiles);
  }
}

TEST_F(SettingsE2eTest, ReportsMissingAndFaultyDriverFiles) {
  ASSERT_EQ(std::remove((root_ / kFunc).c_str()), 0);
  RunResult no_func = Run({"-P", "KV350E", "-copy", "2"});
  EXPECT_EQ(no_func.out, "");
  EXPECT_EQ(no_func.err,
            "Error: ./kv350e/inf/ztkv350efunc :cannot open file !!\n");
  EXPECT_EQ(no_func.status, 1);

  // With the function file back, the missing rc file is the one fault left for the next run to
  // report.
  root_.Write(kFunc, kShelfFuncFile);
  ASSERT_EQ(std::remove((root_ / kRc).c_str()), 0);
  // A lone "-media" is an invalid option with status 2 when the files are there. Getting status 1
  // here pins the order: the rc file is opened before the options are judged.
  RunResult missing = Run({"-P", "KV350E", "-media"});
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err,
            "Error: ./kv350e/inf/ztkv350erc :cannot open file !!\n");
  EXPECT_EQ(missing.status, 1);

  // Two sections make the printer ambiguous. The run has no option besides "-P" and would
  // otherwise print the listing, so the empty output shows that the rc file is checked before
  // anything is printed.
  root_.Write(kRc, "[KV350E]\n[KV350E]\n");
  RunResult twice = Run({"-P", "KV350E"});
  EXPECT_EQ(twice.out, "");
  EXPECT_EQ(twice.err, "Error: invalid printer name at rc-file !!\n");
  EXPECT_EQ(twice.status, 5);
  EXPECT_EQ(root_.Read(kRc), "[KV350E]\n[KV350E]\n");
}

TEST_F(SettingsE2eTest, ASaveThatCannotMakeItsBackupChangesNothing) {
  // Writing a file below this path turns the backup's name into a folder that is not empty, so no
  // file can be created there or renamed onto it. This holds for root as well, which a folder
  // without write permission would not.
  root_.Write("kv350e/inf/ztkv350erc.old/keep", "");
  RunResult result = Run({"-P", "KV350E", "-copy", "2"});
  EXPECT_EQ(result.err,
            "Error: ./kv350e/inf/ztkv350erc.old :cannot open file !!\n");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(root_.Read(kRc), kOldRc);
}

TEST_F(SettingsE2eTest, ProgramNamesWithoutAModelToken) {
  struct Case {
    std::vector<std::string> argv;
    std::string out;
  };
  // These vectors include the program name, so they bypass Run. A name without a model is answered
  // on standard output with status 0, unlike the reported errors, and before the options are
  // looked at: the second case has a "-p" and a lone "-copy" that draw no message.
  const Case cases[] = {
      {{"ztsettings"}, "ztsettings is invalid.\n\n"},
      {{"./ztsettings", "-p", "x", "-copy"}, "./ztsettings is invalid.\n\n"},
      // The system passes an empty vector on as "" or as nothing at all;
      // both name no model.
      {{}, " is invalid.\n\n"},
  };
  for (const Case& c : cases) {
    RunResult result = RunProgram(E2E_BINARY, c.argv, root_.path());
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
  }
  EXPECT_EQ(root_.Read(kRc), kOldRc);
}

TEST_F(SettingsE2eTest, PrintsTheBriefUsageWithoutReadingAnyFile) {
  // This root has no driver files, so a run that tried to open one would report it and end with
  // status 1.
  TempRoot empty;
  RunResult result = RunProgram(E2E_BINARY, {kSettingsProgram}, empty.path());
  EXPECT_EQ(result.out,
            "Usage:\n"
            "ztsettings_kv350e -P [printer name] <[option command] "
            "[setting]>...\n\n");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
}

TEST_F(SettingsE2eTest, PrintsTheFullUsageListing) {
  // A function file with a single record keeps the custom part of the listing to one known line,
  // in which the name stands on both sides of the colon and the identifier does not appear.
  root_.Write(kFunc, "[CustomTape]\nZtL051D046A1B2C/Shelf\n");
  RunResult result = Run({"-P", "KV350E"});
  EXPECT_EQ(result.out,
            "Usage on KV350E:\n"
            "ztsettings_kv350e -P KV350E <[option command] [setting]>...\n"
            "\n" +
                std::string(kUsageOptionLines) +
                "   Shelf     : Shelf\n"
                " -rcfile \n"
                "   The rc file full path\n");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(root_.Read(kRc), kOldRc);
  EXPECT_EQ(Files(), kDriverFiles);
}

TEST_F(SettingsE2eTest, ChangesSettingsAndWritesTheRcFileBack) {
  struct Case {
    std::vector<std::string> args;
    std::string rc;
  };
  const std::map<std::string, std::string> old_values = {
      {"Copies", "3"}, {"CutAtEnd", "ON"}, {"MediaSize", "62x100"}};
  // Takes the map by value because it adds to it. The insert skips keys that are already present,
  // so a case's own values win and the old ones fill the gaps: for CutAtEnd=OFF the result has
  // OFF, with Copies=3 and MediaSize=62x100 added.
  auto with = [&](std::map<std::string, std::string> values) {
    values.insert(old_values.begin(), old_values.end());
    return RcText("KV350E", values);
  };
  // When an option is repeated the last pair wins, also between standard and custom formats in
  // either order. A custom name is stored as its identifier: "New Label Format" has 16 characters,
  // hence the length digits "10" in hexadecimal. The pair "-reso 300" is accepted but adds no
  // entry to the expected values.
  const Case cases[] = {
      {{"-media", "62x29", "-cutend", "OFF"},
       with({{"MediaSize", "62x29"}, {"CutAtEnd", "OFF"}})},
      {{"-media", "Shelf"}, with({{"MediaSize", "ZtL051D046A1B2C"}})},
      {{"-media", "62x29", "-media", "New Label Format"},
       with({{"MediaSize", "ZtL101D046A1B2C"}})},
      {{"-media", "Shelf", "-media", "62X1"}, with({{"MediaSize", "62X1"}})},
      {{"-copy", "2", "-copy", "999", "-brit", "-2", "-cont", "2", "-feed",
        "35", "-cutlabel", "99"},
       with({{"Copies", "999"},
             {"Brightness", "-2"},
             {"Contrast", "2"},
             {"Feed", "35"},
             {"CutLabel", "99"}})},
      {{"-trimtape", "ON", "-compress", "ON", "-half", "DITHER", "-mirro", "ON",
        "-quality", "QUALITY", "-reso", "300", "-collate", "ON"},
       with({{"Trimtape", "ON"},
             {"Compress", "ON"},
             {"Halftone", "DITHER"},
             {"MirrorPrinting", "ON"},
             {"Quality", "QUALITY"},
             {"Collate", "ON"}})},
      // A pair of "-rcfile" alone rewrites the file in the tool's form.
      {{"-rcfile", "./kv350e/inf/ztkv350erc"}, with({})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    // Cases change the file, so each one needs the old text again.
    root_.Write(kRc, kOldRc);
    std::vector<std::string> args = {"-P", "AnyName"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult result = Run(args);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(root_.Read(kRc), c.rc);
    // A successful save must also have removed its backup and its temporary file.
    EXPECT_EQ(Files(), kDriverFiles);
  }
}

TEST_F(SettingsE2eTest, TheLastRcFilePairChoosesTheFile) {
  root_.Write("first", kOldRc);
  root_.Write("second", "[Second]\nMediaSize=ZtL051D046A1B2C\n");
  // The first path is relative and the second absolute. The "-copy" pair stands between them and
  // still applies to the second file, so settings go to the file chosen in the end and not to the
  // one named so far. The section [Second] keeps its name despite "-P KV350E".
  RunResult result = Run({"-P", "KV350E", "-rcfile", "first", "-copy", "2",
                          "-rcfile", root_ / "second"});
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(root_.Read("first"), kOldRc);
  EXPECT_EQ(root_.Read(kRc), kOldRc);
  EXPECT_EQ(
      root_.Read("second"),
      RcText("Second", {{"Copies", "2"}, {"MediaSize", "ZtL051D046A1B2C"}}));
  EXPECT_FALSE(root_.Exists("second.old"));
}

TEST_F(SettingsE2eTest, TheNewRcFileHasMode0666WhateverTheUmask) {
  root_.Write(kRc, kOldRc, 0600);
  // The child process inherits the umask, and 077 would cut a file created with 0666 down to 0600.
  // It is put back right after the run so that files made later are not affected.
  mode_t old_umask = ::umask(077);
  RunResult result = Run({"-P", "KV350E", "-copy", "2"});
  ::umask(old_umask);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(root_.Mode(kRc), 0666u);
}

// A file that a user names may be reached through a symbolic link only where
// nobody but root and the running user could have put the link: in a folder
// that someone else can write, the run refuses the path as a file that
// cannot be opened, and neither the link nor what it points at changes.
TEST_F(SettingsE2eTest, AnRcFileIsReachedThroughNoLinkThatOthersControl) {
  SecondUser other;
  // A root-only rc file, and links to it and to its folder from folders of
  // every kind.
  auto lay_out = [&](const TempRoot& place) {
    // ASSERT macros return without a value, so this lambda has to return void.
    place.Write("secret/rc", kOldRc, 0600);
    for (const std::string folder : {"safe", "sticky", "other"}) {
      ASSERT_EQ(::mkdir((place / folder).c_str(), 0755), 0);
      // Relative link targets are resolved from the folder that holds the link: "safe/link" leads
      // to "safe/../secret/rc", which is the file written above.
      ASSERT_EQ(::symlink("../secret/rc", (place / folder + "/link").c_str()),
                0);
      ASSERT_EQ(::symlink("../secret", (place / folder + "/dir").c_str()), 0);
    }
    // The mode given to mkdir is cut by the umask, so the world-writable sticky mode needs a chmod
    // of its own.
    ASSERT_EQ(::chmod((place / "sticky").c_str(), 01777), 0);
    if (other.created()) {
      ASSERT_EQ(::chown((place / "other").c_str(), other.uid(), other.gid()),
                0);
    }
  };
  struct Case {
    std::string path;
    bool refused;
    bool needs_other;
  };
  // Each kind of folder is tried with a link as the last part of the path and with a link in the
  // middle of it, because checking the last part alone would let "sticky/dir/rc" through.
  const Case cases[] = {
      {"secret/rc", false, false},    {"safe/link", false, false},
      {"safe/dir/rc", false, false},  {"sticky/link", true, false},
      {"sticky/dir/rc", true, false}, {"other/link", true, true},
      {"other/dir/rc", true, true},
  };
  const std::string changed =
      RcText("KV350E", {{"Copies", "2"}, {"CutAtEnd", "ON"},
                        {"MediaSize", "62x100"}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    if (c.needs_other && !other.created()) continue;
    // A new root for each case keeps a save through one path from changing what the next case
    // starts with.
    TempRoot place;
    lay_out(place);
    const std::string path = place / c.path;
    RunResult result = Run({"-P", "KV350E", "-rcfile", path, "-copy", "2"});
    EXPECT_EQ(result.out, "");
    if (c.refused) {
      EXPECT_EQ(result.err, "Error: " + path + " :cannot open file !!\n");
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(place.Read("secret/rc"), kOldRc);
      struct stat status;
      // lstat does not follow a link in the last part of the path. For "sticky/link" it must
      // therefore still see a link, and for "sticky/dir/rc" the regular file behind the linked
      // folder.
      ASSERT_EQ(::lstat(path.c_str(), &status), 0);
      EXPECT_EQ(S_ISLNK(status.st_mode), c.path.ends_with("link"));
    } else {
      EXPECT_EQ(result.err, "");
      EXPECT_EQ(result.status, 0);
      EXPECT_EQ(place.Read(c.path), changed);
      // What it holds comes from a root-only file: it stays root-only.
      EXPECT_EQ(place.Mode(c.path), 0600u);
    }
  }
  // The skip comes last so that the cases without a second user have run by then; it marks the
  // test as only partly done and gives the reason.
  if (!other.created()) GTEST_SKIP() << other.why_not();
}

// A file that a user names keeps its mode, owner and group when it is
// replaced; the model's own rc file stays 0666 (see above).
TEST_F(SettingsE2eTest, ANamedRcFileKeepsItsModeOwnerAndGroup) {
  SecondUser other;
  struct Case {
    mode_t mode;
    bool other_owner;  // owned by the second user and its group
  };
  // 0604 gives others more than the group, and 0640 and 0600 come back with a foreign owner, so
  // neither a fixed mode nor the runner's own identity would satisfy all cases.
  const Case cases[] = {
      {0600, false}, {0640, false}, {0604, false}, {0666, false},
      {0640, true},  {0600, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::oct << c.mode << c.other_owner);
    if (c.other_owner && !other.created()) continue;
    root_.Write("named", kOldRc, c.mode);
    // chmod ignores the umask and also works on the file that the previous case left, so the mode
    // is exactly the one under test.
    ASSERT_EQ(::chmod((root_ / "named").c_str(), c.mode), 0);
    uid_t owner = c.other_owner ? other.uid() : ::geteuid();
    gid_t group = c.other_owner ? other.gid() : ::getegid();
    ASSERT_EQ(::chown((root_ / "named").c_str(), owner, group), 0);
    // Under this umask a newly created file would lose the group bits of 0640, so the run has to
    // set the mode itself.
    mode_t old_umask = ::umask(077);
    RunResult result =
        Run({"-P", "KV350E", "-rcfile", root_ / "named", "-copy", "2"});
    ::umask(old_umask);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    struct stat status;
    ASSERT_EQ(::stat((root_ / "named").c_str(), &status), 0);
    // The mask drops the file type from st_mode and keeps the permission, set-id and sticky bits.
    EXPECT_EQ(status.st_mode & 07777, c.mode);
    EXPECT_EQ(status.st_uid, owner);
    EXPECT_EQ(status.st_gid, group);
    EXPECT_EQ(root_.Read("named"),
              RcText("KV350E", {{"Copies", "2"}, {"CutAtEnd", "ON"},
                                {"MediaSize", "62x100"}}));
  }
  if (!other.created()) GTEST_SKIP() << other.why_not();
}

// Files that are no regular files, or too large, are files that cannot be
// opened: never read whole, never waited on, never replaced.
TEST_F(SettingsE2eTest, RefusesFilesThatAreNoRegularFilesOfSaneSize) {
  // Nothing ever writes to this pipe, so a plain blocking open for reading would hang the test
  // instead of failing it.
  ASSERT_EQ(::mkfifo((root_ / "fifo").c_str(), 0666), 0);
  // Each path would go wrong in its own way if it were read: the pipe blocks, /dev/null looks like
  // an empty file, /dev/zero never ends and a folder cannot be read as a file.
  for (std::string path : {root_ / "fifo", std::string("/dev/null"),
                           std::string("/dev/zero"), root_.path()}) {
    SCOPED_TRACE(path);
    RunResult result = Run({"-P", "KV350E", "-rcfile", path, "-copy", "2"});
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "Error: " + path + " :cannot open file !!\n");
    EXPECT_EQ(result.status, 1);
  }
  struct stat status;
  // A save that renamed a new file over the path would have left a regular file here, so the types
  // are checked as well as the messages.
  ASSERT_EQ(::stat((root_ / "fifo").c_str(), &status), 0);
  EXPECT_TRUE(S_ISFIFO(status.st_mode));
  ASSERT_EQ(::stat("/dev/null", &status), 0);
  EXPECT_TRUE(S_ISCHR(status.st_mode));

  // A sparse function file past the limit costs nothing to make.
  ASSERT_EQ(::truncate((root_ / kFunc).c_str(), off_t{1} << 30), 0);
  RunResult huge = Run({"-P", "KV350E", "-copy", "2"});
  EXPECT_EQ(huge.err,
            "Error: ./kv350e/inf/ztkv350efunc :cannot open file !!\n");
  EXPECT_EQ(huge.status, 1);
  EXPECT_EQ(root_.Read(kRc), kOldRc);
}

// The new rc file is written through one fixed name beside it, so a killed
// run leaves at most that one file, and the next run clears it (a symbolic
// link planted there is removed, never followed).
TEST_F(SettingsE2eTest, TheNextRunClearsATemporaryFileLeftBehind) {
  root_.Write("victim", "keep");
  // The plain file comes first, and its run must clear the name: symlink fails if the name is
  // still taken when the second pass begins.
  for (bool link : {false, true}) {
    SCOPED_TRACE(link);
    if (link) {
      ASSERT_EQ(::symlink((root_ / "victim").c_str(),
                          (root_ / kRc).append(".$$$").c_str()),
                0);
    } else {
      root_.Write(std::string(kRc) + ".$$$", "half a file");
    }
    RunResult result = Run({"-P", "KV350E", "-copy", "2"});
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(Files(), kDriverFiles);
    // Writing through the planted link would have replaced this text.
    EXPECT_EQ(root_.Read("victim"), "keep");
  }
}

// A value that does not fit 32 bits is out of range, not wrapped into it.
TEST_F(SettingsE2eTest, NumbersBeyond32BitsAreOutOfRange) {
  // Cut to 32 bits these would become 2, 1 and 127, small numbers that a range check made after
  // the cut could accept. For example, 4294967298 is 2 more than 4294967296, the 32nd power of
  // two.
  for (const char* value : {"4294967298", "-4294967295", "4294967423"}) {
    SCOPED_TRACE(value);
    RunResult result = Run({"-P", "KV350E", "-feed", value});
    EXPECT_EQ(result.err, std::string("Error: -feed ") + value +
                              " :out of setting range !!\n");
    EXPECT_EQ(result.status, 12);
    EXPECT_EQ(root_.Read(kRc), kOldRc);
  }
}

}  // namespace
}  // namespace zt::testing
