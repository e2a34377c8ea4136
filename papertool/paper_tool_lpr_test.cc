// SPDX-License-Identifier: Apache-2.0
#include "papertool/paper_tool_lpr.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <sstream>

#include "filesafety/stale_temp_files.h"
#include "papertool/testing/fake_paper_tool.h"
#include "papertool/testing/label_tests.h"
#include "testing/faulty_file_ops.h"
#include "testing/temp_root.h"

namespace zt {
namespace {

using testing::CallRecord;
using testing::ExpectDriverFiles;
using testing::FakePaperToolCalls;
using testing::kFixedClock;
using testing::FaultyFileOps;
using testing::TempRoot;
using testing::WriteFakePaperTool;

// The banner a test expects, put together here from literals so that it doesn't rest on the tool's
// own text. `model` completes the program name in both example commands, and `display` follows
// "-P" in each. An empty `display` leaves two spaces there: Banner("kv130", "") holds
// "ztpapertoollpr_kv130 -P  -d New".
std::string Banner(const std::string& model, const std::string& display) {
  return "===========================\n"
         " LPRng Paper Size Tool (v 1.0)\tCopyright (C) 2026 Zentavo. All "
         "rights reserved.\n"
         " Usage: ztpapertoollpr_xxxx -P KV-xxxx Printer Name [-n add a Lable "
         "Format Name (<=32 bytes) -w Media Width(unit:mm) -h Media "
         "Height(unit:mm)]/[-d delete Lable Format Name]\n"
         " For example:\n"
         " 1. Add a new Label Format with \"New Label Format\" name and 29mm "
         "width and 70mm length:\n"
         "\t\"ztpapertoollpr_" +
         model + " -P " + display +
         " -n New\\ Label\\ Format -w 29 -h 70\" [enter]\n\n"
         " 2. Remove the Label Format with \"New Label Format\" name:\n"
         "\t\"ztpapertoollpr_" +
         model + " -P " + display +
         " -d New\\ Label\\ Format\" [enter]\n\n"
         "===========================\n";
}


struct ToolRun {
  std::string out;
  int status;
};

// Runs the tool inside the test process, on real files below `root`; args[0] is the program name.
// The fixed clock makes the identifier of a new format predictable, so a test can write out the
// whole "-specid" call that it expects.
ToolRun RunTool(const TempRoot& root, const std::vector<std::string>& args) {
  FileOps ops;
  PaperToolEnv env{root.path(), ops, kFixedClock};
  std::ostringstream out;
  int status = RunPaperToolLpr(args, env, out);
  return {out.str(), status};
}

// The display name is the model in capitals for three of the models and empty for kv130 and
// kv260gs, whose example commands thus show no printer after "-P".
TEST(PrintPaperToolUsageTest, BannerNamesTheModel) {
  struct Case {
    const char* model;
    const char* display;
  } cases[] = {{"kv350e", "KV350E"},
               {"kv340", "KV340"},
               {"kv370ecu", "KV370ECU"},
               {"kv130", ""},
               {"kv260gs", ""}};
  for (const Case& c : cases) {
    // Only the model is set, so the banner has to come out right with every other field of the
    // request at its default.
    PaperRequest request;
    request.szModel = c.model;
    std::ostringstream out;
    PrintPaperToolUsage(request, out);
    EXPECT_EQ(out.str(), Banner(c.model, c.display));
  }
}

// These faults end with status 0, not 255. An empty argument list is reported like a bad program
// name, with nothing before " is invalid.", and a width of 0 counts as a command line fault. The
// folder part of args[0] matters too: "build130/ztpapertoollpr_kv350e" gives the banner of kv130,
// and "kv170/ztpapertoollpr_kv260gs" that of kv170.
TEST(RunPaperToolLprTest, ProgramNameAndCommandLineFaults) {
  TempRoot root;
  WriteFakePaperTool(root, "kv350e");
  struct Case {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"ztpapertoollpr", "-P", "X", "-d", "Box"},
       "ztpapertoollpr is invalid.\n\n"},
      {{}, " is invalid.\n\n"},
      {{"ztpapertoollpr_kv350e"}, Banner("kv350e", "KV350E")},
      {{"ztpapertoollpr_kv350e", "-P", "X"}, Banner("kv350e", "KV350E")},
      {{"ztpapertoollpr_kv350e", "-P", "X", "-n", "A", "-w", "0", "-h", "9"},
       Banner("kv350e", "KV350E")},
      {{"build130/ztpapertoollpr_kv350e", "-P"}, Banner("kv130", "")},
      {{"kv170/ztpapertoollpr_kv260gs"}, Banner("kv170", "")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    ToolRun run = RunTool(root, c.args);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.status, 0);
  }
  // The cases share one root, so this single check after the loop shows that none of them started
  // the paper tool.
  EXPECT_EQ(FakePaperToolCalls(root), "");
}

