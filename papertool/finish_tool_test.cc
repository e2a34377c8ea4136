// SPDX-License-Identifier: Apache-2.0
#include "papertool/finish_tool.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>

#include "common/pending_change.h"
#include "papertool/testing/label_tests.h"
#include "testing/temp_root.h"

namespace zt {
namespace {

using testing::ExpectDriverFiles;
using testing::kBoxId;
using testing::kDeleted;
using testing::kRecorded;
using testing::TempRoot;

constexpr char kRecord[] = "kv350e/inf/ztpapertoollpr.pending";

struct FinishRun {
  int status;
  std::string err;
  std::vector<std::vector<std::string>> calls;
};

FinishRun Finish(const TempRoot& root, std::vector<std::string> args,
                 int paper_tool_status = 0,
                 std::chrono::milliseconds lock_wait = kLockWaitBound) {
  FinishRun run{0, "", {}};
  PaperToolRunner paper_tool = [&](const std::string&,
                                   const std::vector<std::string>& call) {
    run.calls.push_back(call);
    return paper_tool_status;
  };
  std::ostringstream err;
  args.insert(args.begin(), "ztfinish");
  run.status = RunFinishTool(args, root.path(), RealFileOps(), paper_tool, err,
                             lock_wait);
  run.err = err.str();
  return run;
}

// An ASSERT that fails here ends only this helper, not the test that called it.
void WriteRecord(const TempRoot& root, PendingChange::Kind kind,
                 const std::string& model) {
  // Only a deletion's record carries an id here; an addition's leaves this field empty.
  std::string files_id = kind == PendingChange::kDelete ? kBoxId : "";
  PendingChange change{kind, "KV350E", "Box", kBoxId, files_id, model, ""};
  root.Write(kRecord, FormatPendingChange(change));
  // chmod is not subject to the umask, so the record has exactly this mode however Write created
  // it.
  ASSERT_EQ(::chmod((root / kRecord).c_str(), kPendingChangeMode), 0);
}

bool RecordLeft(const TempRoot& root) {
  return ::access((root / kRecord).c_str(), F_OK) == 0;
}

// The label format tool's replay, and its statuses and reports.
TEST(FinishToolTest, FinishesTheChangeAsTheLabelToolWould) {
  const std::vector<std::string> undo = {"-P", "KV350E", "-d", "Box",
                                         "-show", "1"};
  // An empty `record` means that none is written. `deleted` and `left` are the expected end state:
  // the format gone from the driver files, and the record still present. In the last case the
  // paper tool fails, yet the files are changed and the record is gone, so a second run would take
  // the "no record" path and return kFinishDone.
  const struct {
    const char* what;
    std::optional<PendingChange::Kind> record;
    const char* model;
    int paper_tool_status;
    int status;
    std::string err;
    bool deleted;
    bool left;
    std::vector<std::vector<std::string>> calls;
  } cases[] = {
      {"no record", std::nullopt, "", 0, kFinishDone, "", false, false, {}},
      {"a deletion completed", PendingChange::kDelete, "kv350e", 0,
       kFinishDone, "", true, false, {}},
      {"an addition undone", PendingChange::kAdd, "kv350e", 0, kFinishDone,
       "", true, false, {undo}},
      {"another model's record", PendingChange::kDelete, "kv130", 0,
       kFinishRefused,
       "<root>" + std::string(kRecord) +
           ": change record not replayed: written for model kv130\n",
       false, true, {}},
      {"a paper tool that fails", PendingChange::kAdd, "kv350e", 1,
       kFinishPaperToolFailed,
       "ztfinish: the paper tool <root>kv350e/lpd/ztpapertoolcups failed\n",
       true, false, {undo}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempRoot root;
    WriteDriverFiles(root, kRecorded);
    if (c.record) WriteRecord(root, *c.record, c.model);
    FinishRun run = Finish(root, {"kv350e"}, c.paper_tool_status);
    std::string err = c.err;
    // The temporary root is known only at run time, so the table writes "<root>", 6 characters, in
    // its place. Each expected text holds it at most once, so one replacement is enough.
    if (std::size_t at = err.find("<root>"); at != std::string::npos)
      err.replace(at, 6, root.path());
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, err);
    EXPECT_EQ(run.calls, c.calls);
    EXPECT_EQ(RecordLeft(root), c.left);
    // A completed deletion and an undone addition end alike, without the format, so both compare
    // with kDeleted.
    ExpectDriverFiles(root, c.deleted ? kDeleted : kRecorded);
  }
}

// A lock held past the bound: nothing is finished, and the record stays.
TEST(FinishToolTest, GivesUpWhenTheLockStaysHeld) {
  TempRoot root;
  WriteDriverFiles(root, kRecorded);
  WriteRecord(root, PendingChange::kDelete, "kv350e");
  int holder = ::open((root / "kv350e/inf").c_str(),
                      O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  // flock locks belong to the open file description, so this one conflicts with the tool's own
  // even within one process. A shared lock is enough to keep out an exclusive one.
  ASSERT_EQ(::flock(holder, LOCK_SH), 0);
  // With a bound of 0 ms the run gives up without a real wait.
  FinishRun run = Finish(root, {"kv350e"}, 0, std::chrono::milliseconds(0));
  ::close(holder);
  EXPECT_EQ(run.status, kFinishLockTimeout);
  // Only the start is compared; the text after "after " is left open.
  EXPECT_TRUE(run.err.starts_with(
      "ztfinish: gave up waiting for another run on kv350e after "))
      << run.err;
  EXPECT_TRUE(RecordLeft(root));
  ExpectDriverFiles(root, kRecorded);
}

TEST(FinishToolTest, ACommandLineOfAnotherForm) {
  TempRoot root;
  WriteDriverFiles(root, kRecorded);
  // With the program name added these are 1 and 3 arguments, one on each side of the 2 that are
  // accepted.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {}, {"kv350e", "more"}}) {
    FinishRun run = Finish(root, args);
    EXPECT_EQ(run.status, kFinishUsage);
    EXPECT_EQ(run.err, "Usage: ztfinish <model>\n");
  }
  // The count is right here, but the lookup takes "kv350e" and not its upper-case form, so the
  // status is the same with a different message.
  FinishRun run = Finish(root, {"KV350E"});
  EXPECT_EQ(run.status, kFinishUsage);
  EXPECT_EQ(run.err, "ztfinish: no such model: KV350E\n");
}

}  // namespace
}  // namespace zt
