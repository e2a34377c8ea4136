// SPDX-License-Identifier: Apache-2.0
// ztdiagnose against the tools themselves: for each way a command can end
// silently with 255, or with a message that names a file the administrator
// never heard of, the diagnosis says how the command would end, which the
// real program then does, byte for byte, and why.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/pending_change.h"
#include "testing/run_program.h"
#include "testing/settings_texts.h"
#include "testing/temp_root.h"

namespace zt {
namespace {

using testing::Identity;
using testing::kFunc;
using testing::kImaging;
using testing::kPaperInf;
using testing::kPendingChange;
using testing::kRc;
using testing::kTool;
using testing::RcText;
using testing::RunProgram;
using testing::RunProgramAs;
using testing::RunResult;
using testing::TempRoot;

constexpr char kRecordedName[] = "New Label Format";
constexpr char kRecordedId[] = "ZtL101D046A1B2C";
// A complete addition whose name is not among those that WriteModel records, so a run gets past
// the deletion step to the addition itself.
const std::vector<std::string> kAddShelf = {
    "ztpapertoollpr_kv350e", "-P", "KV350E", "-n", "Shelf Label", "-w", "29",
    "-h", "70"};

// kv350e's driver files, recording "New Label Format", and the stand-in.
void WriteModel(const TempRoot& root) {
  root.Write(kFunc, testing::kExampleFuncFile, 0666);
  // The recorded format has a line under its id here and in the imaging-area file, beside the one
  // for 62x29.
  root.Write(kPaperInf,
             std::string("62x29:\t695\t271\n") + kRecordedId + "/" +
                 kRecordedName + ":\t1\t1\n",
             0666);
  root.Write(kImaging,
             std::string("62x29:\t4.32\t8.40\t171.16\t73.68\n") + kRecordedId +
                 ":\t4.32\t8.40\t1.00\t1.00\n",
             0666);
  root.Write(kRc, RcText("KV350E"), 0666);
  std::filesystem::create_directories(root / "kv350e/lpd");
  std::filesystem::copy_file(STANDIN_BINARY, root / kTool);
  // One entry with two names, which the diagnosis lists as two queues, "lp, KV350E".
  root.Write("printcap", "lp|KV350E:sd=/var/spool/lpd/lp\n");
}

// How the diagnosis says a command would end.
struct Said {
  std::string ending;  // the line "It would end with status ..."
  std::string output;  // the lines it quotes, without their indent
  std::string why;     // the "Why:" line
};

// Takes the prediction out of the whole report. The text searched for begins with a newline, so it
// matches only at the start of a line; without a prediction all three fields stay empty, and the
// caller's comparison fails with the report shown.
Said Parse(const std::string& diagnosis) {
  Said said;
  std::size_t at = diagnosis.find("\n  It would end with status ");
  if (at == std::string::npos) return said;
  std::size_t end = diagnosis.find('\n', at + 1);
  // The lead stops before the word "status", so ending starts with it, as in "status 255 and print
  // nothing.", the form that Case::ending has.
  constexpr std::size_t kLead = std::string_view("\n  It would end with ").size();
  said.ending = diagnosis.substr(at + kLead, end - at - kLead);
  // PrintOutcome indents quoted lines by four blanks and the "Why:" line by two, so the first line
  // with fewer ends the quotation. An empty quoted line still has its four blanks and comes back
  // as an empty line.
  for (at = end + 1; diagnosis.compare(at, 4, "    ") == 0;
       at = end + 1) {
    end = diagnosis.find('\n', at);
    said.output += diagnosis.substr(at + 4, end - at - 4) + "\n";
  }
  if (diagnosis.compare(at, 7, "  Why: ") == 0)
    said.why = diagnosis.substr(at + 7, diagnosis.find('\n', at) - at - 7);
  return said;
}

// Gives nothing when the test does not run as root, as the daemon cases need root to start a
// program under another user. The numbers are copied out at once, since getpwnam's result lies in
// storage that a later call may overwrite.
std::optional<Identity> Daemon() {
  struct passwd* entry = ::getpwnam("daemon");
  if (entry == nullptr || ::geteuid() != 0) return std::nullopt;
  return Identity{entry->pw_uid, entry->pw_gid};
}

// The real program of a command's name.
std::string BinaryOf(const std::string& program) {
  // Only two programs are run here, so a name without ztpapertoollpr means the settings tool,
  // whatever model follows.
  return program.find("ztpapertoollpr") != std::string::npos ? LPR_BINARY
                                                              : SETTINGS_BINARY;
}

// One way for a command to end. The same files are given to the diagnosis and then to the real
// program; ending is compared whole, while why only has to occur somewhere in the reason, so that
// a part such as a user's name can be left out.
struct Case {
  const char* what;
  std::function<void(const TempRoot&)> change;  // after WriteModel
  std::vector<std::string> command;
  bool as_daemon;     // the command runs as daemon (needs root)
  // Kept apart from ending, since the two may differ: with the failing paper tool the prediction
  // starts with status 0 and the program ends with 255.
  int status;         // how the real program ends
  std::string ending; // what the diagnosis says: "It would end with ..."
  std::string why;    // a part of its reason
};

TEST(DiagnoseE2eTest, SaysHowACommandEndsAndWhy) {
  const std::string kNothing = "status 255 and print nothing.";
  const std::string kPrints = "status 255 and print on standard output:";
  auto remove = [](const char* path) {
    return [path](const TempRoot& root) {
      std::filesystem::remove_all(root / path);
    };
  };
  // Writes a change record through FormatPendingChange, so that it has the tools' own form. The
  // chmod afterwards sets the exact mode, on which the umask has no effect: 0666 for the record
  // that is refused, 0600 for the addition that is undone.
  auto record = [](PendingChange::Kind kind, mode_t mode) {
    return [kind, mode](const TempRoot& root) {
      root.Write(kPendingChange,
                 FormatPendingChange({kind, "KV350E", kRecordedName,
                                      kRecordedId, "", "kv350e", ""}),
                 mode);
      ::chmod((root / kPendingChange).c_str(), mode);
    };
  };
  // The order is free, as each case gets a new root. The cases with as_daemon set depend on modes
  // that would not stop root, such as 0600 on the function file.
  const Case cases[] = {
      {"the driver is missing", remove("kv350e"), kAddShelf, false, 255,
       kNothing, "cannot be started: the folder ./kv350e is missing"},
      {"another model's name", nullptr,
       {"ztpapertoollpr_kv130", "-P", "KV350E", "-n", "Shelf Label", "-w",
        "29", "-h", "70"},
       false, 255, kNothing,
       "the paper tool ./kv130/lpd/ztpapertoolcups cannot be started: the "
       "folder ./kv130 is missing"},
      {"the paper tool may not be run",
       [](const TempRoot& root) { ::chmod((root / kTool).c_str(), 0644); },
       kAddShelf, false, 255, kNothing,
       "the paper tool ./kv350e/lpd/ztpapertoolcups may not be run by "},
      {"the paper tool fails",
       [](const TempRoot& root) {
         // The script can be started, so the diagnosis, which does not run the paper tool, finds
         // no fault; the real run then meets its exit status 1 and ends with 255.
         std::filesystem::remove(root / kTool);
         root.Write(kTool, "#!/bin/sh\nexit 1\n", 0755);
       },
       kAddShelf, false, 255,
       "status 0 and print nothing, unless the paper tool fails: then it "
       "ends with 255 and prints nothing.",
       "nothing that the diagnosis finds stops it"},
      {"the function file is missing", remove(kFunc), kAddShelf, false, 255,
       kNothing,
       "the addition needs the function file, and the function file "
       "./kv350e/inf/ztkv350efunc is missing; a failed addition prints "
       "nothing"},
      {"the paper information file is missing", remove(kPaperInf), kAddShelf,
       false, 255, kNothing,
       "the paper information file ./kv350e/inf/paperinfkv350e is missing"},
      {"the imaging-area file is missing", remove(kImaging), kAddShelf, false,
       255, kNothing,
       "the imaging-area file ./kv350e/inf/ImagingArea is missing"},
      {"the inf folder may not be written", nullptr, kAddShelf, true, 255,
       kNothing,
       "daemon may not write in the folder ./kv350e/inf (the change record "
       "and the new files go there)"},
      {"a change record that is refused", record(PendingChange::kDelete, 0666),
       kAddShelf, false, 255, kPrints,
       "the change record ./kv350e/inf/ztpapertoollpr.pending is not "
       "replayed"},
      {"a change record of an addition, without a paper tool",
       [&](const TempRoot& root) {
         // With the files for the replay all in place, the prediction gets past ReplaceFault and
         // stops at the missing paper tool.
         record(PendingChange::kAdd, 0600)(root);
         std::filesystem::remove(root / kTool);
       },
       kAddShelf, false, 255, kNothing,
       "it first undoes the addition that the change record "
       "./kv350e/inf/ztpapertoollpr.pending tells of"},
      {"a recorded format's file is missing", remove(kImaging),
       {"ztpapertoollpr_kv350e", "-P", "KV350E", "-d", kRecordedName}, false,
       255, kPrints,
       "the format \"New Label Format\" is recorded, and its deletion "
       "fails: the imaging-area file ./kv350e/inf/ImagingArea is missing"},
      {"a fault of the command line", nullptr,
       {"ztpapertoollpr_kv350e", "-P", "KV350E", "-n", "Shelf Label"}, false,
       0, "status 0 and print its usage banner on standard output.",
       "an addition (-n) needs -w and -h"},
      {"a name that is not recorded", nullptr,
       {"ztpapertoollpr_kv350e", "-P", "KV350E", "-d", "new label format"},
       false, 0, "status 0 and print on standard output:",
       "holds no format named \"new label format\" (names are compared byte "
       "for byte, case and blanks included)"},
      {"a function file that the user may not read",
       [](const TempRoot& root) { ::chmod((root / kFunc).c_str(), 0600); },
       {"ztpapertoollpr_kv350e", "-P", "KV350E", "-d", kRecordedName}, true,
       0, "status 0 and print on standard output:",
       "no format can be found, as the function file "
       "./kv350e/inf/ztkv350efunc may not be read by daemon"},
      {"the rc file's folder may not be written", nullptr,
       {"ztsettings_kv350e", "-P", "KV350E", "-copy", "3"}, true, 1,
       "status 1 and print on standard error:",
       "keeps the old one under a second name, ./kv350e/inf/ztkv350erc.old, "
       "and daemon may not write in the folder ./kv350e/inf"},
      {"a value out of range", nullptr,
       {"ztsettings_kv350e", "-P", "KV350E", "-copy", "5000"}, false, 12,
       "status 12 and print on standard error:",
       "the value is outside the range"},
  };
  // Without a daemon account or without root the daemon cases are passed over one by one, and the
  // rest still run.
  std::optional<Identity> daemon = Daemon();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.as_daemon && !daemon) continue;
    TempRoot root;
    WriteModel(root);
    if (c.change) c.change(root);
    // Others may enter the root, as they may enter a real install root; the
    // stand-in, run as daemon, keeps its formats beside it.
    ASSERT_EQ(::chmod(root.path().c_str(), 0755), 0);
    if (c.as_daemon && root.Exists("kv350e/lpd")) {
      ASSERT_EQ(::chmod((root / "kv350e/lpd").c_str(), 0777), 0);
    }

