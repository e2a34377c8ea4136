// SPDX-License-Identifier: Apache-2.0
#include "settings/settings_tool.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "filesafety/stale_temp_files.h"
#include "testing/faulty_file_ops.h"
#include "testing/second_user.h"
#include "testing/settings_texts.h"
#include "testing/temp_root.h"

namespace zt {
namespace {

using testing::FaultyFileOps;
using testing::kExampleFuncFile;
using testing::RcText;
using testing::TempRoot;

using testing::kFunc;
using testing::kRc;
// Runs the settings tool in-process against a temporary install root and checks both output
// streams, the exit status and the rc file's text afterwards. A test puts the function file and
// the rc file below root_, calls Run, and compares the Outcome with the expected texts. The cases
// cover refused command lines, a bad rc file, an applied change, the clearing of temporary files,
// and an error injected into the file calls. HasLeftovers looks at the model's folder after a run,
// so it means something only once the run has ended.
constexpr char kOldRc[] = "# the printer\n[KV350E]\nCopies=3\n";
// Holds the name "zt350" in the synopsis, so it fits only runs that pass exactly that as the
// program name.
constexpr char kBriefUsage[] =
    "Usage:\nzt350 -P [printer name] <[option command] [setting]>...\n\n";

// Run fills this by position, so the order of the fields matters: two strings swapped here would
// still compile.
struct Outcome {
  std::string out;
  std::string err;
  int status;
};

class SettingsToolTest : public ::testing::Test {
 protected:
  // Each run with a FileOps of its own, as each run of the program has.
  Outcome Run(const std::vector<std::string>& args) {
    FileOps ops;
    return Run(args, ops);
  }
  // Takes the FileOps from the caller so that AFailureAtAnyFileCallLosesNothing can pass a
  // FaultyFileOps in its place.
  Outcome Run(const std::vector<std::string>& args, FileOps& ops) {
    std::ostringstream out, err;
    int status = RunSettingsTool(args, root_.path(), ops, out, err);
    return {out.str(), err.str(), status};
  }

  // `text` with every "$R" replaced by the install root.
  std::string Rooted(std::string text) const {
    // Each search starts again at the front of the text, so the loop ends only if the root's path
    // does not itself contain "$R". The path ends in "/", so "$Rnone" becomes a file "none"
    // directly below the root.
    for (std::size_t at; (at = text.find("$R")) != std::string::npos;)
      text.replace(at, 2, root_.path());
    return text;
  }

  // Any name besides the function file and the rc file counts as a leftover. A missing one of the
  // two does not, so the cases that leave a file out can use this check too.
  bool HasLeftovers() const {
    auto names = root_.List("kv350e/inf");
    return std::any_of(names.begin(), names.end(), [](const std::string& n) {
      return n != "ztkv350efunc" && n != "ztkv350erc";
    });
  }

