// SPDX-License-Identifier: Apache-2.0
// A run ended by a stop signal (SIGTERM, SIGINT, SIGHUP) while it writes a
// temporary file removes it before it ends by the signal: the change
// record is the one thing it leaves behind, for the next run to finish.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "testing/run_program.h"
#include "testing/settings_texts.h"
#include "testing/temp_root.h"

namespace zt {
namespace {

using testing::RunResult;
using testing::StartedProgram;
using testing::StartProgram;
using testing::TempRoot;

// Large enough that its rewrite lasts a while, within the limit of a
// driver file.
constexpr std::size_t kFillerBytes = std::size_t{64} << 20;
// How often the test tries for a signal that comes while the temporary
// file exists (a run may finish its rewrite between the look and the
// signal), and how long it waits for anything it watches for.
constexpr int kAttempts = 5;
// How soon the test looks again, leaving the run the processor meanwhile.
constexpr auto kLookAgain = std::chrono::milliseconds(1);
constexpr auto kDeadline = std::chrono::seconds(600);

// Lays out kv350e with a function file of kFillerBytes of comment lines.
void WriteLargeModel(const TempRoot& root) {
  std::string func = testing::kExampleFuncFile;
  const std::string filler = "# filler line of the function file\n";
  func.reserve(func.size() + kFillerBytes + filler.size());
  while (func.size() < kFillerBytes) func += filler;
  root.Write(testing::kFunc, func);
  root.Write(testing::kRc, testing::RcText("KV350E"));
  root.Write(testing::kPaperInf,
             "ZtL101D046A1B2C/New Label Format:\t1\t1\n");
  root.Write(testing::kImaging, "ZtL101D046A1B2C:\t4.32\t8.40\t1.00\t1.00\n");
  std::filesystem::create_directories(root / "kv350e/lpd");
  std::filesystem::copy_file(STANDIN_BINARY, root / testing::kTool);
}

TEST(StopSignalE2eTest, ASignalDuringALargeRewriteLeavesNoTemporaryFile) {
  const std::string temp = std::string(testing::kFunc) + ".$$$";
  for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    bool signalled_while_written = false;
    for (int attempt = 0; attempt < kAttempts && !signalled_while_written;
         ++attempt) {
      TempRoot root;
      WriteLargeModel(root);
      const std::string func = root.Read(testing::kFunc);
      StartedProgram run = StartProgram(
          LPR_BINARY,
          {"ztpapertoollpr_kv350e", "-P", "KV350E", "-d", "New Label Format"},
          root.path());
      // Waits for the temporary file to be there: the rewrite has begun.
      auto deadline = std::chrono::steady_clock::now() + kDeadline;
      while (!root.Exists(temp) && !run.HasEnded() &&
             std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(kLookAgain);
      if (run.HasEnded()) continue;  // the rewrite came and went unseen
      ASSERT_TRUE(root.Exists(temp));
      ::kill(run.pid(), signal_number);
      RunResult result = run.Wait();
      EXPECT_EQ(result.signal, signal_number);
      EXPECT_EQ(result.out, "");
      EXPECT_EQ(testing::TempFilesLeft(root), std::vector<std::string>{});
      // The change record stays, for the next run to finish the deletion.
      EXPECT_TRUE(root.Exists(testing::kPendingChange));
      // The signal came while the file was written when the function file
      // is still the old one.
      signalled_while_written = root.Read(testing::kFunc) == func;
    }
    EXPECT_TRUE(signalled_while_written)
        << "no signal came while the temporary file was written";
  }
}

}  // namespace
}  // namespace zt