// The call that deletes "Box". Additions of "Box" make it first as well, whether or not the name
// is recorded.
const std::vector<std::string> kDeleteArgs = {"-P",  "KV350E", "-d",
                                              "Box", "-show",  "1"};
// Driver files of kv350e in which "Box" is recorded, or not.
void WriteDriverFiles(const TempRoot& root, bool recorded, bool rc = true,
                      bool imaging = true) {
  // Without "Box" the files still hold one record, "Shelf" under another identifier, so a lookup
  // has a format to pass over instead of an empty list.
  std::string id = recorded ? "ZtL031D046A1B2C" : "ZtL0520064B0001";
  std::string name = recorded ? "Box" : "Shelf";
  root.Write("kv350e/inf/ztkv350efunc",
             "[CustomTape]\n" + id + "/" + name + "\n");
  root.Write("kv350e/inf/paperinfkv350e", id + "/" + name + ":\t306\t754\n");
  // The rc file selects the recorded format, so deleting "Box" removes the size in use. With `rc`
  // or `imaging` false the file doesn't exist, and opening it fails with ENOENT.
  if (rc) root.Write("kv350e/inf/ztkv350erc", "[X]\nMediaSize=" + id + "\n");
  if (imaging) root.Write("kv350e/inf/ImagingArea", id + ":\t4.32\n");
}

// Status 255 comes with a message only where a driver file gave the error; a failing paper tool
// prints nothing. An unknown name prints its message but ends with 0. `calls` shows how far a run
// got: a missing imaging-area file stops an addition after the deletion call and before the paper
// tool is asked to add.
TEST(RunPaperToolLprTest, ResultsBecomeMessagesAndExitStatuses) {
  const std::string no_file = std::string(std::strerror(ENOENT)) + "\n";
  const std::vector<std::string> add = {"ztpapertoollpr_kv350e",
                                        "-P",
                                        "KV350E",
                                        "-n",
                                        "Box",
                                        "-w",
                                        "29",
                                        "-h",
                                        "70"};
  const std::vector<std::string> del = {"ztpapertoollpr_kv350e", "-P", "KV350E",
                                        "-d", "Box"};
  // The identifier follows from the fixed clock and this name and size. It equals the one
  // WriteDriverFiles records for "Box", so "add again" replaces a record by one with the same
  // identifier.
  const std::string add_call =
      CallRecord({"-P", "KV350E", "-n", "Box", "-w", "29", "-h", "70",
                  "-specid", "ZtL031D046A1B2C", "-show", "1"});
  const std::string delete_call = CallRecord(kDeleteArgs);
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool recorded, rc, imaging;
    // The exit statuses of the scripted paper tool, one for a call that deletes and one for a call
    // that adds, so that either half of an addition can fail alone.
    int delete_status, add_status;
    std::string out;
    int status;
    std::string calls;
  } cases[] = {
      {"delete", del, true, true, true, 0, 0, "", 0, delete_call},
      {"delete unknown", del, false, true, true, 0, 0, "Not found 'Box'\n", 0,
       delete_call},
      {"delete, rc file missing", del, true, false, true, 0, 0, no_file, 255,
       delete_call},
      {"delete, paper tool fails", del, true, true, true, 1, 0, "", 255,
       delete_call},
      {"add new", add, false, true, true, 0, 0, "", 0, delete_call + add_call},
      {"add again", add, true, true, true, 0, 0, "", 0, delete_call + add_call},
      {"add, deletion's paper tool fails", add, true, true, true, 1, 0, "", 255,
       delete_call},
      {"add, deletion cannot open the rc file", add, true, false, true, 0, 0,
       no_file, 255, delete_call},
      {"add, paper tool fails", add, false, true, true, 0, 1, "", 255,
       delete_call + add_call},
      {"add, imaging-area file missing", add, false, true, false, 0, 0, "", 255,
       delete_call},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case, because a run changes the driver files and the record of calls.
    TempRoot root;
    WriteDriverFiles(root, c.recorded, c.rc, c.imaging);
    WriteFakePaperTool(root, "kv350e", c.delete_status, c.add_status);
    ToolRun run = RunTool(root, c.args);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(FakePaperToolCalls(root), c.calls);
  }
}

