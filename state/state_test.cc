// SPDX-License-Identifier: Apache-2.0
#include "state/state.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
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

// Runs the tool in this process. Since it writes its object to a descriptor and not to a stream,
// the output goes to an in-memory file, which needs no reader during the run; a pipe would block
// once it is full.
StateRun RunState(const TempRoot& root, std::vector<std::string> args,
                  FileOps& ops = RealFileOps()) {
  args.insert(args.begin(), "ztstate");
  std::ostringstream err;
  int out = memfd_create("ztstate output", MFD_CLOEXEC);
  EXPECT_GE(out, 0);
  int status = RunStateTool(args, root.path(), ops, out, err);
  std::string text;
  char block[65536];
  // Reads begin at the descriptor's offset, which writing moves forward, so it goes back to the
  // start first.
  EXPECT_EQ(lseek(out, 0, SEEK_SET), 0);
  for (ssize_t got; (got = read(out, block, sizeof block)) > 0;)
    text.append(block, static_cast<std::size_t>(got));
  close(out);
  return {status, text, err.str()};
}

// The content of the function file; testing::kFunc, used beside it, is the file's path below the
// root. Settings without a line here, such as Quality, end up with no allowed value or with bounds
// 0 to 0. The second format is 98 by 48 by its identifier, although its name says 62x29.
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

// Written out a second time because the tool's own text is local to state.cc; a change there has
// to be made here as well.
constexpr char kUsage[] =
    "Usage: ztstate <model> <printer> [<rc file>] [-- <check>...]\n"
    "  check: value <option> <value> | format <name> <width> <height>\n";

