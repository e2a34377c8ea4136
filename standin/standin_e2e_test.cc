// SPDX-License-Identifier: Apache-2.0
// Runs the built stand-in, alone and under the label format tool.
#include <gtest/gtest.h>

#include <filesystem>

#include "testing/run_program.h"
#include "testing/temp_root.h"

namespace zt::standin {
namespace {

using zt::testing::RunProgram;
using zt::testing::RunResult;
using zt::testing::TempRoot;

using testing::kTool;
constexpr const char* kFormats = "kv350e/lpd/ztpapertoolcups.formats";

// Installs a copy of the stand-in as kv350e's paper tool below `root`.
void InstallStandin(const TempRoot& root) {
  // The folder comes first, because copy_file creates none.
  std::filesystem::create_directories(root / "kv350e/lpd");
  std::filesystem::copy_file(STANDIN_BINARY, root / kTool);
}

TEST(StandinE2eTest, ServesTheLabelFormatTool) {
  TempRoot root;
  InstallStandin(root);
  root.Write("kv350e/inf/ztkv350efunc", "[CustomTape]\n");
  root.Write("kv350e/inf/paperinfkv350e", "");
  root.Write("kv350e/inf/ztkv350erc", "[KV350E]\n");
  root.Write("kv350e/inf/ImagingArea", "");
  RunResult result = RunProgram(LPR_BINARY,
                                {"ztpapertoollpr_kv350e", "-P", "KV350E", "-n",
                                 "Box", "-w", "29", "-h", "70"},
                                root.path());
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
  // The tool picks the identifier, so it is read back instead of being fixed here. "[CustomTape]"
  // and its newline take 13 bytes, and the 15 after them are the identifier; finding it in the
  // formats file too shows that both records agree.
  std::string id = root.Read("kv350e/inf/ztkv350efunc").substr(13, 15);
  EXPECT_EQ(root.Read(kFormats), id + "\t29\t70\tKV350E\tBox\n");

  result = RunProgram(LPR_BINARY,
                      {"ztpapertoollpr_kv350e", "-P", "KV350E", "-d", "Box"},
                      root.path());
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(root.Read(kFormats), "");

  // The same delete again: the name is gone, which the tool reports on its output while still
  // exiting with 0.
  result = RunProgram(LPR_BINARY,
                      {"ztpapertoollpr_kv350e", "-P", "KV350E", "-d", "Box"},
                      root.path());
  EXPECT_EQ(result.out, "Not found 'Box'\n");
  EXPECT_EQ(result.status, 0);
}

TEST(StandinE2eTest, MalformedCallFailsWithAMessage) {
  TempRoot root;
  InstallStandin(root);
  // The first string is the program name. Six arguments follow, the count of the delete form, so
  // the complaint is about "-n" and not about the number of arguments.
  RunResult result =
      RunProgram(root / kTool,
                 {"ztpapertoolcups", "-P", "KV350E", "-n", "Box", "-show", "1"},
                 root.path());
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err,
            "ztpapertoolcups: argument 3 is \"-n\" where \"-d\" belongs\n"
            "usage: ztpapertoolcups -P printer -n name -w mm -h mm -specid id "
            "-show 1\n"
            "       ztpapertoolcups -P printer -d name -show 1\n");
  EXPECT_EQ(result.status, 2);
  // A refused call leaves no formats file, whereas a valid delete of an unknown name creates an
  // empty one.
  EXPECT_FALSE(root.Exists(kFormats));
}

}  // namespace
}  // namespace zt::standin