// A driver file at the size limit: an addition that would pass it fails
// before the paper tool registers anything, also where the function file
// would pass it only by a record after each of its "[CustomTape]" lines, and
// a function file past it is too large, not a file without the format. (The
// files are sparse.)
TEST(RunPaperToolLprTest, NoDriverFileGrowsPastTheSizeLimit) {
  // The record "ZtL031D046A1B2C/Box" with its newline takes 20 bytes. One copy would fit into the
  // 100 bytes left below the limit, but one after each of the ten markers takes 200, so a check
  // that counted a single copy would let this addition through.
  std::string ten_markers;
  for (int i = 0; i < 10; ++i) ten_markers += "[CustomTape]\n";
  // Expected only where the file is already past the limit before the run. An addition that merely
  // would not fit fails with 255 and no message.
  const std::string too_large = std::string(std::strerror(EFBIG)) + "\n";
  const std::vector<std::string> add = {
      "ztpapertoollpr_kv350e", "-P", "KV350E", "-n", "Box", "-w", "29", "-h",
      "70"};
  const std::vector<std::string> del = {"ztpapertoollpr_kv350e", "-P", "KV350E",
                                        "-d", "Box"};
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* file;
    off_t size;
    std::string out;
    std::string start = "";  // the file's first bytes, if not the usual
  } cases[] = {
      {"add, function file nearly full", add, "ztkv350efunc",
       kMaxDriverFileSize - 5, ""},
      {"add, function file of ten marker lines 100 bytes under the limit", add,
       "ztkv350efunc", kMaxDriverFileSize - 100, "", ten_markers},
      {"add, paper information file nearly full", add, "paperinfkv350e",
       kMaxDriverFileSize - 5, ""},
      {"add, imaging-area file nearly full", add, "ImagingArea",
       kMaxDriverFileSize - 5, ""},
      {"add, function file too large", add, "ztkv350efunc",
       kMaxDriverFileSize + 1, too_large},
      {"delete, function file too large", del, "ztkv350efunc",
       kMaxDriverFileSize + 1, too_large},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempRoot root;
    WriteDriverFiles(root, /*recorded=*/false);
    std::string path = root / (std::string("kv350e/inf/") + c.file);
    if (!c.start.empty())
      root.Write(std::string("kv350e/inf/") + c.file, c.start);
    // Extends the file with zero bytes and keeps its beginning, so the marker lines have to be
    // written before this.
    ASSERT_EQ(::truncate(path.c_str(), c.size), 0);
    WriteFakePaperTool(root, "kv350e");
    ToolRun run = RunTool(root, c.args);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.status, 255);
    // The deletion comes before the size checks, so its call is there in each case; a call to add
    // would mean that a format was registered which the files can't record.
    EXPECT_EQ(FakePaperToolCalls(root), CallRecord(kDeleteArgs));
    EXPECT_EQ(std::filesystem::file_size(path), static_cast<uintmax_t>(c.size));
    EXPECT_EQ(root.List("kv350e/inf"),
              (std::vector<std::string>{"ImagingArea", "paperinfkv350e",
                                        "ztkv350efunc", "ztkv350erc"}));
  }
}

