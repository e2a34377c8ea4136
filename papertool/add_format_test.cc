// SPDX-License-Identifier: Apache-2.0
#include "papertool/add_format.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <optional>

#include "common/pending_change.h"
#include "papertool/finish_change.h"
#include "papertool/testing/fake_paper_tool.h"
#include "papertool/testing/label_tests.h"
#include "testing/faulty_file_ops.h"
#include "testing/temp_root.h"

namespace zt {
namespace {

using testing::OwnFileOps;

using testing::CallRecord;
using testing::ExpectDriverFiles;
using testing::FakePaperToolCalls;
using testing::kFixedClock;
using testing::FaultyFileOps;
using testing::TempRoot;
using testing::WriteFakePaperTool;

using testing::DriverFiles;

// The time whose low bits give "A1B2C" at the end of an identifier.

// An addition changes every driver file but the rc file.
constexpr char kRcText[] = "[X]\nMediaSize=62x29\n";

// The driver files, with the rc file above.
DriverFiles Files(std::optional<std::string> func,
                  std::optional<std::string> paperinf,
                  std::optional<std::string> imaging) {
  // The order is function file, paper information file, rc file, imaging-area file, so kRcText
  // goes in third. A nullopt stands for a file that does not exist, while "" is an existing empty
  // one.
  return {std::move(func), std::move(paperinf), kRcText, std::move(imaging)};
}

// The imaging-area file is present but empty, because an addition fails with ENOENT when one of
// the three files it changes is missing.
const DriverFiles kBefore =
    Files("[SelectionItem]\n[CustomTape]\nZtL0520064B0001/Shelf\n",
          "62x29:\t695\t271\n", "");
// The new record goes directly below the [CustomTape] line, ahead of Shelf, while the other two
// files get theirs at the end. In the identifier, 1D is the width 29 in hex and 046 the height 70;
// A1B2C comes from kFixedClock.
const DriverFiles kAfter =
    Files("[SelectionItem]\n[CustomTape]\nZtL101D046A1B2C/New Label Format\n"
          "ZtL0520064B0001/Shelf\n",
          "62x29:\t695\t271\nZtL101D046A1B2C/New Label Format:\t306\t754\n",
          "ZtL101D046A1B2C:\t4.32\t8.40\t77.76\t189.72\n");

// The default size is the one that the identifier and figures in kAfter belong to, so changing a
// default breaks the tests that expect kAfter.
PaperRequest NewLabelRequest(std::int64_t width = 29,
                             std::int64_t height = 70) {
  PaperRequest request;
  request.szModel = "kv350e";
  // The paper tool gets this upper-case name after -P, while the driver files are found by the
  // lower-case model name given to FilesOf.
  request.szPrinter = "KV350E";
  request.szLabel = "New Label Format";
  request.nWidth = width;
  request.nHeight = height;
  return request;
}

TEST(AddLabelFormatTest, RegistersAndRecordsTheFormat) {
  TempRoot root;
  testing::WriteDriverFiles(root, kBefore);
  WriteFakePaperTool(root, "kv350e");
  EXPECT_EQ(AddLabelFormat(NewLabelRequest(), FilesOf(root.path(), "kv350e"),
                           OwnFileOps(), kFixedClock),
            kFormatDone);
  ExpectDriverFiles(root, kAfter);
  // The -specid value has to be the identifier written to the files, or the paper tool and the
  // driver files would know the format by different ones.
  EXPECT_EQ(
      FakePaperToolCalls(root),
      CallRecord({"-P", "KV350E", "-n", "New Label Format", "-w", "29", "-h",
                  "70", "-specid", "ZtL101D046A1B2C", "-show", "1"}));
}

// A file that grows past the limit while the paper tool registers the
// format fails the addition, which is undone: the files rewritten before it
// lose the record, the paper tool is asked to delete the name. Where that
// undoing fails too (the paper tool's deletion), the record of the change
// stays, and the next run finishes the undoing.
TEST(AddLabelFormatTest, AFileGrownDuringThePaperToolUndoesTheAddition) {
  // The loop variable is a copy that the runner reads by reference, so the assignment further down
  // changes what the runner returns without disturbing the loop.
  for (int delete_status : {0, 1}) {
    SCOPED_TRACE(delete_status);
    TempRoot root;
    testing::WriteDriverFiles(root, kBefore);
    const ModelFiles files = FilesOf(root.path(), "kv350e");
    std::vector<std::string> calls;
    // Stands in for the paper tool inside the test process. The arguments begin with -P and the
    // printer, so arguments 2 and 3 are the action (-n or -d) and the format name.
    auto run = [&](const std::string&, const std::vector<std::string>& args) {
      calls.push_back(args.at(2) + " " + args.at(3));
      if (args.at(2) == "-d") return delete_status;
      // Makes the file one byte too long in the middle of the addition. On success truncate
      // returns 0, which counts as a successful registration, so the failure comes from the file
      // and not from the paper tool.
      return ::truncate(files.imaging_area.c_str(), kMaxDriverFileSize + 1);
    };
    EXPECT_EQ(AddLabelFormat(NewLabelRequest(), files, OwnFileOps(),
                             kFixedClock, run),
              kFormatFileFailed);
    // errno must still name the oversized file as the cause, although the undoing has run since.
    EXPECT_EQ(errno, EFBIG);
    EXPECT_EQ(calls, (std::vector<std::string>{"-n New Label Format",
                                               "-d New Label Format"}));
    ::truncate(files.imaging_area.c_str(), 0);
    // The test itself has just emptied the imaging-area file, so it is the function file and the
    // paper information file that prove the undoing here.
    ExpectDriverFiles(root, kBefore);
    EXPECT_EQ(root.Exists(testing::kPendingChange), delete_status != 0);
    if (delete_status == 0) continue;
    PendingRecord left =
        ReadPendingChange(OwnFileOps(), files.pending_change, "kv350e");
    // The kind decides how the next run finishes: for kAdd it also asks the paper tool to delete
    // the name, which it does not do for kDelete.
    EXPECT_EQ(left.change.kind, PendingChange::kAdd);
    EXPECT_EQ(left.change.id, "ZtL101D046A1B2C");
    delete_status = 0;
    // The files have already lost the identifier, so dropping it again changes nothing, and the
    // deletion that failed before is what remains to be done.
    EXPECT_EQ(FinishPendingChange(files, OwnFileOps(), run), kFormatDone);
    EXPECT_EQ(calls.back(), "-d New Label Format");
    ExpectDriverFiles(root, kBefore);
    EXPECT_FALSE(root.Exists(testing::kPendingChange));
  }
}

TEST(AddLabelFormatTest, ResultsAndDriverFiles) {
  // A missing file stays missing. Without a [CustomTape] line the function file is left as it was,
  // yet the format counts as added. Each line that contains the text gets a record below it, even
  // a comment. An unterminated last line is ended first, so "x" becomes "x", a newline and then
  // the record.
  struct Case {
    const char* name;
    DriverFiles before;
    int tool_status;
    int result;
    DriverFiles after;
  } cases[] = {
      {"paper tool fails", kBefore, 1, kFormatPaperToolFailed, kBefore},
      {"function file missing",
       Files(std::nullopt, kBefore.paperinf, ""),
       0,
       kFormatFileFailed,
       Files(std::nullopt, kBefore.paperinf, "")},
      {"paper information file missing",
       Files(kBefore.func, std::nullopt, ""),
       0,
       kFormatFileFailed,
       Files(kBefore.func, std::nullopt, "")},
      {"imaging-area file missing",
       Files(kBefore.func, kBefore.paperinf, std::nullopt),
       0,
       kFormatFileFailed,
       Files(kBefore.func, kBefore.paperinf, std::nullopt)},
      {"no [CustomTape] line",
       Files("[SelectionItem]\n", "", ""),
       0,
       kFormatDone,
       Files("[SelectionItem]\n",
             "ZtL101D046A1B2C/New Label Format:\t306\t754\n", kAfter.imaging)},
      {"two [CustomTape] lines, one a comment",
       Files("[CustomTape]\n# see [CustomTape]\n", "", ""),
       0,
       kFormatDone,
       Files("[CustomTape]\nZtL101D046A1B2C/New Label Format\n"
             "# see [CustomTape]\nZtL101D046A1B2C/New Label Format\n",
             "ZtL101D046A1B2C/New Label Format:\t306\t754\n", kAfter.imaging)},
      {"last lines without newline: the record still gets a line of its own",
       Files("[CustomTape]", "62x29:\t695\t271", "x"),
       0,
       kFormatDone,
       Files("[CustomTape]\nZtL101D046A1B2C/New Label Format\n",
             kAfter.paperinf, "x\n" + *kAfter.imaging)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempRoot root;
    testing::WriteDriverFiles(root, c.before);
    // The third argument is the status for deletions and the fourth the one for registrations, so
    // only the registration fails here.
    WriteFakePaperTool(root, "kv350e", 0, c.tool_status);
    // Cleared so that an ENOENT left by an earlier case cannot satisfy the check below.
    errno = 0;
    EXPECT_EQ(AddLabelFormat(NewLabelRequest(), FilesOf(root.path(), "kv350e"),
                             OwnFileOps(), kFixedClock),
              c.result);
    if (c.result == kFormatFileFailed) {
      EXPECT_EQ(errno, ENOENT);
      // A missing file dooms the addition before the paper tool registers it.
      EXPECT_EQ(FakePaperToolCalls(root), "");
    }
    ExpectDriverFiles(root, c.after);
  }
}

TEST(AddLabelFormatTest, SizesEnterTheRecords) {
  // The identifier keeps three hex digits of the height: 4166 is 0x1046 and gives 046, the same as
  // 70, and 4096 is 0x1000 and gives 000. The figures still follow the full height. A height of 1
  // gives negative figures, which are written as they are.
  struct Case {
    std::int64_t width, height;
    const char* id;
    const char* paperinf;
    const char* imaging;
  } cases[] = {
      {29, 4166, "ZtL101D046A1B2C", "306\t49059",
       "4.32\t8.40\t77.76\t11782.82"},
      {29, 4096, "ZtL101D000A1B2C", "306\t48233",
       "4.32\t8.40\t77.76\t11584.69"},
      {54, 29, "ZtL103601DA1B2C", "590\t271", "5.76\t8.40\t147.08\t73.68"},
      {255, 1, "ZtL10FF001A1B2C", "2971\t-58", "4.32\t8.40\t717.42\t-5.57"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    TempRoot root;
    testing::WriteDriverFiles(root, Files("[CustomTape]\n", "", ""));
    WriteFakePaperTool(root, "kv350e");
    EXPECT_EQ(AddLabelFormat(NewLabelRequest(c.width, c.height),
                             FilesOf(root.path(), "kv350e"), OwnFileOps(),
                             kFixedClock),
              kFormatDone);
    // A std::string, because the expected texts below are built with + from literals and char
    // pointers.
    std::string id = c.id;
    ExpectDriverFiles(root, Files("[CustomTape]\n" + id + "/New Label Format\n",
                            id + "/New Label Format:\t" + c.paperinf + "\n",
                            id + ":\t" + c.imaging + "\n"));
    // The paper tool gets the full decimal size, 4166 for instance, even where the identifier
    // holds only its low digits.
    EXPECT_EQ(
        FakePaperToolCalls(root),
        CallRecord({"-P", "KV350E", "-n", "New Label Format", "-w",
                    std::to_string(c.width), "-h", std::to_string(c.height),
                    "-specid", id, "-show", "1"}));
  }
}

TEST(AddLabelFormatTest, SizeThatCannotBeRecordedIsRefused) {
  TempRoot root;
  testing::WriteDriverFiles(root, kBefore);
  WriteFakePaperTool(root, "kv350e");
  // 256 is one more than the widest size recorded above: 255 is FF, while 256 would need a third
  // hex digit. Unlike a large height, it is refused and not cut down.
  EXPECT_EQ(
      AddLabelFormat(NewLabelRequest(256, 70), FilesOf(root.path(), "kv350e"),
                     OwnFileOps(), kFixedClock),
      kFormatFileFailed);
  EXPECT_EQ(errno, EINVAL);
  ExpectDriverFiles(root, kBefore);
  // The refusal comes before the registration, so there is nothing to undo.
  EXPECT_EQ(FakePaperToolCalls(root), "");
}

// Fails each file operation of an addition in turn: every driver file is
// either as before or complete with its record, never partly written.
TEST(AddLabelFormatTest, FailuresLeaveEachFileWhole) {
  TempRoot root;
  WriteFakePaperTool(root, "kv350e");
  testing::FailEachCall(ENOSPC, false, [&](FaultyFileOps& ops, int) {
    // All rounds share one root, so the files are put back each time; otherwise a round would
    // start from what the last one left.
    testing::WriteDriverFiles(root, kBefore);
    int result = AddLabelFormat(
        NewLabelRequest(), FilesOf(root.path(), "kv350e"), ops, kFixedClock);
    // Saved at once, since the file calls that follow may change errno.
    int error = errno;
    // A record of the change stays only where removing it failed: a run
    // that reports the format added leaves none, or the next run would
    // undo the addition.
    bool recorded = root.Exists(testing::kPendingChange);
    // Removed so that the next round does not begin with a change left pending by this one.
    if (recorded) std::remove((root / testing::kPendingChange).c_str());
    EXPECT_FALSE(recorded && result == kFormatDone) << ops.failed();
    DriverFiles now = testing::ReadDriverFiles(root);
    EXPECT_EQ(now.rc, kRcText);
    // Each file is judged by itself, so a failed run may leave one file with its record and
    // another without.
    EXPECT_TRUE(now.func == kBefore.func || now.func == kAfter.func);
    EXPECT_TRUE(now.paperinf == kBefore.paperinf ||
                now.paperinf == kAfter.paperinf);
    EXPECT_TRUE(now.imaging == kBefore.imaging ||
                now.imaging == kAfter.imaging);
    ExpectDriverFiles(root, now);  // and no temporary file
    // A failed close may be harmless, but then all the records must be there. One that makes the
    // addition fail goes on to the checks at the end, like other faults.
    if (result == kFormatDone && ops.failed() == "Close") {
      // A file opened only to see its size, or a flushed folder: nothing
      // lost on close.
      ExpectDriverFiles(root, kAfter);
      return;
    }
    // No fault was hit in this round, so it has to end as a plain addition does.
    if (ops.failed().empty()) {
      EXPECT_EQ(result, kFormatDone);
      ExpectDriverFiles(root, kAfter);
      return;
    }
    // Any other fault has to be reported, with the errno of the injected failure and not that of a
    // later cleanup step.
    EXPECT_EQ(result, kFormatFileFailed) << ops.failed();
    EXPECT_EQ(error, ENOSPC) << ops.failed();
  });
}

}  // namespace
}  // namespace zt
