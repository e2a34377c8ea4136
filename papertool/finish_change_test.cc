// SPDX-License-Identifier: Apache-2.0
#include "papertool/finish_change.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <sstream>

#include "common/pending_change.h"
#include "papertool/paper_tool_lpr.h"
#include "papertool/testing/fake_paper_tool.h"
#include "papertool/testing/label_tests.h"
#include "testing/faulty_file_ops.h"
#include "testing/temp_root.h"

namespace zt {
namespace {

using testing::CallRecord;
using testing::DriverFiles;
using testing::ExpectDriverFiles;
using testing::FakePaperToolCalls;
using testing::FaultyFileOps;
using testing::kBoxId;
using testing::kDeleted;
using testing::kFixedClock;
using testing::kRecorded;
using testing::OwnFileOps;
using testing::TempRoot;
using testing::WriteFakePaperTool;

constexpr char kShelfId[] = "ZtL0520064B0001";

// Files edited by hand: the function file records Box under another
// identifier than the three others.
DriverFiles OtherIdInFuncFile() {
  DriverFiles files = kRecorded;
  files.func = "[CustomTape]\nZtL031D046B0000/Box\nZtL0520064B0001/Shelf\n";
  return files;
}

// The paper tool's registrations, by name. Once `ops` has stopped, the run
// is dead and starts no program; when `ops` fails a call, so does this.
class FakeRegistry {
 public:
  explicit FakeRegistry(FaultyFileOps* ops = nullptr) : ops_(ops) {
    formats_ = {{"Box", kBoxId}, {"Shelf", kShelfId}};
  }
  PaperToolRunner Runner() {
    return [this](const std::string&, const std::vector<std::string>& args) {
      if (ops_ != nullptr && !ops_->Allows("Paper tool")) return -1;
      if (args.at(2) == "-d")
        formats_.erase(args.at(3));
      else
        formats_[args.at(3)] = args.at(9);
      return 0;
    };
  }
  /// From now on the calls are those of a run that is not stopped.
  void Unbind() { ops_ = nullptr; }
  const std::map<std::string, std::string>& formats() const {
    return formats_;
  }

