// SPDX-License-Identifier: Apache-2.0
#include "completion/completer.h"

#include <gtest/gtest.h>

#include <sstream>

#include "testing/temp_root.h"

namespace zt {
namespace {

class CompleterTest : public ::testing::Test {
 protected:
  CompleterTest() {
    root_.Write(testing::kFunc,
                "[SelectionItem]\nMediaSize={62x29}\n"
                "ZtL0B1D046A1B2C/Shelf Label\nZtL041D046A1B2D/it's\n");
  }

  // The records printed for the line, each followed by "|"; the status
  // after a "#".
  std::string Run(std::string tool, std::string word, std::string line) {
    std::ostringstream out;
    CandidateSources sources{RealFileOps(), root_.path(), root_ / "printcap"};
    int status = RunCompleter({"ztcandidates", tool, word, line}, sources, out);
    std::string records = out.str();
    for (char& c : records)
      if (c == kRecordEnd) c = '|';
    return records + "#" + std::to_string(status);
  }

  testing::TempRoot root_;
};

TEST_F(CompleterTest, PrintsWhatReadlineIsToInsert) {
  EXPECT_EQ(Run("settings", "", "ztsettings_kv350e -P X -media "),
            "62x29|Shelf\\ Label|it\\'s|words|#0");
  EXPECT_EQ(Run("papertool", "", "ztpapertoollpr_kv350e -P X -d '"),
            "Shelf Label|it'\\''s|words|#0");
  EXPECT_EQ(Run("papertool", "Sh", "ztpapertoollpr_kv350e -P X -d \"Sh"),
            "Shelf Label|words|#0");
  EXPECT_EQ(Run("settings", "", "ztsettings_kv350e -P X -rcfile "),
            "files|#0");
}

// Only the "words" record where nothing can be completed: a command name
// without a model, an option or a word that holds an expansion.
TEST_F(CompleterTest, OffersNothingWhereItCannotTell) {
  for (const char* line :
       {"ztsettings -P X -media ", "ztsettings_kv350e -P X $OPT ",
        "ztsettings_kv350e -P X -media $(", "$CMD -P X -media ",
        "ztsettings_kv350e"}) {
    SCOPED_TRACE(line);
    EXPECT_EQ(Run("settings", "", line), "words|#0");
  }
}

TEST_F(CompleterTest, RefusesAWrongCommandLine) {
  EXPECT_EQ(Run("bogus", "", "ztsettings_kv350e "), "#2");
  std::ostringstream out;
  CandidateSources sources{RealFileOps(), root_.path(), ""};
  EXPECT_EQ(RunCompleter({"ztcandidates", "settings"}, sources, out), 2);
  EXPECT_EQ(out.str(), "");
}

}  // namespace
}  // namespace zt
