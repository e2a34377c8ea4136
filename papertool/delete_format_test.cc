// SPDX-License-Identifier: Apache-2.0
#include "papertool/delete_format.h"

#include <gtest/gtest.h>

#include <optional>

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
using testing::kKilledBySignal;
using testing::kRecorded;
using testing::OwnFileOps;
using testing::TempRoot;
using testing::WriteFakePaperTool;

// The size fields are left alone, because a deletion passes the paper tool only the printer and
// the name.
PaperRequest BoxRequest() {
  PaperRequest request;
  request.szModel = "kv350e";
  request.szPrinter = "KV350E";
  request.szLabel = "Box";
  return request;
}

TEST(DeleteLabelFormatTest, ResultsAndDriverFiles) {
  // The first Box record in the function file has an identifier that the other files do not use;
  // the second has the one they share.
  const DriverFiles kTwoIds = {
      "[CustomTape]\nZtL031D046B0000/Box\nZtL031D046A1B2C/Box\n",
      kRecorded.paperinf, kRecorded.rc, kRecorded.imaging};
  // The files change in the order function, paper information, rc, imaging-area, and a failure
  // leaves the earlier ones rewritten: without an rc file, the first two have lost the format and
  // the imaging-area file still holds it. A name missing from the paper information file ends the
  // run after the function file. Names must match in full and in case, so "box" and "Bo" find
  // nothing.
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
    // Cleared so that the ENOENT checked below must come from this case.
    errno = 0;
    EXPECT_EQ(DeleteLabelFormat(request, FilesOf(root.path(), "kv350e"),
                                OwnFileOps()),
              c.result);
    if (c.result == kFormatFileFailed) {
      EXPECT_EQ(errno, ENOENT);
    }
    ExpectDriverFiles(root, c.after);
    // The call is expected in every case, even where the name is not found, because the paper tool
    // runs before the lookup.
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
  // The three starting states take different ways through the deletion: one identifier in all
  // files, a stop after the function file, and one identifier for the function file with another
  // for the rest.
  const DriverFiles kNotInPaperInf = {kRecorded.func, "62x29:\t695\t271\n",
                                      kRecorded.rc, kRecorded.imaging};
  const DriverFiles kOtherIdInPaperInf = {"[CustomTape]\nZtL031D046B0000/Box\n",
                                          kRecorded.paperinf, kRecorded.rc,
                                          kRecorded.imaging};
  for (const DriverFiles& before :
       {kRecorded, kNotInPaperInf, kOtherIdInPaperInf}) {
    // A run without faults on the same files gives the result and contents that each faulty run is
    // compared with.
    TempRoot clean;
    testing::WriteDriverFiles(clean, before);
    WriteFakePaperTool(clean, "kv350e", 0);
    int clean_result = DeleteLabelFormat(
        BoxRequest(), FilesOf(clean.path(), "kv350e"), OwnFileOps());
    SCOPED_TRACE(*before.paperinf);
    testing::FailEachCall(EIO, false, [&](FaultyFileOps& ops, int) {
      // A new root for each round keeps temporary files and records left by one fault out of the
      // next.
      TempRoot root;
      testing::WriteDriverFiles(root, before);
      WriteFakePaperTool(root, "kv350e", 0);
      int result =
          DeleteLabelFormat(BoxRequest(), FilesOf(root.path(), "kv350e"), ops);
      // The fault was never reached, so this round has nothing to show beyond the clean run.
      if (ops.failed().empty()) return;
      for (const auto& [path, content] : testing::DriverFilePaths(before))
        EXPECT_TRUE(root.Read(path) == clean.Read(path) ||
                    root.Read(path) == **content)
            << path;
      // One temporary file is allowed only when a failed Unlink also changed the result. If the
      // result is that of the clean run, none may be left.
      bool removal_failed = ops.failed() == "Unlink" && result != clean_result;
      EXPECT_LE(testing::TempFilesLeft(root).size(), removal_failed ? 1u : 0u)
          << ops.failed();
      // A failed Open or Fstat can make a file look as if it held no format, which changes the
      // result without an error, so only the checks above apply.
      if (ops.failed() == "Open" || ops.failed() == "Fstat") return;
      // With the clean run's result, each file must also have the clean run's content: a run may
      // not report success and leave a file unchanged.
      if (result == clean_result) {
        for (const auto& [path, content] : testing::DriverFilePaths(before))
          EXPECT_EQ(root.Read(path), clean.Read(path)) << path;
      } else {
        // A result that differs from the clean run must be a reported file failure that carries
        // the injected error.
        EXPECT_EQ(result, kFormatFileFailed) << ops.failed();
        EXPECT_EQ(errno, EIO) << ops.failed();
      }
    });
  }
}

// No fake paper tool is written here, so starting it fails, and the deletion returns before it
// looks up the name or records a change.
TEST(DeleteLabelFormatTest, MissingPaperToolChangesNothing) {
  TempRoot root;
  testing::WriteDriverFiles(root, kRecorded);
  EXPECT_EQ(DeleteLabelFormat(BoxRequest(), FilesOf(root.path(), "kv350e"),
                              OwnFileOps()),
            kFormatPaperToolFailed);
  ExpectDriverFiles(root, kRecorded);
}

}  // namespace
}  // namespace zt