  TempRoot root_;
};

// Walks a table of command lines that must change nothing. The refusals differ in where they
// report: an unknown program name goes to the output stream with status 0, a bad option to the
// error stream with status 2, and a file that cannot be opened to the error stream with status 1.
TEST_F(SettingsToolTest, RefusedRunsReportOnceAndChangeNothing) {
  // Says which file is left out, which shows how far a run gets: {"zt350"} alone prints the brief
  // usage even without a function file.
  enum Files { kBoth, kNoFunc, kNoRc };
  struct Case {
    std::vector<std::string> args;
    Files files;
    std::string out;
    std::string err;
    int status;
  };
  const Case cases[] = {
      {{}, kBoth, " is invalid.\n\n", "", 0},
      {{"ztsettings", "-P", "K", "-copy", "2"},
       kBoth,
       "ztsettings is invalid.\n\n",
       "",
       0},
      {{"ztsettings", "-P"}, kBoth, "ztsettings is invalid.\n\n", "", 0},
      {{"zt350"}, kNoFunc, kBriefUsage, "", 0},
      {{"zt350", "-P"}, kBoth, "", "Error: invalid option !!\n", 2},
      {{"zt350", "-p", "KV350E"},
       kBoth,
       "",
       "Error: -p KV350E :invalid option !!\n",
       2},
      {{"zt350", "-PP", "KV350E", "-copy", "2"},
       kBoth,
       "",
       "Error: -PP KV350E :invalid option !!\n",
       2},
      {{"zt350", "-rcfile", "/x"},
       kBoth,
       "",
       "Error: -rcfile /x :invalid option !!\n",
       2},
      {{"zt350", "-P", "K", "-media"},
       kBoth,
       "",
       "Error: invalid option !!\n",
       2},
      {{"zt350", "-P", "K", "-copy", "2", "-media"},
       kBoth,
       "",
       "Error: invalid option !!\n",
       2},
      // Both files are read before the dangling option is judged.
      {{"zt350", "-P", "K", "-media"},
       kNoRc,
       "",
       "Error: $Rkv350e/inf/ztkv350erc :cannot open file !!\n",
       1},
      {{"zt350", "-P", "K", "-copy", "2"},
       kNoFunc,
       "",
       "Error: $Rkv350e/inf/ztkv350efunc :cannot open file !!\n",
       1},
      {{"zt350", "-P", "K", "-rcfile", "$Rnone", "-copy", "2"},
       kBoth,
       "",
       "Error: $Rnone :cannot open file !!\n",
       1},
      {{"zt350", "-P", "K", "-copy", "2", "-cutend", "on"},
       kBoth,
       "",
       "Error: -cutend on :invalid option !!\n",
       2},
      {{"zt350", "-P", "K", "-reso", "x", "-copy", "0"},
       kBoth,
       "",
       "Error: -reso x :invalid option !!\n",
       2},
      // "170" and "260": the settings tool tries "260" first.
      {{"/kv170/zt260", "-P", "K"},
       kBoth,
       "",
       "Error: $Rkv260gs/inf/ztkv260gsfunc :cannot open file !!\n",
       1},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args;
    // Arguments can hold "$R" as well as the expected texts, as the -rcfile case does, and the
    // root's path is known only at run time.
    for (const std::string& arg : c.args) args.push_back(Rooted(arg));
    SCOPED_TRACE(::testing::PrintToString(args));
    if (c.files != kNoFunc) root_.Write(kFunc, kExampleFuncFile);
    if (c.files != kNoRc) root_.Write(kRc, kOldRc);
    Outcome outcome = Run(args);
    EXPECT_EQ(outcome.out, c.out);
    EXPECT_EQ(outcome.err, Rooted(c.err));
    EXPECT_EQ(outcome.status, c.status);
    // With kNoRc there is no old text to compare with.
    if (c.files != kNoRc) {
      EXPECT_EQ(root_.Read(kRc), kOldRc);
    }
    EXPECT_FALSE(HasLeftovers());
    // Both files go before the next case, or a kNoFunc or kNoRc case would find the file of the
    // case before it. Where a file was left out, remove just fails, and its result is not looked
    // at.
    std::remove((root_ / kFunc).c_str());
    std::remove((root_ / kRc).c_str());
  }
}

TEST_F(SettingsToolTest, ABadRcFileEndsTheRunBeforeTheUsage) {
  root_.Write(kFunc, kExampleFuncFile);
  // The setting stands before the section header, which is what the run refuses. Without option
  // pairs it would otherwise have printed the usage, so the empty output shows that the rc file
  // was judged first.
  root_.Write(kRc, "Copies=2\n[KV350E]\n");
  Outcome outcome = Run({"zt350", "-P", "K"});
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, "Error: invalid printer name at rc-file !!\n");
  EXPECT_EQ(outcome.status, 5);
}

TEST_F(SettingsToolTest, AppliesThePairsAndWritesTheRcFileBack) {
  root_.Write(kFunc, kExampleFuncFile);
  root_.Write(kRc, kOldRc);
  // The printer name "Other" differs from the section in the rc file on purpose: the file written
  // back keeps the section [KV350E].
  Outcome outcome = Run({"zt350", "-P", "Other", "-media", "New Label Format",
                         "-cutend", "ON", "-brit", "-2"});
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.status, 0);
  // Copies keeps its old value 3 because no pair names it. The media size is stored as the
  // identifier that the function file's [CustomTape] section gives for "New Label Format", not as
  // that name. The comment line of kOldRc is not carried over.
  EXPECT_EQ(root_.Read(kRc),
            RcText("KV350E", {{"Copies", "3"},
                              {"CutAtEnd", "ON"},
                              {"Brightness", "-2"},
                              {"MediaSize", "ZtL101D046A1B2C"}}));
  EXPECT_FALSE(HasLeftovers());
}