// Whatever a run does with the files, once it holds the model's lock it
// removes the temporary files that a killed run left, also those of files
// that it does not rewrite.
TEST(RunPaperToolLprTest, ARunRemovesTheTemporariesOfKilledRuns) {
  // Three ways for a run to end: nothing found, so no file is rewritten; a paper tool that fails
  // on the deletion; and a full addition. The output and status are left to other tests.
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int delete_status, add_status;
  } cases[] = {
      {"delete unknown", {"ztpapertoollpr_kv350e", "-P", "K", "-d", "Box"}, 0,
       0},
      {"paper tool fails",
       {"ztpapertoollpr_kv350e", "-P", "K", "-d", "Shelf"},
       1,
       0},
      {"add",
       {"ztpapertoollpr_kv350e", "-P", "K", "-n", "Box", "-w", "9", "-h", "9"},
       0,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempRoot root;
    WriteDriverFiles(root, /*recorded=*/false);
    WriteFakePaperTool(root, "kv350e", c.delete_status, c.add_status);
    // An empty root gives paths relative to the test folder, as root.Write takes them.
    for (const std::string& temp : ModelTempPaths(FilesOf("", "kv350e")))
      root.Write(temp, "half written");
    RunTool(root, c.args);
    // The exact list shows both that the temporary files are gone and that the four driver files
    // were not removed with them.
    EXPECT_EQ(root.List("kv350e/inf"),
              (std::vector<std::string>{"ImagingArea", "paperinfkv350e",
                                        "ztkv350efunc", "ztkv350erc"}));
  }
}

// A record of a change that the run may not replay fails the run, which
// names it and says why, and leaves it, for every later run too; once it is
// gone, the next run goes ahead.
TEST(RunPaperToolLprTest, ARecordThatIsNotReplayedFailsTheRunAndStays) {
  TempRoot root;
  WriteDriverFiles(root, /*recorded=*/true);
  WriteFakePaperTool(root, "kv350e");
  // Only the header line: ParsePendingChange accepts it, then finds neither "add" nor "delete" and
  // returns false.
  const std::string damaged = "ztpapertoollpr pending change\n";
  root.Write(testing::kPendingChange, damaged, 0600);
  const std::vector<std::string> del = {"ztpapertoollpr_kv350e", "-P", "KV350E",
                                        "-d", "Box"};
  const std::string refusal =
      root / testing::kPendingChange + ": change record not replayed: damaged\n";
  // The second run shows that the first did not clear the record while refusing it. "Box" is
  // recorded, so only the refusal keeps the paper tool from being called.
  for (int run_number = 0; run_number < 2; ++run_number) {
    ToolRun run = RunTool(root, del);
    EXPECT_EQ(run.out, refusal);
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(FakePaperToolCalls(root), "");
    EXPECT_EQ(root.Read(testing::kPendingChange), damaged);
  }
  std::remove((root / testing::kPendingChange).c_str());
  // The same command as before, which now deletes "Box": the refusal left nothing else behind that
  // would stop it.
  ToolRun run = RunTool(root, del);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.status, 0);
}

TEST(RunPaperToolLprTest, AReadErrorInTheLookupFailsTheAddition) {
  TempRoot root;
  WriteDriverFiles(root, /*recorded=*/true, /*rc=*/true, /*imaging=*/true);
  WriteFakePaperTool(root, "kv350e");
  std::string func = root.Read("kv350e/inf/ztkv350efunc");
  FaultyFileOps ops;
  // The lock takes six calls (open, fstat, flock, and open, fstat, close to
  // see that the folder is still in place), the removal of stale temporary
  // files five, the look for a change to finish one; the lookup opens the
  // function file, checks it and reads.
  ops.FailCall(15, EIO);
  PaperToolEnv env{root.path(), ops, kFixedClock};
  std::ostringstream out;
  int status = RunPaperToolLpr({"ztpapertoollpr_kv350e", "-P", "KV350E", "-n",
                                "Box", "-w", "29", "-h", "70"},
                               env, out);
  // Guards the count above: 6 + 5 + 1 calls come first, then open is the 13th, the check the 14th
  // and the read the 15th. When the sequence of file calls changes, this fails and the number
  // given to FailCall has to be counted anew.
  EXPECT_EQ(ops.failed(), "Read");
  EXPECT_EQ(out.str(), std::string(std::strerror(EIO)) + "\n");
  EXPECT_EQ(status, 255);
  // The paper tool deletes before the lookup, so that call has been made; the addition stops there
  // and leaves the function file as it was.
  EXPECT_EQ(FakePaperToolCalls(root), CallRecord(kDeleteArgs));
  EXPECT_EQ(root.Read("kv350e/inf/ztkv350efunc"), func);
}

}  // namespace
}  // namespace zt
