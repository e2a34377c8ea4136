// SPDX-License-Identifier: Apache-2.0
#include "common/apply.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/rc_file.h"
#include "testing/settings_texts.h"

namespace zt {
namespace {

using testing::kShelfId;
using testing::RcText;


// Settings with bounds, allowed values and custom formats, and the
// application of a command line's pairs to them.
struct ApplyFixture {
  // Both case tables below depend on these bounds, allowed values and formats, so a change here
  // can turn an accepted pair into a refused one.
  ApplyFixture() {
    rc_.szName.assign(1, 'p');  // not = "p": g++ 12 -O2 warns falsely here
    auto& copies = rc_.pItems[kCopiesIndex];
    // The range excludes 0, so "-copy abc", which reads as 0, is refused along with 0 and 1000,
    // while 999 just fits.
    copies.nMin = 1;
    copies.nMax = 999;
    // The range holds -1, which is what 9223372036854775807 would become if cut to 32 bits. That
    // case therefore fails unless the size of the number is checked first.
    rc_.pItems[kBrightnessIndex].nMin = -2;
    rc_.pItems[kBrightnessIndex].nMax = 2;
    AllowAll(kCutAtEndIndex);
    // MediaSize: "62x29" (10) and "62x100" (11) only; Resolution: none.
    rc_.pItems[kMediaSizeIndex].nAllowed[10] = 1;
    rc_.pItems[kMediaSizeIndex].nAllowed[11] = 1;
    AddCustomMedia(&formats_, "Shelf", kShelfId);
    // This format shares its name with a media size that is not allowed, and the refusal table
    // expects result 11 for it: the custom format does not get round the prohibition. Its
    // identifier must differ from kShelfId, here in the last character, because AddCustomMedia
    // adds no entry whose identifier is already listed.
    AddCustomMedia(&formats_, "29x90", "ZtL051D046A1B2D");
    AddCustomMedia(&formats_, "Tabbed", "ZtL062\t064B0001");
  }

  void AllowAll(int index) {
    for (int i = 0; i < rc_.pItems[index].nValueCount; ++i)
      rc_.pItems[index].nAllowed[i] = 1;
  }

  // Pairs are read from args[3] on, so three leading arguments are needed before them. Messages
  // gather in err_ over repeated calls on one fixture.
  int Apply(const std::vector<std::string>& pairs) {
    std::vector<std::string> args = {"ztsettings_kv350e", "-P", "X"};
    args.insert(args.end(), pairs.begin(), pairs.end());
    return ApplyCommandParameters(args, &rc_, formats_, err_);
  }

