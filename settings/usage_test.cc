// SPDX-License-Identifier: Apache-2.0
#include "settings/usage.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "testing/settings_texts.h"

namespace zt {
namespace {

using testing::kUsageOptionLines;
using testing::kUsageRcFileLines;

// The media list holds an entry on purpose: with brief set to 1 neither it nor the option rows may
// appear. With no printer given, the synopsis shows the "[printer name]" placeholder.
TEST(PrintUsageTest, BriefFormIsTheSynopsisOnly) {
  RcInfo rc;
  CustomMediaList media;
  AddCustomMedia(&media, "Shelf", "ZtL051D046A1B2C");
  std::ostringstream out;
  EXPECT_EQ(PrintUsage("ztsettings_kv350e", out, std::nullopt, 1, rc, media),
            0);
  EXPECT_EQ(out.str(),
            "Usage:\n"
            "ztsettings_kv350e -P [printer name] <[option command] "
            "[setting]>...\n\n");
}

TEST(PrintUsageTest, FullFormListsEveryOptionAndCustomFormat) {
  struct Case {
    std::vector<std::string> names;
    std::string custom_lines;
  };
  // The value column is nine characters wide. "Shelf" gets four blanks before " : ", a name of
  // nine gets none, and the 22-character name is printed whole and pushes its own " : " to the
  // right.
  const Case cases[] = {
      {{}, ""},
      {{"Shelf"}, "   Shelf     : Shelf\n"},
      {{"123456789", "A Very Long Label Name"},
       "   123456789 : 123456789\n"
       "   A Very Long Label Name : A Very Long Label Name\n"},
  };
  for (const Case& c : cases) {
    RcInfo rc;
    CustomMediaList media;
    // The index ends the identifier, so the entries differ in it. The listing shows names only, so
    // no identifier turns up in the expected text.
    for (std::size_t i = 0; i < c.names.size(); ++i)
      AddCustomMedia(&media, c.names[i], "ZtL051D046A1B2" + std::to_string(i));
    std::ostringstream out;
    // Any brief flag but 1 asks for the full form. Nothing is allowed
    // here, and every value is listed all the same.
    EXPECT_EQ(PrintUsage("./bin/zt350", out, "Any Printer", 0, rc, media), 0);
    EXPECT_EQ(out.str(),
              "Usage on Any Printer:\n"
              "./bin/zt350 -P Any Printer <[option command] [setting]>...\n\n" +
                  std::string(kUsageOptionLines) + c.custom_lines +
                  kUsageRcFileLines);
  }
}

}  // namespace
}  // namespace zt