// Every setting with an option, in table order, the custom formats in the
// function file's order, and the media size a custom format.
TEST(StateTest, SettingsAndFormatsAsTheSettingsToolHoldsThem) {
  TempRoot root;
  root.Write(testing::kFunc, kFunc);
  // Each line tries one rule of the reading: the blanks in the section name go (FrontDesk), 5000
  // stays although the maximum is 999, MAYBE ends as OFF, DITHER stays although nothing is allowed
  // for Halftone, and the identifier shows up as the name Shelf.
  root.Write(testing::kRc,
             "[ Front Desk ]\nCopies=5000\nBrightness=-1\nCutAtEnd=MAYBE\n"
             "Halftone=DITHER\nMediaSize=ZtL051D046A1B2C\n");
  StateRun run = RunState(root, {"kv350e", "KV350E"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::string none = R"("allowed":[])";
  // The whole object is compared, so a new member or another order fails here. Feed, with bounds 0
  // to 0, is missing from settings_without_values because 0 is still allowed, and cutend because
  // ON is. Shelf is the only selectable format: the name 62x29 is taken by a listed size, and the
  // third identifier has a blank.
  EXPECT_EQ(
      run.out,
      R"({"model":"kv350e","printer":"KV350E",)"
      R"("rc_file":")" + root.path() + testing::kRc + R"(","rc_file_is_default":true,)"
      R"("function_file":")" + root.path() + testing::kFunc + R"(","section":"FrontDesk",)"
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
      R"("settings_without_values":["trimtape","compress","half","mirro","quality","reso","collate"],)"
      R"("formats":[)"
      R"({"name":"Shelf","id":"ZtL051D046A1B2C","width":29,"height":70,"selectable":true},)"
      R"({"name":"62x29","id":"ZtL0562030B0001","width":98,"height":48,"selectable":false},)"
      R"({"name":"Tabs","id":"ZtL04FF0010 a1B","width":255,"height":1,"selectable":false}],)"
      R"("custom_formats_place":true,"pending":null,"checks":[]})"
      "\n");
}

// The media size value is the text that "-media" takes to keep it, or null
// when none does.
TEST(StateTest, MediaSizeValueIsWhatTheOptionTakesToKeepIt) {
  // The media text follows the section line in the rc file, except in the first case, which is a
  // bare size that the loop expands. In the last case the format exists but its name belongs to a
  // listed size, so the value is null and only custom_id tells the choice.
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
    // The text runs from the member's key to its closing brace, so allowed and custom_id are
    // pinned together with the value. The allowed list is the same in each case, even when the
    // value, 17x54, is not in it.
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
  // The first name holds a lone byte 0xE9, which is not UTF-8, and a control character; the second
  // holds a quote, a backslash and a valid two-byte character.
  root.Write(testing::kFunc,
             "[CustomTape]\nZtL061D046A1B2C/caf\xE9\x01\n"
             "ZtL041D046A1B2D/\"\\\xC3\xA9\n");
  root.Write(testing::kRc, "[pr\xFFnter]\nMediaSize=ZtL061D046A1B2C\n");
  StateRun run = RunState(root, {"kv350e", "\xC3\xA9t\xC3\xA9"});
  ASSERT_EQ(run.status, 0) << run.err;
  // A bad byte is replaced by U+FFFD (EF BF BD), while the base64 member keeps the original bytes:
  // Y2Fm6QE= is 63 61 66 E9 01. The parts for the printer and the second name run on into the next
  // key, which shows that valid text gets no base64 member.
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
  // Without a value for func or rc that file is not created, while an empty func is a file without
  // lines. The usage cases have both files in place, so their status 2 comes from the command
  // line.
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
       kUsage},
      {{"kv350e", "X", "rc", "more"}, "", "[X]\n", 2, kUsage},
      {{"kv350e", "X", "--", "value", "-copy"}, "", "[X]\n", 2, kUsage},
      {{"kv350e", "X", "--", "format", "A", "1"}, "", "[X]\n", 2, kUsage},
      {{"kv350e", "X", "--", "other", "A", "1"}, "", "[X]\n", 2, kUsage},
  };
  for (const auto& c : cases) {
    TempRoot root;
    if (c.func) root.Write(testing::kFunc, *c.func);
    if (c.rc) root.Write(testing::kRc, *c.rc);
    std::vector<std::string> args;
    // A copy, because the placeholder is replaced in it; substr(6) drops the six characters of
    // <root>. The real path is known only once the case has its own root.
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
  // Both files are valid and differ in section and copies, so reading the wrong one would show
  // Model and 2.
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
  // The target is a valid rc file that this process wrote, so a run that followed the link would
  // succeed and show Secret. The refusal has to come from the link.
  root.Write("private/rc", "[Secret]\nCopies=7\n");
  ASSERT_EQ(::mkdir((root / "shared").c_str(), 0700), 0);
  // The umask can take bits from mkdir's mode, so chmod sets them: writable by everyone, with the
  // sticky bit, like /tmp.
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

// The part of `json` from the member `key` on, up to the end of the object.
std::string Member(const std::string& json, const std::string& key) {
  // With its quotes and colon the search matches a key and not a plain value. An empty result
  // means that the member is absent, which then fails the caller's comparison.
  std::size_t at = json.find("\"" + key + "\":");
  return at == std::string::npos ? "" : json.substr(at);
}

// Each check answered as the tool that it asks about answers it.
TEST(StateTest, ChecksAreAnsweredByTheToolsOwnCode) {
  TempRoot root;
  root.Write(testing::kFunc, kFunc);
  root.Write(testing::kRc, "[X]\nCopies=1\n");
  // Five value pairs, then four formats. After the valid Box, each format oversteps one limit: a
  // name of 33 bytes against 32, a width of 256 against 255, and a width of 0 against 1.
  StateRun run = RunState(
      root, {"kv350e", "X", "--", "value", "-copy", "5000", "value", "-copy",
             "7", "value", "-media", "Shelf", "value", "-media", "No Such",
             "value", "-cutend", "OFF", "format", "Box", "62", "100",
             "format", std::string(33, 'x'), "29", "70", "format", "Wide",
             "256", "10", "format", "Zero", "0", "10"});
  ASSERT_EQ(run.status, 0) << run.err;
  // 5000 is outside the 1~999 of kFunc, Shelf passes as the name of a custom format, and OFF is
  // refused because kFunc allows only ON. Refused pairs carry the settings tool's codes 12, 2 and
  // 11, while refused formats keep status 0.
  EXPECT_EQ(
      Member(run.out, "checks"),
      R"("checks":[)"
      R"({"check":"value","option":"-copy","value":"5000","accepted":false,"status":12,)"
      R"("message":"Error: -copy 5000 :out of setting range !!"},)"
      R"({"check":"value","option":"-copy","value":"7","accepted":true,"status":0,"message":""},)"
      R"({"check":"value","option":"-media","value":"Shelf","accepted":true,"status":0,"message":""},)"
      R"({"check":"value","option":"-media","value":"No Such","accepted":false,"status":2,)"
      R"("message":"Error: -media No Such :invalid option !!"},)"
      R"({"check":"value","option":"-cutend","value":"OFF","accepted":false,"status":11,)"
      R"("message":"Error: -cutend OFF :prohibited item is selected !!"},)"
      R"({"check":"format","name":"Box","width":"62","height":"100","accepted":true,"status":0,"message":""},)"
      R"({"check":"format","name":")" + std::string(33, 'x') +
          R"(","width":"29","height":"70","accepted":false,"status":0,)"
      R"("message":"the label format tool takes a name of 1 to 32 bytes without a newline or \"[CustomTape]\""},)"
      R"({"check":"format","name":"Wide","width":"256","height":"10","accepted":false,"status":0,)"
      R"("message":"the label format tool takes a width of 1 to 255 mm and a height of 1 mm or more whose printer dots fit a signed 32-bit number"},)"
      R"({"check":"format","name":"Zero","width":"0","height":"10","accepted":false,"status":0,)"
      R"("message":"the label format tool takes a width of 1 to 255 mm and a height of 1 mm or more whose printer dots fit a signed 32-bit number"}]})"
      "\n");
}