// Whatever a run does with the files, once it holds the model's lock it
// removes the temporary files that a killed run left, even those of the
// label format tool's files.
TEST_F(SettingsToolTest, ARunRemovesTheTemporariesOfKilledRuns) {
  // One run that only prints the usage, one that writes the rc file, and one that is refused,
  // since 0 lies outside the 1~999 that the function file allows for Copies.
  const std::vector<std::string> cases[] = {
      {"zt350", "-P", "K"},
      {"zt350", "-P", "K", "-copy", "5"},
      {"zt350", "-P", "K", "-copy", "0"},
  };
  for (const std::vector<std::string>& args : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    root_.Write(kFunc, kExampleFuncFile);
    root_.Write(kRc, kOldRc);
    // The empty root makes the paths relative, as root_.Write takes them.
    for (const std::string& temp : ModelTempPaths(FilesOf("", "kv350e")))
      root_.Write(temp, "half written");
    Run(args);
    EXPECT_FALSE(HasLeftovers());
  }
}

TEST_F(SettingsToolTest, AFailureAtAnyFileCallLosesNothing) {
  // Copies goes from 3 to 5, so the old and the new rc file differ and each outcome can be told
  // from the other.
  const std::vector<std::string> args = {"zt350", "-P", "K", "-copy", "5"};
  const std::string changed = RcText("KV350E", {{"Copies", "5"}});
  testing::FailEachCall(EIO, false, [&](FaultyFileOps& ops, int) {
    // An earlier pass may have written the new rc file, so each pass starts from the old texts
    // again.
    root_.Write(kFunc, kExampleFuncFile);
    root_.Write(kRc, kOldRc);
    Outcome outcome = Run(args, ops);
    EXPECT_FALSE(HasLeftovers());
    EXPECT_EQ(outcome.out, "");
    // A run may still succeed under an injected error, but then the change must be complete and
    // nothing may be reported.
    if (outcome.status == 0) {
      EXPECT_EQ(outcome.err, "");
      EXPECT_EQ(root_.Read(kRc), changed);
      return;
    }
    // One report line, and the rc file as it was.
    EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1)
        << outcome.err;
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix.
    EXPECT_EQ(outcome.err.rfind("Error: ", 0), 0u) << outcome.err;
    EXPECT_EQ(root_.Read(kRc), kOldRc) << ops.failed();
  });
}

