// SPDX-License-Identifier: Apache-2.0
#include "papertool/paper_tool.h"

#include <gtest/gtest.h>

#include "papertool/testing/fake_paper_tool.h"
#include "testing/temp_root.h"

namespace zt {
namespace {

using testing::CallRecord;
using testing::FakePaperToolCalls;
using testing::kKilledBySignal;
using testing::TempRoot;
using testing::WriteFakePaperTool;

using testing::kTool;

// The values hold spaces, quotes, a variable, backquotes and other characters that a shell would
// act on, and one is empty. They arrive unchanged only if no shell splits or expands them.
TEST(RunPaperToolTest, PassesEachValueAsOneArgumentUnchanged) {
  TempRoot root;
  WriteFakePaperTool(root, "kv350e");
  std::vector<std::string> args = {
      "-P", "my printer", "-n", "it's \"$HOME\" `id` *; \\ |", "-w", ""};
  EXPECT_EQ(RunPaperTool(root / kTool, args), 0);
  EXPECT_EQ(FakePaperToolCalls(root), CallRecord(args));
}

TEST(RunPaperToolTest, OnlyExitStatusZeroSucceeds) {
  struct Case {
    int status;
    int result;
  } cases[] = {{0, 0}, {1, -1}, {255, -1}, {kKilledBySignal, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    TempRoot root;
    // The status goes in as that of an addition, which the "-n" call below gets.
    WriteFakePaperTool(root, "kv350e", 0, c.status);
    EXPECT_EQ(RunPaperTool(root / kTool, {"-P", "X", "-n", "A"}), c.result);
    // The call is recorded for failures too, so -1 here comes from how the program ended, not from
    // a failed start.
    EXPECT_EQ(FakePaperToolCalls(root), CallRecord({"-P", "X", "-n", "A"}));
  }
}

// A program that can't start gives the same -1 as one that fails.
TEST(RunPaperToolTest, ProgramThatCannotStartFails) {
  TempRoot root;
  EXPECT_EQ(RunPaperTool(root / kTool, {"-P", "X"}), -1);  // missing
  root.Write(kTool, "#!/bin/sh\nexit 0\n", 0644);          // not executable
  EXPECT_EQ(RunPaperTool(root / kTool, {"-P", "X"}), -1);
  EXPECT_EQ(RunPaperTool(root / "kv350e/lpd", {"-P", "X"}), -1);  // a folder
}

}  // namespace
}  // namespace zt