 private:
  FaultyFileOps* ops_;
  std::map<std::string, std::string> formats_;
};

// Flushing to disk is what makes a run slow, not what is tested here: this
// FileOps counts an fsync as a call, and leaves it to the kernel.
class UnflushedFileOps : public FaultyFileOps {
 public:
  int Fsync(int) override { return Allows("Fsync") ? 0 : -1; }
};

struct Outcome {
  std::string out;
  int status;
};


Outcome RunLabelTool(const TempRoot& root, const std::vector<std::string>& args,
            FileOps& ops, FakeRegistry* registry) {
  PaperToolEnv env{root.path(), ops, kFixedClock};
  env.run = registry->Runner();
  std::ostringstream out;
  int status = RunPaperToolLpr(args, env, out);
  return {out.str(), status};
}

std::vector<std::string> DriverFileNames() {
  return {"ImagingArea", "paperinfkv350e", "ztkv350efunc", "ztkv350erc"};
}

const std::vector<std::string> kDeleteBox = {"ztpapertoollpr_kv350e", "-P",
                                             "KV350E", "-d", "Box"};
const std::vector<std::string> kAddBox = {
    "ztpapertoollpr_kv350e", "-P", "KV350E", "-n", "Box", "-w", "29",
    "-h",                    "70"};

struct Scenario {
  const char* name;
  DriverFiles before;
  std::vector<std::string> args;
};

const Scenario kScenarios[] = {
    {"delete", kRecorded, kDeleteBox},
    {"delete, identifiers differ", OtherIdInFuncFile(), kDeleteBox},
    {"replace", kRecorded, kAddBox},
};

// What the same command run again prints: a deletion that the run before
// finished finds nothing left to delete.
bool RepeatedOutput(const Scenario& scenario, const std::string& out) {
  return out.empty() ||
         (scenario.args == kDeleteBox && out == "Not found 'Box'\n");
}

// A run stopped after each of its file calls in turn (as if killed there),
// then the same command again: that run finishes what the first began, does
// its own work, and leaves the files, and the paper tool, as one run that
// was never stopped leaves them, with no temporary file and no record.
TEST(FinishPendingChangeTest, ARunStoppedAtAnyCallIsFinishedByTheNext) {
  for (const Scenario& scenario : kScenarios) {
    TempRoot clean;
    testing::WriteDriverFiles(clean, scenario.before);
    FakeRegistry clean_registry;
    UnflushedFileOps clean_ops;
    Outcome clean_run =
        RunLabelTool(clean, scenario.args, clean_ops, &clean_registry);
    ASSERT_EQ(clean_run.status, 0);
    const DriverFiles after = testing::ReadDriverFiles(clean);
    int stops = 0;
    for (int n = 1;; ++n) {
      SCOPED_TRACE(::testing::Message() << scenario.name << ", stopped after "
                                        << n);
      TempRoot root;
      testing::WriteDriverFiles(root, scenario.before);
      UnflushedFileOps ops;
      ops.StopAfterCall(n);
      FakeRegistry registry(&ops);
      RunLabelTool(root, scenario.args, ops, &registry);
      if (!ops.stopped()) break;
      ++stops;
      registry.Unbind();
      UnflushedFileOps again_ops;
      Outcome again = RunLabelTool(root, scenario.args, again_ops, &registry);
      EXPECT_EQ(again.status, 0);
      EXPECT_TRUE(RepeatedOutput(scenario, again.out)) << again.out;
      EXPECT_EQ(testing::ReadDriverFiles(root), after);
      EXPECT_EQ(registry.formats(), clean_registry.formats());
      EXPECT_EQ(root.List("kv350e/inf"), DriverFileNames());
    }
    EXPECT_GT(stops, 20) << scenario.name;
  }
}

// How a change that a run left is finished, and how finishing ends when it
// fails: as the change itself would have, the record gone; a record that is
// not replayed changes nothing and stays.
TEST(FinishPendingChangeTest, ResultsAndDriverFiles) {
  const PendingChange delete_box = {PendingChange::kDelete, "KV350E", "Box",
                                    kBoxId, kBoxId, "kv350e", ""};
  // An addition of "Box" that a settings run selected before it was undone.
  const PendingChange add_box = {PendingChange::kAdd, "KV350E", "Box", kBoxId,
                                 "", "kv350e", ""};
  // A deletion of files edited by hand, the second identifier recorded.
  const PendingChange delete_box_two_ids = {PendingChange::kDelete, "KV350E",
                                            "Box", "ZtL031D046B0000", kBoxId,
                                            "kv350e", ""};
  // Records whose identifier is not the one the function file holds for the
  // name: replaying them would leave the files disagreeing.
  PendingChange delete_box_other_id = delete_box_two_ids;
  delete_box_other_id.files_id.clear();
  PendingChange add_box_other_id = delete_box_other_id;
  add_box_other_id.kind = PendingChange::kAdd;
  // The name recorded twice in the function file: a deletion drops its
  // first record and keeps the second; an addition after such a deletion
  // finds the kept one there.
  const std::string kept_id = "ZtL031D046B0000";
  PendingChange delete_first_box = delete_box;
  delete_first_box.kept_id = kept_id;
  DriverFiles second_box_kept = kRecorded;
  second_box_kept.func =
      "[CustomTape]\n" + kept_id + "/Box\nZtL0520064B0001/Shelf\n";
  DriverFiles second_box_deleted = kDeleted;
  second_box_deleted.func = second_box_kept.func;
  PendingChange add_box_beside_kept = add_box_other_id;
  add_box_beside_kept.kept_id = kBoxId;
  const std::string delete_call =
      CallRecord({"-P", "KV350E", "-d", "Box", "-show", "1"});
  // A deletion stopped once the paper information file was rewritten.
  DriverFiles half_deleted = kDeleted;
  half_deleted.rc = kRecorded.rc;
  half_deleted.imaging = kRecorded.imaging;
  DriverFiles two_ids_deleted = kDeleted;
  two_ids_deleted.func = "[CustomTape]\nZtL0520064B0001/Shelf\n";
  DriverFiles two_ids_half_deleted = half_deleted;
  two_ids_half_deleted.func = two_ids_deleted.func;
  DriverFiles no_rc = kRecorded;
  no_rc.rc.reset();
  DriverFiles no_rc_deleted = kDeleted;
  no_rc_deleted.rc.reset();
  no_rc_deleted.imaging = kRecorded.imaging;
  DriverFiles no_rc_undone = kDeleted;
  no_rc_undone.rc.reset();
  struct Case {
    const char* name;
    std::optional<std::string> record;
    DriverFiles before;
    int tool_status;
    int result;
    int error;
    DriverFiles after;
    std::string calls;
    std::string refusal = "";
  } cases[] = {
      {"none", std::nullopt, kRecorded, 0, kFormatDone, 0, kRecorded, ""},
      {"deletion", FormatPendingChange(delete_box), kRecorded, 0, kFormatDone,
       0, kDeleted, ""},
      {"deletion, paper information file rewritten",
       FormatPendingChange(delete_box), half_deleted, 0, kFormatDone, 0,
       kDeleted, ""},
      // Only the record still tells which identifier the rc and
      // imaging-area files lose.
      {"deletion, second identifier, paper information file rewritten",
       FormatPendingChange(delete_box_two_ids), two_ids_half_deleted, 0,
       kFormatDone, 0, two_ids_deleted, ""},
      {"deletion, rc file missing", FormatPendingChange(delete_box), no_rc, 0,
       kFormatFileFailed, ENOENT, no_rc_deleted, ""},
      {"addition", FormatPendingChange(add_box), kRecorded, 0, kFormatDone, 0,
       kDeleted, delete_call},
      {"addition, paper tool fails", FormatPendingChange(add_box), kRecorded,
       1, kFormatPaperToolFailed, 0, kDeleted, delete_call},
      // An addition needs no rc file, and a missing one selects nothing.
      {"addition, rc file missing", FormatPendingChange(add_box), no_rc, 0,
       kFormatDone, 0, no_rc_undone, delete_call},
      {"deletion of a name recorded twice, function file rewritten",
       FormatPendingChange(delete_first_box), second_box_kept, 0, kFormatDone,
       0, second_box_deleted, ""},
      {"addition beside a record of the name that a deletion kept",
       FormatPendingChange(add_box_beside_kept), kRecorded, 0, kFormatDone, 0,
       kRecorded, delete_call},
      {"damaged", "ztpapertoollpr pending change\ndelete\n", kRecorded, 0,
       kFormatRecordRefused, 0, kRecorded, "", "damaged"},
      {"deletion, identifier not the name's",
       FormatPendingChange(delete_box_other_id), kRecorded, 0,
       kFormatRecordRefused, 0, kRecorded, "",
       "an identifier that the function file does not hold for its name"},
      {"addition, identifier not the name's",
       FormatPendingChange(add_box_other_id), kRecorded, 0,
       kFormatRecordRefused, 0, kRecorded, "",
       "an identifier that the function file does not hold for its name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempRoot root;
    testing::WriteDriverFiles(root, c.before);
    WriteFakePaperTool(root, "kv350e", c.tool_status);
    if (c.record) root.Write(testing::kPendingChange, *c.record);
    std::string refusal;
    int result = FinishPendingChange(FilesOf(root.path(), "kv350e"),
                                     OwnFileOps(), RunPaperTool, &refusal);
    int error = errno;
    EXPECT_EQ(result, c.result);
    if (c.error != 0) {
      EXPECT_EQ(error, c.error);
    }
    EXPECT_EQ(refusal, c.refusal);
    ExpectDriverFiles(root, c.after);
    EXPECT_EQ(root.Exists(testing::kPendingChange), !c.refusal.empty());
    EXPECT_EQ(FakePaperToolCalls(root), c.calls);
  }
}

// A record that cannot be read, or whose identifier the function file
// cannot be read to check, is not replayed and stays: the first with the
// system's text as the reason, the second as a failure to read a driver
// file.
TEST(FinishPendingChangeTest, ARecordThatCannotBeCheckedStays) {
  const PendingChange delete_box = {PendingChange::kDelete, "KV350E", "Box",
                                    kBoxId, "", "kv350e", ""};
  struct Case {
    const char* name;
    int failing_call;  // of FinishPendingChange's file calls
    int error;
    const char* failed;
    int result;
    std::string refusal;
  } cases[] = {
      {"the record cannot be opened", 1, EACCES, "Open", kFormatRecordRefused,
       std::strerror(EACCES)},
      {"the record cannot be read", 3, EIO, "Read", kFormatRecordRefused,
       std::strerror(EIO)},
      // Open, fstat, two reads and close of the record; then the lookup
      // opens the function file, checks it and reads.
      {"the function file cannot be read", 8, EIO, "Read", kFormatFileFailed,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempRoot root;
    testing::WriteDriverFiles(root, kRecorded);
    WriteFakePaperTool(root, "kv350e");
    root.Write(testing::kPendingChange, FormatPendingChange(delete_box), 0600);
    FaultyFileOps ops;
    ops.FailCall(c.failing_call, c.error);
    std::string refusal;
    int result = FinishPendingChange(FilesOf(root.path(), "kv350e"), ops,
                                     RunPaperTool, &refusal);
    int error = errno;
    EXPECT_EQ(ops.failed(), c.failed);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(refusal, c.refusal);
    if (c.result == kFormatFileFailed) {
      EXPECT_EQ(error, c.error);
    }
    ExpectDriverFiles(root, kRecorded);
    EXPECT_EQ(root.Read(testing::kPendingChange),
              FormatPendingChange(delete_box));
    EXPECT_EQ(FakePaperToolCalls(root), "");
  }
}

}  // namespace
}  // namespace zt
