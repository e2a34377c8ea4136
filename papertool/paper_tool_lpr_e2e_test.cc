// SPDX-License-Identifier: Apache-2.0
// Runs the built ztpapertoollpr in a folder that holds a model's driver files
// and a scripted paper tool.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <map>

#include "filesafety/file_ops.h"
#include "papertool/testing/fake_paper_tool.h"
#include "testing/run_program.h"
#include "testing/temp_root.h"

namespace zt {
namespace {

using testing::CallRecord;
using testing::FakePaperToolCalls;
using testing::kKilledBySignal;
using testing::RunProgram;
using testing::RunResult;
using testing::TempRoot;
using testing::WriteFakePaperTool;

using testing::kFunc;
using testing::kImaging;
using testing::kPaperInf;
using testing::kRc;

// Starts the built binary as a separate process and checks what a user of it would see: its
// output, its exit status and the driver files it leaves. A test makes its own temporary root,
// writes the scripted paper tool there and, where the run gets past the command line, the driver
// files of kv350e first. The program name in argv[0] selects the model, so it is passed in full
// with every run. The scripted tool keeps a log of its calls, which shows how far a run got. Later
// setup steps overwrite earlier ones, so their order matters.
RunResult RunTool(const TempRoot& root, const std::vector<std::string>& argv) {
  return RunProgram(E2E_BINARY, argv, root.path());
}

// Spelled out rather than composed from the tool's constants, so that a changed version, notice or
// name limit shows up as a failing comparison. The tabs, backslashes and blank lines count, as the
// whole output is compared.
const char kBanner350[] =
    "===========================\n"
    " LPRng Paper Size Tool (v 1.0)\tCopyright (C) 2026 Zentavo. All rights "
    "reserved.\n"
    " Usage: ztpapertoollpr_xxxx -P KV-xxxx Printer Name [-n add a Lable "
    "Format Name (<=32 bytes) -w Media Width(unit:mm) -h Media "
    "Height(unit:mm)]/[-d delete Lable Format Name]\n"
    " For example:\n"
    " 1. Add a new Label Format with \"New Label Format\" name and 29mm width "
    "and 70mm length:\n"
    "\t\"ztpapertoollpr_kv350e -P KV350E -n New\\ Label\\ Format -w 29 -h "
    "70\" [enter]\n\n"
    " 2. Remove the Label Format with \"New Label Format\" name:\n"
    "\t\"ztpapertoollpr_kv350e -P KV350E -d New\\ Label\\ Format\" "
    "[enter]\n\n"
    "===========================\n";

// A model with one built-in size, 62x29, which the rc file selects, and no label format of its
// own. The marker line ends the function file, so a first record lands at the very end of it. The
// Copies lines are there to show that other settings survive a rewrite.
void WriteDriverFiles(const TempRoot& root) {
  root.Write(kFunc, "[SelectionItem]\nCopies={1~999}\n[CustomTape]\n");
  root.Write(kPaperInf, "62x29:\t695\t271\n");
  root.Write(kRc, "[KV350E]\nCopies=1\nMediaSize=62x29\n");
  root.Write(kImaging, "62x29:\t4.32\t8.40\t171.16\t73.68\n");
}

// A usage banner and an unusable program name both end with status 0, so a caller can tell them
// from success by the output alone.
TEST(PaperToolLprE2eTest, UsageAndProgramName) {
  TempRoot root;
  WriteFakePaperTool(root, "kv350e");
  // The first three command lines lack an action, the fourth asks for an addition and a deletion
  // at once, and the last has a program name without a model.
  struct Case {
    std::vector<std::string> argv;
    std::string out;
  } cases[] = {
      {{"ztpapertoollpr_kv350e"}, kBanner350},
      {{"ztpapertoollpr_kv350e", "-P", "KV350E"}, kBanner350},
      {{"ztpapertoollpr_kv350e", "-P"}, kBanner350},
      {{"ztpapertoollpr_kv350e", "-P", "KV350E", "-n", "A", "-w", "29", "-h",
        "70", "-d", "A"},
       kBanner350},
      {{"ztpapertoollpr", "-P", "KV350E", "-d", "A"},
       "ztpapertoollpr is invalid.\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.argv));
    RunResult result = RunTool(root, c.argv);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
  }
  // The folder part of the program name takes part in the search for the model: build130 wins over
  // kv350e. The banner has nothing to show as the display name of kv130, which leaves two spaces
  // after -P.
  RunResult result = RunTool(root, {"build130/ztpapertoollpr_kv350e"});
  EXPECT_NE(result.out.find("\"ztpapertoollpr_kv130 -P  -d New"),
            std::string::npos);
  // All runs above share one root, so one look at the log covers them. They returned before taking
  // the lock, which is also why no driver files were needed.
  EXPECT_EQ(FakePaperToolCalls(root), "");
}

// Adds a format, adds it again (which replaces it), and deletes it.
TEST(PaperToolLprE2eTest, AddReplaceAndDelete) {
  TempRoot root;
  WriteDriverFiles(root);
  WriteFakePaperTool(root, "kv350e");
  // The name is one argument with plain spaces; the backslashes in the banner are for a shell, and
  // none is involved here.
  const std::vector<std::string> add = {"ztpapertoollpr_kv350e",
                                        "-P",
                                        "KV350E",
                                        "-n",
                                        "New Label Format",
                                        "-w",
                                        "29",
                                        "-h",
                                        "70"};
  RunResult result = RunTool(root, add);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);

  std::string func = root.Read(kFunc);
  // The id begins with values of the request in hexadecimal: 10 for the 16 bytes of the name, 1D
  // for the width 29 and 046 for the height 70. The last five of its 15 characters can't be
  // foreseen here, so the whole id is read back from the file.
  std::size_t at = func.find("ZtL101D046");
  ASSERT_NE(at, std::string::npos) << func;
  std::string id = func.substr(at, 15);
  EXPECT_EQ(func, "[SelectionItem]\nCopies={1~999}\n[CustomTape]\n" + id +
                      "/New Label Format\n");
  EXPECT_EQ(root.Read(kPaperInf),
            "62x29:\t695\t271\n" + id + "/New Label Format:\t306\t754\n");
  // The imaging-area line is keyed by the id alone, while the two files above carry the id and the
  // name.
  EXPECT_EQ(root.Read(kImaging), "62x29:\t4.32\t8.40\t171.16\t73.68\n" + id +
                                     ":\t4.32\t8.40\t77.76\t189.72\n");
  EXPECT_EQ(root.Mode(kFunc), 0666u);
  // An addition first has the paper tool delete the name, even when it is new, and goes on when
  // there was nothing to delete. The id passed with -specid must be the one in the files, or the
  // two would describe different formats.
  EXPECT_EQ(FakePaperToolCalls(root),
            CallRecord({"-P", "KV350E", "-d", "New Label Format", "-show", "1",
                        "-P", "KV350E", "-n", "New Label Format", "-w", "29",
                        "-h", "70", "-specid", id, "-show", "1"}));

  // The printer selects the format; adding the name again replaces it.
  root.Write(kRc, "[KV350E]\nCopies=1\nMediaSize=" + id + "\n");
  result = RunTool(root, add);
  EXPECT_EQ(result.status, 0);
  // The deletion inside the replacement removes the selected format, so the selection falls back
  // to 29x90. The addition that follows does not select the new id.
  EXPECT_EQ(root.Read(kRc), "[KV350E]\nCopies=1\nMediaSize=29x90\n");
  func = root.Read(kFunc);
  EXPECT_EQ(func.find(id), std::string::npos) << "old record stays";
  // The first and the last match are the same, so the replacement did not leave two records with
  // this prefix.
  EXPECT_EQ(func.find("ZtL101D046"), func.rfind("ZtL101D046"));

  result = RunTool(root, {"ztpapertoollpr_kv350e", "-P", "KV350E", "-d",
                          "New Label Format"});
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(root.Read(kFunc),
            "[SelectionItem]\nCopies={1~999}\n[CustomTape]\n");
  EXPECT_EQ(root.Read(kPaperInf), "62x29:\t695\t271\n");
  EXPECT_EQ(root.Read(kImaging), "62x29:\t4.32\t8.40\t171.16\t73.68\n");
  // The exact list also shows that no temporary file stays behind in the folder after three runs.
  EXPECT_EQ(root.List("kv350e/inf"),
            (std::vector<std::string>{"ImagingArea", "paperinfkv350e",
                                      "ztkv350efunc", "ztkv350erc"}));
}

// The bytes of every file of kv350e's "inf" folder, by name.
std::map<std::string, std::string> DriverFileBytes(const TempRoot& root) {
  // Keyed by name, so that comparing two such maps catches a file that appeared or vanished as
  // well as a changed byte.
  std::map<std::string, std::string> files;
  for (const std::string& name : root.List("kv350e/inf"))
    files[name] = root.Read("kv350e/inf/" + name);
  return files;
}

// Records the format "Box" in the function and paper information files.
void RecordBox(const TempRoot& root) {
  // Call it after WriteDriverFiles, whose versions of these two files it replaces. The rc file
  // still selects 62x29, so deleting Box does not change the selection.
  root.Write(kFunc, "[CustomTape]\nZtL031D046A1B2C/Box\n");
  root.Write(kPaperInf, "ZtL031D046A1B2C/Box:\t306\t754\n");
}

TEST(PaperToolLprE2eTest, FailuresAndTheirMessages) {
  const std::vector<std::string> del = {"ztpapertoollpr_kv350e", "-P", "X",
                                        "-d", "Box"};
  const std::vector<std::string> add = {
      "ztpapertoollpr_kv350e", "-P", "X", "-n", "Box", "-w", "29", "-h", "70"};
  // The fields recorded and rc shape the files before the run. The two statuses are what the
  // scripted paper tool ends with when it is called to delete and to add.
  struct Case {
    const char* name;
    std::vector<std::string> argv;
    bool recorded;
    bool rc;
    int delete_status, add_status;
    std::string out;
    int status;
  } cases[] = {
      {"unknown name", del, false, true, 0, 0, "Not found 'Box'\n", 0},
      {"rc file missing", del, true, false, 0, 0,
       std::string(std::strerror(ENOENT)) + "\n", 255},
      {"paper tool fails to delete", del, true, true, 1, 0, "", 255},
      {"paper tool fails before adding", add, true, true, 1, 0, "", 255},
      {"paper tool killed while adding", add, false, true, 0, kKilledBySignal,
       "", 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempRoot root;
    WriteDriverFiles(root);
    if (c.recorded) RecordBox(root);
    // The file goes before the snapshot below, so the expected map has no entry for it either.
    if (!c.rc) ::unlink((root / kRc).c_str());
    WriteFakePaperTool(root, "kv350e", c.delete_status, c.add_status);
    std::map<std::string, std::string> expected = DriverFileBytes(root);
    // A deletion rewrites the function file and the paper information file before it opens the rc
    // file, and a failure there does not undo them. In the other cases the run must leave every
    // byte as it was, since the paper tool failed before the files were touched or the name was
    // unknown.
    if (!c.rc) {  // the two files before the rc file lost the record
      expected["ztkv350efunc"] = "[CustomTape]\n";
      expected["paperinfkv350e"] = "";
    }
    RunResult result = RunTool(root, c.argv);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(DriverFileBytes(root), expected);
  }
}

// Every deletion that finds the format replaces the rc file, also when the
// rc file selects another size: a new file with mode 0666 and the same bytes.
// A deletion that finds nothing leaves it alone.
TEST(PaperToolLprE2eTest, ADeletionThatFindsTheFormatReplacesTheRcFile) {
  struct Case {
    const char* name;
    bool recorded;
    bool replaced;
  } cases[] = {{"format found", true, true}, {"unknown name", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempRoot root;
    WriteDriverFiles(root);
    if (c.recorded) RecordBox(root);
    // A mode other than the 0666 of a rewritten file, so that the mode tells afterwards whether
    // the file was replaced.
    ASSERT_EQ(::chmod((root / kRc).c_str(), 0644), 0);
    WriteFakePaperTool(root, "kv350e");
    struct stat before, after;
    ASSERT_EQ(::stat((root / kRc).c_str(), &before), 0);
    RunResult result =
        RunTool(root, {"ztpapertoollpr_kv350e", "-P", "X", "-d", "Box"});
    EXPECT_EQ(result.status, 0);
    ASSERT_EQ(::stat((root / kRc).c_str(), &after), 0);
    EXPECT_EQ(root.Read(kRc), "[KV350E]\nCopies=1\nMediaSize=62x29\n");
    // A replacement is a new file put in the old one's place, so it has another inode number even
    // when the bytes are equal.
    EXPECT_EQ(after.st_ino != before.st_ino, c.replaced);
    EXPECT_EQ(root.Mode(kRc), c.replaced ? 0666u : 0644u);
  }
}

std::vector<std::string> AddArgs(const std::string& name) {
  return {
      "ztpapertoollpr_kv350e", "-P", "X", "-n", name, "-w", "29", "-h", "70"};
}

// A "[CustomTape]" line at the end of the file without a newline keeps its
// own line through an addition, so deleting the format leaves the marker and
// later additions are still recorded.
TEST(PaperToolLprE2eTest, TheMarkerSurvivesAsTheLastLineWithoutNewline) {
  TempRoot root;
  WriteDriverFiles(root);
  // If the first record were appended straight after these bytes, it would join the marker's line,
  // and deleting the record would take the marker with it.
  root.Write(kFunc, "[SelectionItem]\nCopies={1~999}\n[CustomTape]");
  WriteFakePaperTool(root, "kv350e");
  // The last addition is the real check: it has a place for its record only if the marker outlived
  // the deletion before it.
  for (const std::vector<std::string>& argv :
       {AddArgs("Shelf"),
        {"ztpapertoollpr_kv350e", "-P", "X", "-d", "Shelf"},
        AddArgs("Box")}) {
    RunResult result = RunTool(root, argv);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.status, 0);
  }
  std::string func = root.Read(kFunc);
  const std::string head = "[SelectionItem]\nCopies={1~999}\n[CustomTape]\n";
  ASSERT_EQ(func.substr(0, head.size()), head);
  // Skips the 15 characters of the id, which differ from run to run.
  EXPECT_EQ(func.substr(head.size() + 15), "/Box\n");
}

// A name that holds the marker would make its record a marker line: the
// banner, and nothing changes.
TEST(PaperToolLprE2eTest, ANameHoldingTheMarkerIsRefused) {
  TempRoot root;
  WriteDriverFiles(root);
  WriteFakePaperTool(root, "kv350e");
  std::map<std::string, std::string> before = DriverFileBytes(root);
  RunResult result = RunTool(root, AddArgs("x[CustomTape]"));
  // The name is refused with the command line, before the lock is taken, so the answer is the
  // banner and status 0 rather than a failure.
  EXPECT_EQ(result.out, kBanner350);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(FakePaperToolCalls(root), "");
  EXPECT_EQ(DriverFileBytes(root), before);
}

// A record whose name holds the marker, which anyone may write into the
// function file, is deleted like any other: from every file, the rc file
// selecting 29x90 again, the paper tool asked with the name as it is.
TEST(PaperToolLprE2eTest, ANameHoldingTheMarkerCanBeDeleted) {
  const std::string name = "a[CustomTape]x";
  const std::string id = "ZtL0E1D046A1B2C";
  TempRoot root;
  WriteDriverFiles(root);
  root.Write(kFunc, "[CustomTape]\n" + id + "/" + name + "\n");
  root.Write(kPaperInf, "62x29:\t695\t271\n" + id + "/" + name +
                            ":\t306\t754\n");
  root.Write(kRc, "[KV350E]\nMediaSize=" + id + "\n");
  root.Write(kImaging, id + ":\t4.32\t8.40\t77.76\t189.72\n");
  WriteFakePaperTool(root, "kv350e");
  RunResult result =
      RunTool(root, {"ztpapertoollpr_kv350e", "-P", "X", "-d", name});
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(FakePaperToolCalls(root),
            CallRecord({"-P", "X", "-d", name, "-show", "1"}));
  EXPECT_EQ(DriverFileBytes(root),
            (std::map<std::string, std::string>{
                {"ImagingArea", ""},
                {"paperinfkv350e", "62x29:\t695\t271\n"},
                {"ztkv350efunc", "[CustomTape]\n"},
                {"ztkv350erc", "[KV350E]\nMediaSize=29x90\n"}}));
}

// A driver file that grows while the paper tool registers the format, so
// that the addition no longer fits it (anyone may write the files), ends
// the addition as one found doomed before the paper tool: status 255, no
// output. The files agree: the records written before the grown file are
// dropped again, the paper tool is asked to delete the name, and no record
// of the change, nor a temporary file, is left. The grown file is not
// replaced. (The files are grown sparse.)
TEST(PaperToolLprE2eTest, AFileGrownDuringThePaperToolUndoesTheAddition) {
  const std::vector<std::string> add = {"ztpapertoollpr_kv350e", "-P", "X",
                                        "-n", "Box", "-w", "29", "-h", "70"};
  const std::string del = CallRecord({"-P", "X", "-d", "Box", "-show", "1"});
  struct Case {
    const char* file;
    off_t size;
  } cases[] = {
      {"ztkv350efunc", kMaxDriverFileSize + 1},
      // Still read, but too large once the record is appended.
      {"paperinfkv350e", kMaxDriverFileSize - 5},
      {"paperinfkv350e", kMaxDriverFileSize + 1},
      {"ImagingArea", kMaxDriverFileSize + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " grown to " + std::to_string(c.size));
    TempRoot root;
    WriteDriverFiles(root);
    const std::string path = root / (std::string("kv350e/inf/") + c.file);
    WriteFakePaperTool(root, "kv350e", 0, 0,
                       "/usr/bin/truncate -s " + std::to_string(c.size) +
                           " '" + path + "'");
    std::map<std::string, std::string> before = DriverFileBytes(root);
    struct stat grown_before;
    ASSERT_EQ(::stat(path.c_str(), &grown_before), 0);

    RunResult result = RunTool(root, add);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 255);
    const std::string calls = FakePaperToolCalls(root);
    EXPECT_TRUE(calls.starts_with(del + "-P\nX\n-n\nBox\n")) << calls;
    EXPECT_TRUE(calls.ends_with("-show\n1\n" + del)) << calls;
    struct stat grown;
    ASSERT_EQ(::stat(path.c_str(), &grown), 0);
    EXPECT_EQ(grown.st_ino, grown_before.st_ino);
    EXPECT_EQ(grown.st_size, c.size);
    ::truncate(path.c_str(), 0);
    std::map<std::string, std::string> after = DriverFileBytes(root);
    after.erase(c.file);
    before.erase(c.file);
    EXPECT_EQ(after, before);
  }
}

// A driver file past the size limit is never read whole nor rewritten, and
// is reported too large.
TEST(PaperToolLprE2eTest, AHugeFunctionFileIsNeitherReadNorRewritten) {
  TempRoot root;
  WriteDriverFiles(root);
  WriteFakePaperTool(root, "kv350e");
  // Extends the file to 1 GiB with a hole, which takes next to no disk space. The shift is done in
  // off_t so that its width fits the size.
  ASSERT_EQ(::truncate((root / kFunc).c_str(), off_t{1} << 30), 0);
  struct stat before, after;
  ASSERT_EQ(::stat((root / kFunc).c_str(), &before), 0);
  RunResult result = RunTool(root, AddArgs("Box"));
  // The message comes from the deletion that starts an addition: it looks the name up in the
  // function file and reports errno when that fails.
  EXPECT_EQ(result.out, std::string(std::strerror(EFBIG)) + "\n");
  EXPECT_EQ(result.status, 255);
  ASSERT_EQ(::stat((root / kFunc).c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);  // not replaced
  EXPECT_EQ(after.st_size, before.st_size);
  // Writing the contents back in place would allocate blocks for the hole, even with the size and
  // the inode unchanged.
  EXPECT_EQ(after.st_blocks, before.st_blocks);  // still sparse
  EXPECT_EQ(root.List("kv350e/inf").size(), 4u);
}

}  // namespace
}  // namespace zt
