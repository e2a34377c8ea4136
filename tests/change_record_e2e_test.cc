// SPDX-License-Identifier: Apache-2.0
// The record of a label format change that a run leaves when it is stopped:
// it is the run's own file, readable and writable by its owner alone, the
// next run replays it, and a record that the run cannot trust, or that does
// not fit the driver files, is neither replayed nor removed: the run names
// it, says why, and ends with 255.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/label_format.h"
#include "common/pending_change.h"
#include "papertool/testing/fake_paper_tool.h"
#include "testing/hostile_change_records.h"
#include "testing/run_program.h"
#include "testing/second_user.h"
#include "testing/temp_root.h"

namespace zt {
namespace {

using testing::CallRecord;
using testing::FakePaperToolCalls;
using testing::kFunc;
using testing::kImaging;
using testing::kPaperInf;
using testing::kPendingChange;
using testing::kRc;
using testing::kTool;
using testing::RunProgram;
using testing::RunResult;
using testing::StartedProgram;
using testing::StartProgram;
using testing::TempRoot;
using testing::WriteFakePaperTool;

constexpr char kPrinter[] = "KV350E";
constexpr char kInf[] = "kv350e/inf";
// The record's path as the run, whose install root is "./", names it.
constexpr char kRecordAsNamed[] = "./kv350e/inf/ztpapertoollpr.pending";
// How long a test waits for what it watches for: long enough for a machine
// held to a hundredth of a core, so that only a fault comes near it.
constexpr auto kLongEnough = std::chrono::minutes(5);

// "Shelf" is recorded in every driver file and selected by the rc file.
const std::string kShelfId = BuildLabelFormatId(5, 62, 100, 0, 1);

void WriteDriverFiles(const TempRoot& root) {
  root.Write(kFunc, "[SelectionItem]\nCopies={1~999}\n[CustomTape]\n" +
                        kShelfId + "/Shelf\n");
  root.Write(kPaperInf, "62x29:\t695\t271\n" + kShelfId + "/Shelf:\t695\t1108\n");
  root.Write(kRc, "[KV350E]\nCopies=1\nMediaSize=" + kShelfId + "\n");
  root.Write(kImaging, "62x29:\t4.32\t8.40\t171.16\t73.68\n" + kShelfId +
                           ":\t4.32\t8.40\t171.16\t274.63\n");
}

// The driver files and the record, as they are (a record larger than any
// that a run writes by its size alone, one that is no regular file by its
// kind).
std::vector<std::string> Files(const TempRoot& root) {
  std::vector<std::string> files;
  for (const char* path : {kFunc, kPaperInf, kRc, kImaging})
    files.push_back(root.Read(path));
  struct stat record;
  if (::stat((root / kPendingChange).c_str(), &record) != 0)
    files.push_back("(missing)");
  else if (S_ISDIR(record.st_mode))
    files.push_back("(a folder)");
  else if (!S_ISREG(record.st_mode))
    files.push_back("(not a regular file)");
  else if (record.st_size > 65536)
    files.push_back(std::to_string(record.st_size) + " bytes");
  else
    files.push_back(root.Read(kPendingChange));
  return files;
}

RunResult RunLabelTool(const TempRoot& root,
                       const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"ztpapertoollpr_kv350e", "-P", kPrinter};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(LPR_BINARY, argv, root.path());
}

// Starts an addition of "Box" with the slow paper tool and waits until the
// paper tool runs; returns the running label format tool.
StartedProgram StartStoppableAddition(const TempRoot& root, pid_t* paper_tool) {
  std::filesystem::create_directories(root / "kv350e/lpd");
  std::filesystem::copy_file(SLOW_PAPER_TOOL, root / kTool,
                             std::filesystem::copy_options::overwrite_existing);
  StartedProgram label = StartProgram(
      LPR_BINARY,
      {"ztpapertoollpr_kv350e", "-P", kPrinter, "-n", "Box", "-w", "29", "-h",
       "70"},
      root.path());
  *paper_tool = -1;
  auto deadline = std::chrono::steady_clock::now() + kLongEnough;
  while (std::chrono::steady_clock::now() < deadline && !label.HasEnded()) {
    std::string pid = root.Exists("paper_tool_started")
                          ? root.Read("paper_tool_started")
                          : "";
    if (pid.ends_with("\n")) {
      *paper_tool = std::stoi(pid);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return label;
}

const std::string kDeleteShelf = CallRecord({"-P", kPrinter, "-d", "Shelf",
                                             "-show", "1"});
const std::string kDeleteBox = CallRecord({"-P", kPrinter, "-d", "Box",
                                           "-show", "1"});

// A run stopped while its paper tool registers a format leaves the record,
// its own alone; the next run, for another name, undoes that addition (it
// asks the paper tool to delete the name) before its own work.
TEST(ChangeRecordE2eTest, AStoppedRunLeavesAnOwnRecordThatTheNextRunReplays) {
  for (int signal_number : {SIGTERM, SIGKILL}) {
    SCOPED_TRACE(strsignal(signal_number));
    TempRoot root;
    WriteDriverFiles(root);
    const std::vector<std::string> before = Files(root);
    ::umask(0);  // what a careless administrator's shell might have
    pid_t paper_tool;
    StartedProgram label = StartStoppableAddition(root, &paper_tool);
    ::umask(022);
    ASSERT_GT(paper_tool, 0) << "the label format tool ended before adding";
    ASSERT_EQ(::kill(label.pid(), signal_number), 0);
    EXPECT_EQ(label.Wait().signal, signal_number);
    if (signal_number == SIGKILL) ::kill(paper_tool, SIGKILL);

    struct stat record;
    ASSERT_EQ(::lstat((root / kPendingChange).c_str(), &record), 0);
    EXPECT_TRUE(S_ISREG(record.st_mode));
    EXPECT_EQ(record.st_mode & 07777, 0600u);
    EXPECT_EQ(record.st_uid, ::geteuid());
    EXPECT_EQ(record.st_nlink, 1u);
    std::vector<std::string> left = Files(root);
    left.back() = "(missing)";
    EXPECT_EQ(left, before);

    // (The slow paper tool may not have ended yet: its file is replaced.)
    std::filesystem::remove(root / kTool);
    WriteFakePaperTool(root, "kv350e");
    RunResult run = RunLabelTool(root, {"-d", "Shelf"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(FakePaperToolCalls(root), kDeleteBox + kDeleteShelf);
    EXPECT_FALSE(root.Exists(kPendingChange));
    EXPECT_EQ(root.Read(kFunc), "[SelectionItem]\nCopies={1~999}\n[CustomTape]\n");
    EXPECT_EQ(root.Read(kRc), "[KV350E]\nCopies=1\nMediaSize=29x90\n");
  }
}

// A record as a run writes it, for `change`.
std::string Record(const PendingChange& change) {
  return FormatPendingChange(change);
}

const PendingChange kDeletionOfShelf = {PendingChange::kDelete, kPrinter,
                                        "Shelf", kShelfId, "", "kv350e", ""};

// Records that a run must not replay. Each one fails the run, whatever it
// was asked to do, before the paper tool runs: the run names the record and
// the reason on one line, ends with 255, and leaves the driver files and the
// record as they are.
TEST(ChangeRecordE2eTest, ARecordThatFailsACheckIsNeitherReplayedNorRemoved) {
  for (const testing::HostileRecord& c : testing::HostileChangeRecords()) {
    // The run reads the record as the user who runs it.
    if (c.reader != ::geteuid()) continue;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-d", "Shelf"},
          std::vector<std::string>{"-n", "Box", "-w", "29", "-h", "70"}}) {
      SCOPED_TRACE(std::string(c.name) + ", " + args[0]);
      TempRoot root;
      WriteDriverFiles(root);
      WriteFakePaperTool(root, "kv350e");
      c.lay_out(root, kPendingChange, kDeletionOfShelf);
      const std::vector<std::string> before = Files(root);
      struct stat record_before;
      ASSERT_EQ(::lstat((root / kPendingChange).c_str(), &record_before), 0);

      RunResult run = RunLabelTool(root, args);
      EXPECT_EQ(run.status, 255);
      EXPECT_EQ(run.out, std::string(kRecordAsNamed) +
                             ": change record not replayed: " + c.reason +
                             "\n");
      EXPECT_EQ(run.err, "");
      EXPECT_EQ(FakePaperToolCalls(root), "");
      EXPECT_EQ(Files(root), before);
      struct stat record_after;
      ASSERT_EQ(::lstat((root / kPendingChange).c_str(), &record_after), 0);
      EXPECT_EQ(record_after.st_ino, record_before.st_ino);
      EXPECT_EQ(record_after.st_mode, record_before.st_mode);
      EXPECT_EQ(root.List(kInf),
                (std::vector<std::string>{"ImagingArea", "paperinfkv350e",
                                          "ztkv350efunc", "ztkv350erc",
                                          "ztpapertoollpr.pending"}));
    }
  }
}

// A record whose name the driver files no longer hold anywhere is replayed:
// there is nothing of the name left for it to make disagree.
TEST(ChangeRecordE2eTest, ARecordOfANameThatIsGoneIsReplayed) {
  TempRoot root;
  WriteDriverFiles(root);
  WriteFakePaperTool(root, "kv350e");
  PendingChange addition = {PendingChange::kAdd, kPrinter, "Box",
                            BuildLabelFormatId(3, 29, 70, 0, 2), "", "kv350e",
                            ""};
  const std::vector<std::string> before = Files(root);
  root.Write(kPendingChange, Record(addition), 0600);
  RunResult run = RunLabelTool(root, {"-d", "Other"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "Not found 'Other'\n");
  EXPECT_EQ(FakePaperToolCalls(root),
            kDeleteBox + CallRecord({"-P", kPrinter, "-d", "Other", "-show",
                                     "1"}));
  EXPECT_EQ(Files(root), before);
}

// A second user (testing/second_user.h) who runs an action and tells its
// status.
class RecordUser {
 public:
  bool exists() const { return user_.created(); }
  const std::string& why_not() const { return user_.why_not(); }
  uid_t uid() const { return user_.uid(); }

  /// Runs `act` in a child process as this user; returns what `act` returns
  /// (0 to 255), or -1 when the child could not become the user.
  int Do(const std::function<int()>& act) const {
    pid_t pid = ::fork();
    if (pid == 0) {
      if (::setgroups(0, nullptr) != 0 || ::setgid(user_.gid()) != 0 ||
          ::setuid(user_.uid()) != 0)
        ::_exit(255);
      ::_exit(act());
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
      return -1;
    return WEXITSTATUS(status) == 255 ? -1 : WEXITSTATUS(status);
  }

 private:
  testing::SecondUser user_;
};

// Another user, even one who may write the folder of the driver files, can
// neither rewrite the record of root's stopped run nor plant one that root
// replays: the replaced record is hers, and root's run refuses it.
TEST(ChangeRecordE2eTest, AnotherUserCanNeitherRewriteNorPlantARecord) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to add a second user";
  RecordUser user;
  ASSERT_TRUE(user.exists()) << user.why_not();
  TempRoot root;
  WriteDriverFiles(root);
  // Every folder on the way open to her, the driver files' folder writable.
  ASSERT_EQ(::chmod(root.path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod((root / "kv350e").c_str(), 0755), 0);
  ASSERT_EQ(::chmod((root / kInf).c_str(), 0777), 0);
  pid_t paper_tool;
  StartedProgram label = StartStoppableAddition(root, &paper_tool);
  ASSERT_GT(paper_tool, 0) << "the label format tool ended before adding";
  ASSERT_EQ(::kill(label.pid(), SIGKILL), 0);
  label.Wait();
  ::kill(paper_tool, SIGKILL);
  ASSERT_TRUE(root.Exists(kPendingChange));
  const std::string roots_record = root.Read(kPendingChange);

  const std::string path = root / kPendingChange;
  const std::string planted = Record(kDeletionOfShelf);
  EXPECT_EQ(user.Do([&] {
              int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC);
              return fd < 0 && errno == EACCES ? 0 : 1;
            }),
            0)
      << "she could open root's record for writing";
  EXPECT_EQ(root.Read(kPendingChange), roots_record);
  EXPECT_EQ(user.Do([&] {
              if (::unlink(path.c_str()) != 0) return 1;
              int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
              if (fd < 0) return 2;
              bool written = ::write(fd, planted.data(), planted.size()) ==
                             static_cast<ssize_t>(planted.size());
              return ::close(fd) == 0 && written ? 0 : 3;
            }),
            0);

  std::filesystem::remove(root / kTool);
  WriteFakePaperTool(root, "kv350e");
  const std::vector<std::string> before = Files(root);
  RunResult run = RunLabelTool(root, {"-d", "Other"});
  EXPECT_EQ(run.status, 255);
  EXPECT_EQ(run.out, std::string(kRecordAsNamed) +
                         ": change record not replayed: owned by uid " +
                         std::to_string(user.uid()) +
                         ", neither root nor the running user\n");
  EXPECT_EQ(FakePaperToolCalls(root), "");
  EXPECT_EQ(Files(root), before);
}

}  // namespace
}  // namespace zt