    std::vector<std::string> argv = {"ztdiagnose"};
    // With -u the diagnosis answers for daemon while it runs as the test's own user, so access has
    // to be worked out from the modes and cannot simply be tried.
    if (c.as_daemon) argv.insert(argv.end(), {"-u", "daemon"});
    argv.push_back("--");
    argv.insert(argv.end(), c.command.begin(), c.command.end());
    // The diagnosis has to come before the real program, which may change the very files that the
    // prediction rests on.
    RunResult diagnosis = RunProgram(DIAGNOSE_BINARY, argv, root.path());
    EXPECT_EQ(diagnosis.status, 0);
    EXPECT_EQ(diagnosis.err, "");
    Said said = Parse(diagnosis.out);
    EXPECT_EQ(said.ending, c.ending) << diagnosis.out;
    EXPECT_NE(said.why.find(c.why), std::string::npos) << diagnosis.out;

    // Run as daemon, the program is a copy in the root, which daemon may
    // reach wherever the build lies.
    std::string binary = BinaryOf(c.command[0]);
    if (c.as_daemon) {
      std::filesystem::copy_file(binary, root / "program");
      binary = root / "program";
    }
    RunResult run =
        c.as_daemon ? RunProgramAs(*daemon, binary, c.command, root.path())
                    : RunProgram(binary, c.command, root.path());
    EXPECT_EQ(run.status, c.status);
    // The last words of ending choose what is compared: "nothing." wants both streams empty;
    // "standard output:" or "standard error:", with a colon, wants the quoted lines on that stream
    // and nothing on the other. A usage text ends in "standard output." with a full stop and
    // reaches the last branch, which checks only how the banner begins.
    if (c.ending.ends_with("print nothing.") ||
        c.ending.ends_with("prints nothing.")) {
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(run.err, "");
    } else if (c.ending.ends_with("standard output:")) {
      EXPECT_EQ(run.out, said.output);
      EXPECT_EQ(run.err, "");
    } else if (c.ending.ends_with("standard error:")) {
      EXPECT_EQ(run.err, said.output);
      EXPECT_EQ(run.out, "");
    } else {
      EXPECT_TRUE(run.out.starts_with("=====")) << run.out;
    }
  }
  // The skip stands after the loop, so a run without root has checked the other cases before it is
  // marked as skipped.
  if (!daemon) GTEST_SKIP() << "the cases run as daemon need root";
}