// The model's own rc file is known by its device and inode, however its
// path is spelt: it gets mode 0666, as the print filter needs; another file
// keeps its mode.
TEST_F(SettingsToolTest, TheModelsRcFileGets0666UnderAnySpelling) {
  struct Case {
    std::string rc_file;    // "$R" for the install root
    const char* run_in;     // below the root; nullptr: where the test runs
    const char* written;    // the file that the run replaces
    mode_t mode;
  };
  const Case cases[] = {
      {"$Rkv350e/inf/ztkv350erc", nullptr, kRc, 0666},
      {"$Rkv350e//inf/ztkv350erc", nullptr, kRc, 0666},
      {"$Rkv350e/inf/../inf/ztkv350erc", nullptr, kRc, 0666},
      {"$Rkv350e/./inf//./ztkv350erc", nullptr, kRc, 0666},
      {"./ztkv350erc", "kv350e/inf", kRc, 0666},
      {"ztkv350erc", "kv350e/inf", kRc, 0666},
      {"../inf/ztkv350erc", "kv350e/inf", kRc, 0666},
      {"$Rlinks/to_rc", nullptr, kRc, 0666},
      {"$Rother/rc", nullptr, "other/rc", 0600},
  };
  const std::string changed = RcText("KV350E", {{"Copies", "5"}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rc_file);
    TempRoot root;
    root.Write(kFunc, kExampleFuncFile);
    root.Write(kRc, kOldRc, 0600);
    root.Write("other/rc", kOldRc, 0600);
    std::filesystem::create_directories(root / "links");
    ASSERT_EQ(::symlink((root / kRc).c_str(), (root / "links/to_rc").c_str()),
              0);
    std::string path = c.rc_file;
    if (path.starts_with("$R")) path.replace(0, 2, root.path());
    std::string here = std::filesystem::current_path();
    if (c.run_in != nullptr) std::filesystem::current_path(root / c.run_in);
    FileOps ops;
    std::ostringstream out, err;
    int status = RunSettingsTool({"zt350", "-P", "K", "-copy", "5", "-rcfile",
                                  path},
                                 root.path(), ops, out, err);
    std::filesystem::current_path(here);
    EXPECT_EQ(err.str(), "");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(root.Read(c.written), changed);
    EXPECT_EQ(root.Mode(c.written), c.mode);
  }
}

// A user pauses root's run just before it opens her rc file, which the
// walk found to be a plain file in her folder, and swaps it for a link to
// a root-only rc file: the run refuses the file as one that cannot be
// opened, reads nothing of the root-only file and writes nothing into her
// folder. The settings tool and ztstate's reading share this open.
TEST_F(SettingsToolTest, ALinkSwappedInAfterTheWalkIsRefused) {
  testing::SecondUser other;
  if (!other.created()) GTEST_SKIP() << other.why_not();
  root_.Write(kFunc, kExampleFuncFile);
  root_.Write(kRc, kOldRc);
  root_.Write("secret/rc", "[Secret]\nCopies=9\n", 0600);
  ASSERT_EQ(::chmod(root_.path().c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((root_ / "hers").c_str(), 0755), 0);
  root_.Write("hers/rc", "[Hers]\nCopies=2\n", 0644);
  ASSERT_EQ(::chown((root_ / "hers").c_str(), other.uid(), other.gid()), 0);
  ASSERT_EQ(::chown((root_ / "hers/rc").c_str(), other.uid(), other.gid()),
            0);
  const std::string hers = root_ / "hers/rc";
  const std::string secret = root_ / "secret/rc";
  bool swapped = false;
  testing::PauseBeforeOpen ops("rc", [&] {
    other.Run([&] {
      if (::unlink(hers.c_str()) != 0 ||
          ::symlink(secret.c_str(), hers.c_str()) != 0)
        ::_exit(1);
    });
    swapped = true;
  });
  Outcome outcome =
      Run({"zt350", "-P", "K", "-copy", "5", "-rcfile", hers}, ops);
  EXPECT_TRUE(swapped);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, "Error: " + hers + " :cannot open file !!\n");
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(root_.Read("secret/rc"), "[Secret]\nCopies=9\n");
  EXPECT_EQ(root_.List("hers"), std::vector<std::string>{"rc"});
  struct stat status;
  ASSERT_EQ(::lstat(hers.c_str(), &status), 0);
  EXPECT_TRUE(S_ISLNK(status.st_mode));
}

}  // namespace
}  // namespace zt
