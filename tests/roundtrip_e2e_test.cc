// SPDX-License-Identifier: Apache-2.0
// A label format added by ztpapertoollpr is offered and selected by
// ztsettings; deleting it points the default rc file back to a standard size.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "papertool/testing/fake_paper_tool.h"
#include "testing/run_program.h"
#include "testing/temp_root.h"

namespace zt {
namespace {

using testing::RunProgram;
using testing::RunResult;
using testing::TempRoot;
using testing::WriteFakePaperTool;

using testing::kFunc;
using testing::kRc;

constexpr const char* kFuncFile =
    "[SelectionItem]\n"
    "Copies = {\"1~999\"}\n"
    "CutAtEnd = {OFF,ON}\n"
    "MediaSize = {17x54,29x90,62x29,62x100}\n"
    "Collate = {OFF,ON}\n"
    "\n"
    "[CustomTape]\n";
constexpr const char* kRcFile =
    "[KV350E]\n"
    "Copies=1\n"
    "CutAtEnd=ON\n"
    "MediaSize=62x29\n";

// The end of the full listing: the Collate values, the custom formats.
std::string ListingEnd(const std::string& formats) {
  return "   OFF       : OFF\n   ON        : ON\n" + formats +
         " -rcfile \n   The rc file full path\n";
}

class RoundTripTest : public ::testing::Test {
 protected:
  RoundTripTest() {
    root_.Write(kFunc, kFuncFile);
    root_.Write(kRc, kRcFile);
    root_.Write("kv350e/inf/paperinfkv350e", "");
    root_.Write("kv350e/inf/ImagingArea", "");
    WriteFakePaperTool(root_, "kv350e");
  }

  RunResult PaperTool(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"ztpapertoollpr_kv350e", "-P", "KV350E"};
    argv.insert(argv.end(), args.begin(), args.end());
    RunResult result = RunProgram(PAPERTOOL_BINARY, argv, root_.path());
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    return result;
  }

  RunResult Settings(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"ztsettings_kv350e", "-P", "KV350E"};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(SETTINGS_BINARY, argv, root_.path());
  }

  // The identifier recorded in the function file for the newest format.
  std::string NewestId() {
    std::string func = root_.Read(kFunc);
    std::size_t at = func.find("[CustomTape]\nZtL");
    EXPECT_NE(at, std::string::npos) << func;
    return at == std::string::npos ? "" : func.substr(at + 13, 15);
  }

  TempRoot root_;
};

TEST_F(RoundTripTest, AddedFormatIsOfferedSelectedAndResetOnDelete) {
  PaperTool({"-n", "Shelf Label", "-w", "29", "-h", "70"});
  std::string id = NewestId();

  RunResult listing = Settings({});
  EXPECT_EQ(listing.status, 0);
  EXPECT_TRUE(
      listing.out.ends_with(ListingEnd("   Shelf Label : Shelf Label\n")))
      << listing.out;

  RunResult select = Settings({"-media", "Shelf Label"});
  EXPECT_EQ(select.err, "");
  EXPECT_EQ(select.status, 0);
  std::string selected = root_.Read(kRc);
  EXPECT_NE(selected.find("\nMediaSize=" + id + "\n"), std::string::npos)
      << selected;

  PaperTool({"-d", "Shelf Label"});
  std::string reset = selected;
  reset.replace(reset.find("MediaSize=" + id), 10 + id.size(),
                "MediaSize=29x90");
  EXPECT_EQ(root_.Read(kRc), reset);
  EXPECT_EQ(root_.Read(kFunc), kFuncFile);

  listing = Settings({});
  EXPECT_EQ(listing.status, 0);
  EXPECT_TRUE(listing.out.ends_with(ListingEnd(""))) << listing.out;
}

// Adding a name again replaces its format: the settings tool lists it once,
// and the rc file that selected the old identifier falls back to 29x90.
TEST_F(RoundTripTest, AddingANameAgainReplacesItsFormat) {
  PaperTool({"-n", "Box", "-w", "62", "-h", "100"});
  PaperTool({"-n", "Shelf", "-w", "29", "-h", "70"});
  ASSERT_EQ(Settings({"-media", "Box"}).status, 0);
  PaperTool({"-n", "Box", "-w", "54", "-h", "29"});
  std::string id = NewestId();
  EXPECT_EQ(id.substr(0, 10), "ZtL033601D");

  RunResult listing = Settings({});
  EXPECT_TRUE(listing.out.ends_with(
      ListingEnd("   Box       : Box\n   Shelf     : Shelf\n")))
      << listing.out;
  EXPECT_NE(root_.Read(kRc).find("\nMediaSize=29x90\n"), std::string::npos);
  ASSERT_EQ(Settings({"-media", "Box"}).status, 0);
  EXPECT_NE(root_.Read(kRc).find("\nMediaSize=" + id + "\n"),
            std::string::npos);
}

}  // namespace
}  // namespace zt