// The findings of a model: each file with its owner and mode, who may use
// it, the print filter's user from lpd.conf, the lock and its holder.
TEST(DiagnoseE2eTest, TellsWhatItFinds) {
  if (::geteuid() != 0) GTEST_SKIP() << "the lines are those of root's run";
  TempRoot root;
  WriteModel(root);
  ::chmod((root / kRc).c_str(), 0640);
  root.Write("lpd.conf", "# LPRng\nuser = lp\n");
  ASSERT_EQ(::chmod(root.path().c_str(), 0755), 0);
  // The lock is taken by this very process, so the number expected in both reports is getpid(). It
  // has to last until both runs are over, hence the close after them.
  int inf = ::open((root / "kv350e/inf").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(inf, 0);
  ASSERT_EQ(::flock(inf, LOCK_EX), 0);
  RunResult result =
      RunProgram(DIAGNOSE_BINARY, {"ztdiagnose", "kv350e", "Other"},
                 root.path());
  // A prediction for a command that would need the held lock: the report tells of the wait and
  // still gives the ending that follows it.
  RunResult waits = RunProgram(
      DIAGNOSE_BINARY,
      {"ztdiagnose", "--", "ztsettings_kv350e", "-P", "KV350E", "-copy", "2"},
      root.path());
  ::close(inf);
  EXPECT_NE(waits.out.find("  It would first wait for the model's lock, held "
                           "by process " +
                           std::to_string(::getpid())),
            std::string::npos)
      << waits.out;
  EXPECT_NE(waits.out.find("  It would end with status 0 and print nothing."),
            std::string::npos)
      << waits.out;
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  const std::string me = std::to_string(::getpid());
  // Each text has to occur somewhere in the report, in any order. The rc file has mode 0640 with
  // owner and group root: for lp, outside both, the bits are 0640 & 7 = 0, so it may not read it,
  // while the 0666 of the function file lets it.
  for (const std::string& line : {
           std::string("Model kv350e, printer Other, install root ./.\n"),
           std::string("The print filter runs as lp, as ./lpd.conf says "
                       "(user=lp).\n"),
           std::string("  The rc file ./kv350e/inf/ztkv350erc: a regular "
                       "file of " + std::to_string(RcText("KV350E").size()) +
                       " bytes, owner root, group root, mode 0640.\n    "
                       "root (who runs the command) may read and replace "
                       "it; lp (the print filter) may not read it.\n"),
           std::string("  The function file ./kv350e/inf/ztkv350efunc: a "
                       "regular file of " +
                       std::to_string(std::string_view(
                           testing::kExampleFuncFile).size()) +
                       " bytes, owner root, group root, mode 0666.\n    "
                       "root (who runs the command) may read and replace "
                       "it; lp (the print filter) may read it.\n"),
           std::string("  The rc file's section names the printer KV350E, "
                       "not Other"),
           std::string("is held by process " + me),
           std::string("./printcap has no queue named Other (it has lp, "
                       "KV350E)."),
           std::string("There is none (./kv350e/inf/ztpapertoollpr.pending)"),
       })
    EXPECT_NE(result.out.find(line), std::string::npos)
        << line << "\nin:\n" << result.out;
}

// Its own command line: a model and a printer, or a command after "--".
TEST(DiagnoseE2eTest, RefusesWhatItDoesNotTake) {
  TempRoot root;
  // In turn: no words at all, a model without a printer, a third word, no command after "--", an
  // unknown model, an unknown user, and a command that is neither tool.
  const std::vector<std::string> refused[] = {
      {"ztdiagnose"},
      {"ztdiagnose", "kv350e"},
      {"ztdiagnose", "kv350e", "KV350E", "extra"},
      {"ztdiagnose", "--"},
      {"ztdiagnose", "kv999", "KV350E"},
      {"ztdiagnose", "-u", "no-such-user-here", "kv350e", "KV350E"},
      {"ztdiagnose", "--", "lpr", "-P", "KV350E"},
  };
  for (const std::vector<std::string>& argv : refused) {
    SCOPED_TRACE(argv.back());
    RunResult result = RunProgram(DIAGNOSE_BINARY, argv, root.path());
    // 2 is ztdiagnose's own status for a refused command line; with standard output empty, a
    // refusal cannot be taken for a report.
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err, "");
  }
}

}  // namespace
}  // namespace zt
