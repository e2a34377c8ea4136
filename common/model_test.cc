// SPDX-License-Identifier: Apache-2.0
#include "common/model.h"

#include <gtest/gtest.h>

namespace zt {
namespace {

// Pins down how a program name or short name leads to a model, and how a model leads to its
// display name and file paths. Each TokenCase row goes through FindModel twice, once per token
// order, since the two orders can select different models for the same name. The other tests cover
// the lookup by exact short name, the display names, the paths built by FilesOf and the message
// for an invalid program name.
struct TokenCase {
  const char* program_name;
  const char* settings_model;  // nullptr: no token
  const char* paper_model;
};

TEST(FindModelTest, TokenSearchInBothOrders) {
  // Tokens match as plain substrings. In the build130 row the directory beats the 350 behind it,
  // and in x350_130 the later 130 beats the earlier 350, because both orders try 130 first. The
  // digits must stand together, so zt_15_0 matches nothing.
  const TokenCase cases[] = {
      {"ztsettings_kv350e", "kv350e", "kv350e"},
      {"ztpapertoollpr_kv350e", "kv350e", "kv350e"},
      {"ztpapertoollpr", nullptr, nullptr},
      {"", nullptr, nullptr},
      {"./build130/ztpapertoollpr_kv350e", "kv130", "kv130"},
      {"tool_12340", "kv340", "kv340"},  // the middle of a longer number
      {"kv170/ztsettings_kv260gs", "kv260gs", "kv170"},
      {"kv260gs/ztsettings_kv170", "kv260gs", "kv170"},
      {"x350_130", "kv130", "kv130"},
      {"ztsettings_kv370ecu", "kv370ecu", "kv370ecu"},
      {"zt_15_0", nullptr, nullptr},
  };
  for (const TokenCase& c : cases) {
    SCOPED_TRACE(c.program_name);
    const Model* settings =
        FindModel(c.program_name, TokenOrder::kSettingsTool);
    const Model* paper = FindModel(c.program_name, TokenOrder::kPaperTool);
    // Both orders hold the same seven tokens, so a name without a token fails in both, and a
    // nullptr in settings_model speaks for the two results.
    if (c.settings_model == nullptr) {
      EXPECT_EQ(settings, nullptr);
      EXPECT_EQ(paper, nullptr);
      continue;
    }
    // These assertions end the test before the lines below would read through a null pointer.
    ASSERT_NE(settings, nullptr);
    ASSERT_NE(paper, nullptr);
    EXPECT_STREQ(settings->short_name, c.settings_model);
    EXPECT_STREQ(paper->short_name, c.paper_model);
  }
}

TEST(DisplayNameTest, OnlyTheNewerModelsHaveOne) {
  const std::pair<const char*, const char*> cases[] = {
      {"kv130", ""},
      {"kv150", ""},
      {"kv170", ""},
      {"kv260gs", ""},
      {"kv340", "KV340"},
      {"kv350e", "KV350E"},
      {"kv370ecu", "KV370ECU"},
  };
  for (const auto& [model, display] : cases)
    EXPECT_EQ(DisplayName(model), display) << model;
}

TEST(FindModelByShortNameTest, OnlyTheWholeShortName) {
  for (const char* model : {"kv130", "kv150", "kv170", "kv260gs", "kv340",
                            "kv350e", "kv370ecu"}) {
    const Model* found = FindModelByShortName(model);
    ASSERT_NE(found, nullptr) << model;
    EXPECT_STREQ(found->short_name, model);
  }
  // Neither a token, nor a name around one, nor another case.
  for (const char* name : {"", "350", "kv350", "kv350e ", "KV350E",
                           "ztsettings_kv350e", "kv350e/../kv130"})
    EXPECT_EQ(FindModelByShortName(name), nullptr) << name;
}

TEST(PathTest, TemplatesFilledWithTheModel) {
  const ModelFiles files = FilesOf("/opt/zentavo/Kelpra/", "kv350e");
  EXPECT_EQ(files.model, "kv350e");
  EXPECT_EQ(files.inf_folder, "/opt/zentavo/Kelpra/kv350e/inf");
  EXPECT_EQ(files.func_file, "/opt/zentavo/Kelpra/kv350e/inf/ztkv350efunc");
  EXPECT_EQ(files.rc_file, "/opt/zentavo/Kelpra/kv350e/inf/ztkv350erc");
  EXPECT_EQ(files.paper_inf, "/opt/zentavo/Kelpra/kv350e/inf/paperinfkv350e");
  EXPECT_EQ(files.imaging_area, "/opt/zentavo/Kelpra/kv350e/inf/ImagingArea");
  EXPECT_EQ(files.paper_tool, "/opt/zentavo/Kelpra/kv350e/lpd/ztpapertoolcups");
  EXPECT_EQ(files.pending_change,
            "/opt/zentavo/Kelpra/kv350e/inf/ztpapertoollpr.pending");
  // The model name goes in twice, as folder and as file suffix: 20 characters of root, 8 of
  // kv370ecu, 4 of /inf, 9 of /paperinf and 8 of kv370ecu again make 49.
  EXPECT_EQ(FilesOf("/opt/zentavo/Kelpra/", "kv370ecu").paper_inf.size(), 49u);
}

TEST(InvalidProgramNameTest, Message) {
  EXPECT_EQ(InvalidProgramNameMessage("ztpapertoollpr"),
            "ztpapertoollpr is invalid.\n\n");
}

}  // namespace
}  // namespace zt