// A place for custom formats is a line that holds "[CustomTape]" before any
// NUL byte, as the label format tool inserts after it.
TEST(StateTest, APlaceForCustomFormatsIsALineWithTheMarker) {
  // The two cases with a NUL byte give their length, 15, because a string made from the bare
  // literal would stop at the NUL. The NUL hides only the rest of its own line: a marker on the
  // next line counts, even without a newline after it.
  const struct {
    std::string func;
    bool place;
  } cases[] = {
      {"[SelectionItem]\n[CustomTape]\n", true},
      {"[SelectionItem]\n# [CustomTape] here\n", true},
      {"[SelectionItem]\nCopies={\"1~9\"}\n[CustomTa", false},
      {std::string("x\0[CustomTape]\n", 15), false},
      {std::string("x\0\n[CustomTape]", 15), true},
      {"", false},
  };
  for (const auto& c : cases) {
    TempRoot root;
    root.Write(testing::kFunc, c.func);
    root.Write(testing::kRc, "[X]\n");
    StateRun run = RunState(root, {"kv350e", "X"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find(std::string(R"("custom_formats_place":)") +
                           (c.place ? "true" : "false")),
              std::string::npos)
        << c.func;
  }
}

// The change record as the label format tool judges it before a replay.
TEST(StateTest, AChangeRecordIsReportedAsTheLabelToolJudgesIt) {
  // Each field is its length, a colon and its bytes, so 15 goes with the 15 characters of the
  // identifier, and 0: is an empty field.
  const std::string record =
      "ztpapertoollpr pending change\nadd\n6:kv350e\n1:X\n5:Shelf\n"
      "15:ZtL051D046A1B2C\n0:\n0:\n";
  // Shelf is in kFunc, but under another identifier, so this record can be read and still not be
  // replayed.
  const std::string other_id =
      "ztpapertoollpr pending change\ndelete\n6:kv350e\n1:X\n5:Shelf\n"
      "15:ZtL051D046AFFFF\n0:\n0:\n";
  // The mode matters as much as the content: the third case holds the same record as the first,
  // but 0622 lets others write it, so none of its fields are reported.
  const struct {
    std::string content;
    mode_t mode;
    std::string pending;
  } cases[] = {
      {record, 0600,
       R"({"present":true,"file":"<root>","readable":true,"action":"add",)"
       R"("printer":"X","name":"Shelf","id":"ZtL051D046A1B2C","files_id":null,)"
       R"("replayable":true,"reason":null})"},
      {other_id, 0600,
       R"({"present":true,"file":"<root>","readable":true,"action":"delete",)"
       R"("printer":"X","name":"Shelf","id":"ZtL051D046AFFFF","files_id":null,)"
       R"("replayable":false,"reason":"an identifier that the function file does not hold for its name"})"},
      {record, 0622,
       R"({"present":true,"file":"<root>","readable":true,"action":null,)"
       R"("printer":null,"name":null,"id":null,"files_id":null,)"
       R"("replayable":false,"reason":"writable by group or others"})"},
      {"junk", 0600,
       R"({"present":true,"file":"<root>","readable":true,"action":null,)"
       R"("printer":null,"name":null,"id":null,"files_id":null,)"
       R"("replayable":false,"reason":"damaged"})"},
  };
  for (const auto& c : cases) {
    TempRoot root;
    root.Write(testing::kFunc, kFunc);
    root.Write(testing::kRc, "[X]\n");
    std::string path = root / "kv350e/inf/ztpapertoollpr.pending";
    root.Write("kv350e/inf/ztpapertoollpr.pending", c.content);
    ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
    StateRun run = RunState(root, {"kv350e", "X"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::string pending = c.pending;
    pending.replace(pending.find("<root>"), 6, path);
    EXPECT_NE(run.out.find(R"("pending":)" + pending + ","), std::string::npos)
        << run.out;
  }
}

// A user who cannot read root's record learns that it is there.
TEST(StateTest, ARecordThatTheUserCannotReadIsReportedPresent) {
  testing::SecondUser other;
  if (!other.created()) GTEST_SKIP() << other.why_not();
  TempRoot root;
  root.Write(testing::kFunc, kFunc, 0644);
  root.Write(testing::kRc, "[X]\n", 0644);
  const std::string record = "kv350e/inf/ztpapertoollpr.pending";
  root.Write(record, "ztpapertoollpr pending change\n", 0600);
  // The second user needs search permission on each folder down to the record; otherwise the run
  // would already fail on the function file. The empty name is the root itself.
  for (const std::string& folder : {std::string(), std::string("kv350e"),
                                    std::string("kv350e/inf")})
    ASSERT_EQ(::chmod((root / folder).c_str(), 0755), 0);
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  // Giving up the user id cannot be undone, so the run takes place in a child. Expectations that
  // fail there do not reach the parent, so the text comes back through a pipe and the status as
  // the exit code.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(out[0]);
    // The group goes first, because after setuid the process no longer has the right to change it.
    // 99 and 98 keep a failed setup apart from the tool's own exit codes.
    if (::setgid(other.gid()) != 0 || ::setuid(other.uid()) != 0) ::_exit(99);
    StateRun run = RunState(root, {"kv350e", "X"});
    std::string text = run.out + run.err;
    if (::write(out[1], text.data(), text.size()) !=
        static_cast<ssize_t>(text.size()))
      ::_exit(98);
    ::_exit(run.status);
  }
  ::close(out[1]);
  std::string text;
  char buffer[4096];
  // Reads before waiting, since a child with more output than the pipe holds would block in write
  // and never exit. The loop meets the end of the file only because the parent has closed its own
  // write end.
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(n));
  ::close(out[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << text;
  EXPECT_NE(text.find(R"("pending":{"present":true,"file":")" + (root / record) +
                      R"(","readable":false,"action":null,"printer":null,)"
                      R"("name":null,"id":null,"files_id":null,)"
                      R"("replayable":false,"reason":"Permission denied"})"),
            std::string::npos)
      << text;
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
  // Written by the process that runs the tool, so the mode does not keep that process out; the
  // refusal has to come from the swapped link.
  root.Write("secret/rc", "[Secret]\nCopies=7\n", 0600);
  ASSERT_EQ(::chmod(root.path().c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((root / "hers").c_str(), 0755), 0);
  root.Write("hers/rc", "[Hers]\n", 0644);
  // The folder has to belong to the second user, who could not otherwise remove the file and put a
  // link in its place.
  ASSERT_EQ(::chown((root / "hers").c_str(), other.uid(), other.gid()), 0);
  const std::string hers = root / "hers/rc";
  const std::string secret = root / "secret/rc";
  // The callback uses hers and secret by reference, so both must outlive ops. It makes the swap as
  // the second user, after the path has been checked and before the file is opened.
  testing::PauseBeforeOpen ops("rc", [&] {
    other.Run([&] {
      // unlink comes first because symlink does not replace an existing name.
      if (::unlink(hers.c_str()) != 0 ||
          ::symlink(secret.c_str(), hers.c_str()) != 0)
        ::_exit(1);
    });
  });
  StateRun run = RunState(root, {"kv350e", "X", hers}, ops);
  // The result is the same as for a file that cannot be opened, with nothing of the Secret section
  // in the output.
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Error: " + hers + " :cannot open file !!\n");
  EXPECT_EQ(run.out, "");
}

}  // namespace
}  // namespace zt