  RcInfo rc_;
  CustomMediaList formats_;
  std::ostringstream err_;
};

// Inheriting the fixture lets a test call Apply directly, while the table tests build a separate
// ApplyFixture for each case.
class ApplyTest : public ::testing::Test, public ApplyFixture {};

TEST_F(ApplyTest, AppliesEveryPairInOrder) {
  using Values = std::map<std::string, std::string>;
  struct Case {
    std::vector<std::string> pairs;
    Values saved;  // the settings that differ afterwards
  };
  // A number is taken from the start of the value, so "12abc" gives 12. The fixture sets no bounds
  // for -cutlabel: 0 and "abc" are accepted and change nothing, while the refusal table has 1 out
  // of range. A custom format is saved by its identifier, not its name, and -rcfile is skipped
  // together with its value.
  const Case cases[] = {
      {{"-copy", "2"}, {{"Copies", "2"}}},
      {{"-copy", "2", "-copy", "3"}, {{"Copies", "3"}}},
      {{"-copy", "999"}, {{"Copies", "999"}}},
      {{"-copy", "12abc"}, {{"Copies", "12"}}},
      {{"-brit", "-2"}, {{"Brightness", "-2"}}},
      {{"-cutlabel", "0"}, {}},
      {{"-cutlabel", "abc"}, {}},
      {{"-cutend", "ON"}, {{"CutAtEnd", "ON"}}},
      {{"-media", "62x100"}, {{"MediaSize", "62x100"}}},
      {{"-media", "Shelf"}, {{"MediaSize", kShelfId}}},
      {{"-media", "62x100", "-media", "Shelf"}, {{"MediaSize", kShelfId}}},
      {{"-media", "Shelf", "-media", "62x100"}, {{"MediaSize", "62x100"}}},
      {{"-rcfile", "/elsewhere", "-copy", "4"}, {{"Copies", "4"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.pairs));
    // Settings applied by one case must not carry over into the next, since the whole formatted
    // text is compared.
    ApplyFixture fresh;
    EXPECT_EQ(fresh.Apply(c.pairs), 0);
    EXPECT_EQ(fresh.err_.str(), "");
    EXPECT_EQ(FormatRcFile(fresh.rc_), RcText("p", c.saved));
  }
}

TEST_F(ApplyTest, ReportsTheFirstRefusedPair) {
  struct Case {
    std::vector<std::string> pairs;
    // 2 is an invalid option, 11 a prohibited item and 12 a value out of range.
    int result;
    std::string err;
  };
  // Among the wrapping numbers, 4294967298 is 2^32 + 2 and would turn into 2, and -4294967295 into
  // 1, both valid copy counts. 2147483648 and -2147483649 lie one step outside the 32-bit range on
  // either side.
  const Case cases[] = {
      {{"-copy", "1000"}, 12, "Error: -copy 1000 :out of setting range !!\n"},
      {{"-copy", "0"}, 12, "Error: -copy 0 :out of setting range !!\n"},
      {{"-copy", "abc"}, 12, "Error: -copy abc :out of setting range !!\n"},
      {{"-brit", "3"}, 12, "Error: -brit 3 :out of setting range !!\n"},
      {{"-cutlabel", "1"}, 12, "Error: -cutlabel 1 :out of setting range !!\n"},
      {{"-cutend", "on"}, 2, "Error: -cutend on :invalid option !!\n"},
      {{"-reso", "300"},
       11,
       "Error: -reso 300 :prohibited item is selected !!\n"},
      {{"-media", "29x90"},
       11,
       "Error: -media 29x90 :prohibited item is selected !!\n"},
      {{"-media", kShelfId},
       2,
       "Error: -media ZtL051D046A1B2C :invalid option !!\n"},
      {{"-media", "shelf"}, 2, "Error: -media shelf :invalid option !!\n"},
      // The rc file could not hold its identifier: reading drops blanks.
      {{"-media", "Tabbed"}, 2, "Error: -media Tabbed :invalid option !!\n"},
      {{"-Copy", "2"}, 2, "Error: -Copy 2 :invalid option !!\n"},
      {{"--copy", "2"}, 2, "Error: --copy 2 :invalid option !!\n"},
      {{"-P", "X"}, 2, "Error: -P X :invalid option !!\n"},
      {{"-language", "us"}, 2, "Error: -language us :invalid option !!\n"},
      {{"-copy", "2", "-cutend", "ON", "-copy", "0"},
       12,
       "Error: -copy 0 :out of setting range !!\n"},
      {{"-copy", "0", "-cutend", "bogus"},
       12,
       "Error: -copy 0 :out of setting range !!\n"},
      // Numbers beyond 32 bits would wrap into the bounds.
      {{"-copy", "4294967298"},
       12,
       "Error: -copy 4294967298 :out of setting range !!\n"},
      {{"-copy", "-4294967295"},
       12,
       "Error: -copy -4294967295 :out of setting range !!\n"},
      {{"-brit", "9223372036854775807"},
       12,
       "Error: -brit 9223372036854775807 :out of setting range !!\n"},
      {{"-brit", "99999999999999999999999"},
       12,
       "Error: -brit 99999999999999999999999 :out of setting range !!\n"},
      {{"-copy", "2147483648"},
       12,
       "Error: -copy 2147483648 :out of setting range !!\n"},
      {{"-copy", "-2147483649"},
       12,
       "Error: -copy -2147483649 :out of setting range !!\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.pairs));
    ApplyFixture fresh;
    EXPECT_EQ(fresh.Apply(c.pairs), c.result);
    EXPECT_EQ(fresh.err_.str(), c.err);
  }
}

// The value is far longer than any real name, so a message cut to a fixed length would fail the
// comparison.
TEST_F(ApplyTest, ReportsALongValueWhole) {
  std::string value(3000, 'v');
  EXPECT_EQ(Apply({"-media", value}), 2);
  EXPECT_EQ(err_.str(), "Error: -media " + value + " :invalid option !!\n");
}

}  // namespace
}  // namespace zt
