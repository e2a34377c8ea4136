#include "papertool/delete_format.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <optional>
#include <sstream>
#include <utility>

#include "common/testing/faulty_file_ops.h"
#include "common/testing/temp_root.h"
#include "papertool/paper_tool_lpr.h"
#include "papertool/pending_change.h"
#include "papertool/testing/fake_paper_tool.h"
#include "papertool/testing/label_tests.h"

namespace zt {
namespace {

using testing::OwnFileOps;

using testing::CallRecord;
using testing::ExpectDriverFiles;
using testing::FakePaperToolCalls;
using testing::kFixedClock;
using testing::FaultyFileOps;
using testing::kKilledBySignal;
using testing::TempRoot;
using testing::WriteFakePaperTool;

constexpr const char* kBoxId = "ZtL031D046A1B2C";

TEST(FindLabelFormatIdTest, FindsTheFirstRecordOfTheNameWhole) {
  struct Case {
    std::string content;
    std::optional<std::string> id;  // nullopt: not found
  } cases[] = {
      {"[CustomTape]\nZtL031D046A1B2C/Box\n", kBoxId},
      {"ZtL031D046A1B2C/Box:\t306\t754\n", kBoxId},
      {"# moved: ZtL031D046A1B2C/Box\n", kBoxId},
      {"ZtL031D046A1B2C Box\n", kBoxId},  // the separator is not looked at
      {"ZtL031D046A1B2C/Box", kBoxId},    // last line without newline
      {"ZtL031D046A1B2C/Box\nZtL031D046B0000/Box\n", kBoxId},
      {"ZtL051D046B0000/Boxes\nZtL031D046A1B2C/Box\n", kBoxId},
      {"ZtL031D046A1B2C/box\n", std::nullopt},
      {"ZtL021D046A1B2C/Bo\n", std::nullopt},
      {"ZtL051D046A1B2C/Box\n", std::nullopt},  // length says 5
      {"ZtL031D046A1B2C/\n", std::nullopt},
      {"ZtL031D046A1B2C\nBox\n", std::nullopt},
      {"ZtLzz ZtL031D046A1B2C/Box\n", std::nullopt},  // only the first ZtL
      {std::string("ab\0ZtL031D046A1B2C/Box\n", 23), std::nullopt},
      // An identifier that holds a NUL byte could never be dropped.
      {std::string("ZtL03\0"
                   "1D046A1B2/Box\n",
                   20),
       std::nullopt},
      {std::string("ZtL03\0"
                   "1D046A1B2/Box\nZtL031D046A1B2C/Box\n",
                   40),
       kBoxId},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    TempRoot root;
    root.Write("func", c.content);
    std::string id = "unchanged";
    int found = FindLabelFormatId(OwnFileOps(), root / "func", "Box", &id);
    EXPECT_EQ(found, c.id ? 1 : 0);
    EXPECT_EQ(id, c.id.value_or("unchanged"));
  }
  TempRoot root;
  std::string id = "unchanged";
  EXPECT_EQ(FindLabelFormatId(OwnFileOps(), root / "missing", "Box", &id), 0);
  EXPECT_EQ(id, "unchanged");
}

// A read that fails after the file opened is no "not found": the caller
// would then record a second format of the name.
TEST(FindLabelFormatIdTest, AReadErrorIsAFailure) {
  TempRoot root;
  root.Write("func", "[CustomTape]\nZtL031D046A1B2C/Box\n");
  FaultyFileOps ops;
  ops.FailCall(3, EIO);  // open, fstat, read
  std::string id = "unchanged";
  EXPECT_EQ(FindLabelFormatId(ops, root / "func", "Box", &id), -1);
  EXPECT_EQ(ops.failed(), "Read");
  EXPECT_EQ(errno, EIO);
  EXPECT_EQ(id, "unchanged");
}

using testing::DriverFiles;

const DriverFiles kRecorded = {
    "[SelectionItem]\nCopies={1~999}\n[CustomTape]\nZtL031D046A1B2C/Box\n"
    "ZtL0520064B0001/Shelf\n",
    "62x29:\t695\t271\nZtL031D046A1B2C/Box:\t306\t754\n"
    "ZtL0520064B0001/Shelf:\t306\t1108\n",
    "[X]\nCopies=1\nMediaSize=ZtL031D046A1B2C\n[Y]\nMediaSize="
    "ZtL031D046A1B2C\nCutAtEnd=ON\n",
    "ZtL031D046A1B2C:\t4.32\t8.40\t77.76\t189.72\n"
    "ZtL0520064B0001:\t4.32\t8.40\t77.76\t274.63\n",
};

const DriverFiles kDeleted = {
    "[SelectionItem]\nCopies={1~999}\n[CustomTape]\nZtL0520064B0001/Shelf\n",
    "62x29:\t695\t271\nZtL0520064B0001/Shelf:\t306\t1108\n",
    "[X]\nCopies=1\nMediaSize=29x90\n[Y]\nMediaSize=29x90\nCutAtEnd=ON\n",
    "ZtL0520064B0001:\t4.32\t8.40\t77.76\t274.63\n",
};

PaperRequest BoxRequest() {
  PaperRequest request;
  request.szModel = "kv350e";
  request.szPrinter = "KV350E";
  request.szLabel = "Box";
  return request;
}

TEST(DeleteLabelFormatTest, ResultsAndDriverFiles) {
  const DriverFiles kTwoIds = {
      "[CustomTape]\nZtL031D046B0000/Box\nZtL031D046A1B2C/Box\n",
      kRecorded.paperinf, kRecorded.rc, kRecorded.imaging};
  struct Case {
    const char* name;
    DriverFiles before;
    int tool_status;
    std::string label;
    int result;
    DriverFiles after;
  } cases[] = {
      {"recorded everywhere", kRecorded, 0, "Box", kFormatDone, kDeleted},
      {"paper tool fails", kRecorded, 1, "Box", kFormatPaperToolFailed,
       kRecorded},
      {"paper tool killed", kRecorded, kKilledBySignal, "Box",
       kFormatPaperToolFailed, kRecorded},
      {"other case", kRecorded, 0, "box", kFormatNotFound, kRecorded},
      {"only a prefix", kRecorded, 0, "Bo", kFormatNotFound, kRecorded},
      {"function file missing",
       {std::nullopt, kRecorded.paperinf, kRecorded.rc, kRecorded.imaging},
       0,
       "Box",
       kFormatNotFound,
       {std::nullopt, kRecorded.paperinf, kRecorded.rc, kRecorded.imaging}},
      {"not in the paper information file",
       {kRecorded.func, "62x29:\t695\t271\n", kRecorded.rc, kRecorded.imaging},
       0,
       "Box",
       kFormatNotFound,
       {kDeleted.func, "62x29:\t695\t271\n", kRecorded.rc, kRecorded.imaging}},
      {"rc file missing",
       {kRecorded.func, kRecorded.paperinf, std::nullopt, kRecorded.imaging},
       0,
       "Box",
       kFormatFileFailed,
       {kDeleted.func, kDeleted.paperinf, std::nullopt, kRecorded.imaging}},
      {"imaging-area file missing",
       {kRecorded.func, kRecorded.paperinf, kRecorded.rc, std::nullopt},
       0,
       "Box",
       kFormatFileFailed,
       {kDeleted.func, kDeleted.paperinf, kDeleted.rc, std::nullopt}},
      // The function file's first identifier serves the function file, the
      // paper information file's the other three.
      {"two identifiers for the name",
       kTwoIds,
       0,
       "Box",
       kFormatDone,
       {"[CustomTape]\nZtL031D046A1B2C/Box\n", kDeleted.paperinf, kDeleted.rc,
        kDeleted.imaging}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempRoot root;
    testing::WriteDriverFiles(root, c.before);
    WriteFakePaperTool(root, "kv350e", c.tool_status);
    PaperRequest request = BoxRequest();
    request.szLabel = c.label;
    errno = 0;
    EXPECT_EQ(DeleteLabelFormat(request, FilesOf(root.path(), "kv350e"),
                                OwnFileOps()),
              c.result);
    if (c.result == kFormatFileFailed) {
      EXPECT_EQ(errno, ENOENT);
    }
    ExpectDriverFiles(root, c.after);
    EXPECT_EQ(FakePaperToolCalls(root),
              CallRecord({"-P", "KV350E", "-d", c.label, "-show", "1"}));
  }
}

// Fails each file operation of a deletion in turn: the run either ends as
// it would without the fault or fails, each file holds its old or its new
// content, and only a failed removal leaves a temporary file. (A driver
// file that cannot be opened holds no format: the run then goes another
// way.)
TEST(DeleteLabelFormatTest, EveryFailureIsReportedOrHarmless) {
  const DriverFiles kNotInPaperInf = {kRecorded.func, "62x29:\t695\t271\n",
                                      kRecorded.rc, kRecorded.imaging};
  const DriverFiles kOtherIdInPaperInf = {"[CustomTape]\nZtL031D046B0000/Box\n",
                                          kRecorded.paperinf, kRecorded.rc,
                                          kRecorded.imaging};
  for (const DriverFiles& before :
       {kRecorded, kNotInPaperInf, kOtherIdInPaperInf}) {
    TempRoot clean;
    testing::WriteDriverFiles(clean, before);
    WriteFakePaperTool(clean, "kv350e", 0);
    int clean_result = DeleteLabelFormat(
        BoxRequest(), FilesOf(clean.path(), "kv350e"), OwnFileOps());
    SCOPED_TRACE(*before.paperinf);
    testing::FailEachCall(EIO, false, [&](FaultyFileOps& ops, int) {
      TempRoot root;
      testing::WriteDriverFiles(root, before);
      WriteFakePaperTool(root, "kv350e", 0);
      int result =
          DeleteLabelFormat(BoxRequest(), FilesOf(root.path(), "kv350e"), ops);
      if (ops.failed().empty()) return;
      for (const auto& [path, content] : testing::DriverFilePaths(before))
        EXPECT_TRUE(root.Read(path) == clean.Read(path) ||
                    root.Read(path) == **content)
            << path;
      bool removal_failed = ops.failed() == "Unlink" && result != clean_result;
      EXPECT_LE(testing::TempFilesLeft(root).size(), removal_failed ? 1u : 0u)
          << ops.failed();
      if (ops.failed() == "Open" || ops.failed() == "Fstat") return;
      if (result == clean_result) {
        for (const auto& [path, content] : testing::DriverFilePaths(before))
          EXPECT_EQ(root.Read(path), clean.Read(path)) << path;
      } else {
        EXPECT_EQ(result, kFormatFileFailed) << ops.failed();
        EXPECT_EQ(errno, EIO) << ops.failed();
      }
    });
  }
}

TEST(DeleteLabelFormatTest, MissingPaperToolChangesNothing) {
  TempRoot root;
  testing::WriteDriverFiles(root, kRecorded);
  EXPECT_EQ(DeleteLabelFormat(BoxRequest(), FilesOf(root.path(), "kv350e"),
                              OwnFileOps()),
            kFormatPaperToolFailed);
  ExpectDriverFiles(root, kRecorded);
}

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
// fails: as the change itself would have, the record gone.
TEST(FinishPendingChangeTest, ResultsAndDriverFiles) {
  const PendingChange delete_box = {PendingChange::kDelete, "KV350E", "Box",
                                    kBoxId, ""};
  // An addition of "Box" that a settings run selected before it was undone.
  const PendingChange add_box = {PendingChange::kAdd, "KV350E", "Box", kBoxId,
                                 ""};
  const std::string delete_call =
      CallRecord({"-P", "KV350E", "-d", "Box", "-show", "1"});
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
  } cases[] = {
      {"none", std::nullopt, kRecorded, 0, kFormatDone, 0, kRecorded, ""},
      {"deletion", FormatPendingChange(delete_box), kRecorded, 0, kFormatDone,
       0, kDeleted, ""},
      {"deletion, rc file missing", FormatPendingChange(delete_box), no_rc, 0,
       kFormatFileFailed, ENOENT, no_rc_deleted, ""},
      {"addition", FormatPendingChange(add_box), kRecorded, 0, kFormatDone, 0,
       kDeleted, delete_call},
      {"addition, paper tool fails", FormatPendingChange(add_box), kRecorded,
       1, kFormatPaperToolFailed, 0, kDeleted, delete_call},
      // An addition needs no rc file, and a missing one selects nothing.
      {"addition, rc file missing", FormatPendingChange(add_box), no_rc, 0,
       kFormatDone, 0, no_rc_undone, delete_call},
      {"damaged", "ztpapertoollpr pending change\ndelete\n", kRecorded, 0,
       kFormatFileFailed, EINVAL, kRecorded, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempRoot root;
    testing::WriteDriverFiles(root, c.before);
    WriteFakePaperTool(root, "kv350e", c.tool_status);
    if (c.record) root.Write(testing::kPendingChange, *c.record);
    int result =
        FinishPendingChange(FilesOf(root.path(), "kv350e"), OwnFileOps());
    int error = errno;
    EXPECT_EQ(result, c.result);
    if (c.error != 0) {
      EXPECT_EQ(error, c.error);
    }
    ExpectDriverFiles(root, c.after);
    EXPECT_FALSE(root.Exists(testing::kPendingChange));
    EXPECT_EQ(FakePaperToolCalls(root), c.calls);
  }
}

}  // namespace
}  // namespace zt
