// SPDX-License-Identifier: Apache-2.0
#include "state/state.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>

#include "testing/faulty_file_ops.h"
#include "testing/second_user.h"
#include "testing/temp_root.h"

namespace zt {
namespace {

using testing::TempRoot;

struct StateRun {
  int status;
  std::string out;
  std::string err;
};

StateRun RunState(const TempRoot& root, std::vector<std::string> args,
                  FileOps& ops = RealFileOps()) {
  args.insert(args.begin(), "ztstate");
  std::ostringstream err;
  int out = memfd_create("ztstate output", MFD_CLOEXEC);
  EXPECT_GE(out, 0);
  int status = RunStateTool(args, root.path(), ops, out, err);
  std::string text;
  char block[65536];
  EXPECT_EQ(lseek(out, 0, SEEK_SET), 0);
  for (ssize_t got; (got = read(out, block, sizeof block)) > 0;)
    text.append(block, static_cast<std::size_t>(got));
  close(out);
  return {status, text, err.str()};
}

constexpr char kFunc[] =
    "[SelectionItem]\n"
    "Copies={\"1~999\"}\n"
    "Brightness={\"-2~2\"}\n"
    "CutAtEnd={ON}\n"
    "MediaSize={62x29,62x100,29X1}\n"
    "[CustomTape]\n"
    "ZtL051D046A1B2C/Shelf\n"
    "ZtL0562030B0001/62x29\n"   // named like a listed size
    "ZtL04FF0010 a1B/Tabs\n";    // an identifier with a blank

// Every setting with an option, in table order, the custom formats in the
// function file's order, and the media size a custom format.
TEST(StateTest, SettingsAndFormatsAsTheSettingsToolHoldsThem) {
  TempRoot root;
  root.Write(testing::kFunc, kFunc);
  root.Write(testing::kRc,
             "[ Front Desk ]\nCopies=5000\nBrightness=-1\nCutAtEnd=MAYBE\n"
             "Halftone=DITHER\nMediaSize=ZtL051D046A1B2C\n");
  StateRun run = RunState(root, {"kv350e", "KV350E"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::string none = R"("allowed":[])";
  EXPECT_EQ(
      run.out,
      R"({"model":"kv350e","printer":"KV350E",)"
      R"("rc_file":")" + root.path() + testing::kRc + R"(","section":"FrontDesk",)"
      R"("settings":{)"
      R"("copy":{"option":"-copy","key":"Copies","kind":"range","value":5000,"min":1,"max":999},)"
      R"("cutlabel":{"option":"-cutlabel","key":"CutLabel","kind":"range","value":0,"min":0,"max":0},)"
      R"("cutend":{"option":"-cutend","key":"CutAtEnd","kind":"list","value":"OFF","allowed":["ON"]},)"
      R"("trimtape":{"option":"-trimtape","key":"Trimtape","kind":"list","value":"OFF",)" + none + "},"
      R"("compress":{"option":"-compress","key":"Compress","kind":"list","value":"OFF",)" + none + "},"
      R"("brit":{"option":"-brit","key":"Brightness","kind":"range","value":-1,"min":-2,"max":2},)"
      R"("cont":{"option":"-cont","key":"Contrast","kind":"range","value":0,"min":0,"max":0},)"
      R"("half":{"option":"-half","key":"Halftone","kind":"list","value":"DITHER",)" + none + "},"
      R"("mirro":{"option":"-mirro","key":"MirrorPrinting","kind":"list","value":"OFF",)" + none + "},"
      R"("quality":{"option":"-quality","key":"Quality","kind":"list","value":"SPEED",)" + none + "},"
      R"("reso":{"option":"-reso","key":"Resolution","kind":"list","value":"300",)" + none + "},"
      R"("feed":{"option":"-feed","key":"Feed","kind":"range","value":0,"min":0,"max":0},)"
      R"("media":{"option":"-media","key":"MediaSize","kind":"list","value":"Shelf",)"
      R"("allowed":["62x29","62x100","29X1"],"custom_id":"ZtL051D046A1B2C"},)"
      R"("collate":{"option":"-collate","key":"Collate","kind":"list","value":"OFF",)" + none + "}},"
      R"("formats":[)"
      R"({"name":"Shelf","id":"ZtL051D046A1B2C","width":29,"height":70,"selectable":true},)"
      R"({"name":"62x29","id":"ZtL0562030B0001","width":98,"height":48,"selectable":false},)"
      R"({"name":"Tabs","id":"ZtL04FF0010 a1B","width":255,"height":1,"selectable":false}]})"
      "\n");
}

// The media size value is the text that "-media" takes to keep it, or null
// when none does.
TEST(StateTest, MediaSizeValueIsWhatTheOptionTakesToKeepIt) {
  const struct {
    const char* media;
    const char* value;
    const char* custom_id;
  } cases[] = {
      {"62x100", R"("62x100")", "null"},
      {"", R"("17x54")", "null"},  // no MediaSize line: the first size
      // Not listed and no format's identifier: the fallback.
      {"MediaSize=ZtL0000000000000\n", R"("62x29")", "null"},
      {"MediaSize=62X29\n", R"("62x29")", "null"},
      {"MediaSize=ZtL0562030B0001\n", "null", R"("ZtL0562030B0001")"},
  };
  for (const auto& c : cases) {
    TempRoot root;
    root.Write(testing::kFunc, kFunc);
    std::string media = c.media;
    if (media == "62x100") media = "MediaSize=62x100\n";
    root.Write(testing::kRc, "[X]\n" + media);
    StateRun run = RunState(root, {"kv350e", "X"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::string expected = std::string(R"("media":{"option":"-media",)") +
                           R"("key":"MediaSize","kind":"list","value":)" +
                           c.value +
                           R"(,"allowed":["62x29","62x100","29X1"],)" +
                           R"("custom_id":)" + c.custom_id + "}";
    EXPECT_NE(run.out.find(expected), std::string::npos)
        << c.media << "\n" << run.out;
  }
}

TEST(StateTest, TextsThatAreNotUtf8ComeWithTheirBytes) {
  TempRoot root;
  root.Write(testing::kFunc,
             "[CustomTape]\nZtL061D046A1B2C/caf\xE9\x01\n"
             "ZtL041D046A1B2D/\"\\\xC3\xA9\n");
  root.Write(testing::kRc, "[pr\xFFnter]\nMediaSize=ZtL061D046A1B2C\n");
  StateRun run = RunState(root, {"kv350e", "\xC3\xA9t\xC3\xA9"});
  ASSERT_EQ(run.status, 0) << run.err;
  for (const std::string part : {
           R"("printer":")" "\xC3\xA9t\xC3\xA9" R"(","rc_file")",
           R"("section":"pr)" "\xEF\xBF\xBD" R"(nter","section_base64":"cHL/bnRlcg==")",
           R"("value":"caf)" "\xEF\xBF\xBD" R"(\u0001","value_base64":"Y2Fm6QE=")",
           R"({"name":"caf)" "\xEF\xBF\xBD" R"(\u0001","name_base64":"Y2Fm6QE=",)"
           R"("id":"ZtL061D046A1B2C","width":29)",
           R"({"name":"\"\\)" "\xC3\xA9" R"(","id":"ZtL041D046A1B2D")",
       })
    EXPECT_NE(run.out.find(part), std::string::npos) << part << "\n" << run.out;
}

// Failures end with the settings tool's report and status; nothing is
// written to standard output.
TEST(StateTest, FailuresAsTheSettingsToolReportsThem) {
  const std::string rc_path = "elsewhere/rc";
  const struct {
    std::vector<std::string> args;
    std::optional<std::string> func, rc;
    int status;
    std::string err;  // "<root>" stands for the install root
  } cases[] = {
      {{"kv350e", "X"}, std::nullopt, "[X]\n", 1,
       "Error: <root>kv350e/inf/ztkv350efunc :cannot open file !!\n"},
      {{"kv350e", "X"}, "", std::nullopt, 1,
       "Error: <root>kv350e/inf/ztkv350erc :cannot open file !!\n"},
      {{"kv350e", "X", "<root>" + rc_path}, "", "[X]\n", 1,
       "Error: <root>elsewhere/rc :cannot open file !!\n"},
      {{"kv350e", "X"}, "", "Copies=1\n[X]\n", 5,
       "Error: invalid printer name at rc-file !!\n"},
      {{"kv350e", "X"}, "", "[X]\n[Y]\n", 5,
       "Error: invalid printer name at rc-file !!\n"},
      {{"kv350e", "X"}, "", "[0123456789abcdef0123456789abcdef]\n", 5,
       "Error: invalid printer name at rc-file !!\n"},
      {{"KV350E", "X"}, "", "[X]\n", 8,
       "Error: KV350E: this model is not supported !!\n"},
      {{"350", "X"}, "", "[X]\n", 8,
       "Error: 350: this model is not supported !!\n"},
      {{"kv350e"}, "", "[X]\n", 2,
       "Usage: ztstate <model> <printer> [<rc file>]\n"},
      {{"kv350e", "X", "rc", "more"}, "", "[X]\n", 2,
       "Usage: ztstate <model> <printer> [<rc file>]\n"},
  };
  for (const auto& c : cases) {
    TempRoot root;
    if (c.func) root.Write(testing::kFunc, *c.func);
    if (c.rc) root.Write(testing::kRc, *c.rc);
    std::vector<std::string> args;
    for (std::string arg : c.args) {
      if (arg.starts_with("<root>")) arg = root.path() + arg.substr(6);
      args.push_back(arg);
    }
    StateRun run = RunState(root, args);
    std::string err = c.err;
    if (std::size_t at = err.find("<root>"); at != std::string::npos)
      err.replace(at, 6, root.path());
    EXPECT_EQ(run.status, c.status) << c.err;
    EXPECT_EQ(run.err, err);
    EXPECT_EQ(run.out, "");
  }
}

TEST(StateTest, AnRcFileGivenIsReadInsteadOfTheModels) {
  TempRoot root;
  root.Write(testing::kFunc, "");
  root.Write(testing::kRc, "[Model]\nCopies=2\n");
  root.Write("other/rc", "[Other]\nCopies=7\n");
  StateRun run = RunState(root, {"kv350e", "X", root / "other/rc"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find(R"("section":"Other")"), std::string::npos);
  EXPECT_NE(run.out.find(R"("kind":"range","value":7,)"), std::string::npos);
}

// A link in a folder that anyone may write is not followed: its target could
// be any file, one the caller may not read included.
TEST(StateTest, AnRcFileThroughALinkOthersControlIsRefused) {
  TempRoot root;
  root.Write(testing::kFunc, "");
  root.Write("private/rc", "[Secret]\nCopies=7\n");
  ASSERT_EQ(::mkdir((root / "shared").c_str(), 0700), 0);
  ASSERT_EQ(::chmod((root / "shared").c_str(), 01777), 0);
  ASSERT_EQ(::symlink((root / "private/rc").c_str(),
                      (root / "shared/rc").c_str()),
            0);
  StateRun run = RunState(root, {"kv350e", "X", root / "shared/rc"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "Error: " + (root / "shared/rc") + " :cannot open file !!\n");
  EXPECT_EQ(run.out, "");
}

// A user who pauses ztstate just before it opens her rc file, which the walk
// found to be a plain file in her folder, and swaps it for a link to a
// root-only rc file gets a refusal, not the root-only file's settings.
TEST(StateTest, AnRcFileLinkSwappedInAfterTheWalkIsRefused) {
  testing::SecondUser other;
  if (!other.created()) GTEST_SKIP() << other.why_not();
  TempRoot root;
  root.Write(testing::kFunc, "");
  root.Write(testing::kRc, "[Model]\n");
  root.Write("secret/rc", "[Secret]\nCopies=7\n", 0600);
  ASSERT_EQ(::chmod(root.path().c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((root / "hers").c_str(), 0755), 0);
  root.Write("hers/rc", "[Hers]\n", 0644);
  ASSERT_EQ(::chown((root / "hers").c_str(), other.uid(), other.gid()), 0);
  const std::string hers = root / "hers/rc";
  const std::string secret = root / "secret/rc";
  testing::PauseBeforeOpen ops("rc", [&] {
    other.Run([&] {
      if (::unlink(hers.c_str()) != 0 ||
          ::symlink(secret.c_str(), hers.c_str()) != 0)
        ::_exit(1);
    });
  });
  StateRun run = RunState(root, {"kv350e", "X", hers}, ops);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Error: " + hers + " :cannot open file !!\n");
  EXPECT_EQ(run.out, "");
}

}  // namespace
}  // namespace zt
