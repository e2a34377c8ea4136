// SPDX-License-Identifier: Apache-2.0
#include "common/ztfiletool.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "common/label_format.h"
#include "filesafety/file_ops.h"

namespace zt {
namespace {

// Checks the settings record and its operations: initial contents, number conversion, selection,
// line splitting and the media size. Each test builds a fresh RcInfo and sets the bounds or
// allowed flags it needs, because a new record allows almost nothing. Cases are tables run in a
// loop, with the case's text added to failure messages. The MediaSizeTest fixture adds custom
// formats and lets each case work on its own copy of the record.
TEST(RcInfoTest, InitialContents) {
  RcInfo rc;
  EXPECT_EQ(rc.szName, "");
  EXPECT_EQ(rc.nItemCount, 15);
  EXPECT_EQ(rc.szMediaSize, "17x54");
  for (int i = 0; i < kParamItemCount; ++i) {
    const ParamItem& item = rc.pItems[i];
    SCOPED_TRACE(item.pszName);
    EXPECT_EQ(item.nId, i);
    EXPECT_EQ(item.nMin, 0);
    EXPECT_EQ(item.nMax, 0);
    EXPECT_EQ(item.nValue, i == kCopiesIndex ? 1 : 0);
    EXPECT_EQ(item.nSelect, i == kCopiesIndex ? -1 : 0);
    for (int slot = 0; slot < kAllowedSlots; ++slot)
      EXPECT_EQ(item.nAllowed[slot], i == kLanguageIndex && slot < 3 ? 1 : 0);
  }
  const ParamItem& media = rc.pItems[kMediaSizeIndex];
  EXPECT_EQ(media.nValueCount, 39);
  EXPECT_STREQ(media.ppszValue[kMediaSizeFallback], "62x29");
  EXPECT_STREQ(media.ppszDisplay[38], "62mmx4");
  EXPECT_EQ(media.pnCode[38], 38);
}

TEST(GetParamTypeTest, Kinds) {
  RcInfo rc;
  // The cases cover both sides of the table's ends as well as one or more rows of each kind.
  const std::pair<int, int> cases[] = {
      {-1, PARAM_TYPE_INVALID},
      {kParamItemCount, PARAM_TYPE_INVALID},
      {100, PARAM_TYPE_INVALID},
      {kLanguageIndex, PARAM_TYPE_FIXED},
      {kFeedIndex, PARAM_TYPE_RANGE},
      {kMediaSizeIndex, PARAM_TYPE_SELECT},
      {kCopiesIndex, PARAM_TYPE_RANGE},
      {kCollateIndex, PARAM_TYPE_SELECT}};
  for (auto [index, kind] : cases) EXPECT_EQ(GetParamType(index, &rc), kind);
}

TEST(AssertionTest, NullRecordStopsTheProcess) {
  // The death test runs the call in a child process, so the abort does not end the test program.
  // The pattern is a regular expression, hence the escaped dots.
  EXPECT_DEATH(GetParamType(0, nullptr),
               "\\.\\./\\.\\./common/ztfiletool:561: GetParamType: "
               "Assertion `pRcInfo' failed");
}

TEST(SetRangeValueTest, BoundsAndConversion) {
  struct Case {
    int min, max;
    const char* text;
    int check, result, value;
  };
  // Each case starts from the value 7, so a 7 in the last column shows that a refused number
  // changed nothing. With the bounds 0 and 0, "abc" passes because it converts to 0. The unchecked
  // 70000 wraps to 4464, and the checked one is refused even though the bounds reach 127.
  const Case cases[] = {
      {0, 0, "0", 1, 0, 0},        {0, 0, "abc", 1, 0, 0},
      {0, 0, "1", 1, -3, 7},       {0, 0, "70000", 0, 0, 4464},
      {0, 0, "-1", 0, 0, -1},      {1, 999, "999", 1, 0, 999},
      {1, 999, "1000", 1, -3, 7},  {1, 999, "12abc", 1, 0, 12},
      {1, 999, " +5", 1, 0, 5},    {-2, 2, "-2", 1, 0, -2},
      {0, 127, "70000", 1, -3, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    RcInfo rc;
    ParamItem& feed = rc.pItems[kFeedIndex];
    feed.nMin = static_cast<std::int16_t>(c.min);
    feed.nMax = static_cast<std::int16_t>(c.max);
    feed.nValue = 7;
    EXPECT_EQ(SetRangeValue(kFeedIndex, c.text, &rc, c.check), c.result);
    EXPECT_EQ(feed.nValue, c.value);
  }
}

TEST(SetSelectValueTest, AllowedTestAndCase) {
  RcInfo rc;
  ParamItem& cut = rc.pItems[kCutAtEndIndex];
  EXPECT_EQ(SetSelectValue(kCutAtEndIndex, "on", &rc, 0), -1);
  EXPECT_EQ(SetSelectValue(kCutAtEndIndex, "ON", &rc, 0), 0);
  EXPECT_EQ(cut.nSelect, 1);
  // "OFF" is listed but its flag is still 0, so the refusal also drops the selection of "ON" made
  // above.
  EXPECT_EQ(ApplySelectValue(kCutAtEndIndex, "OFF", &rc), -2);
  EXPECT_EQ(cut.nSelect, -1);
  // Selected again by hand, so the next check can show that an unknown value leaves the selection
  // alone.
  cut.nSelect = 1;
  EXPECT_EQ(ApplySelectValue(kCutAtEndIndex, "MAYBE", &rc), -1);
  EXPECT_EQ(cut.nSelect, 1);
  cut.nAllowed[0] = 1;
  EXPECT_EQ(ApplySelectValue(kCutAtEndIndex, "OFF", &rc), 0);
  EXPECT_EQ(cut.nSelect, 0);
  // A range row has no listed values, so nothing can be selected in it, not even a valid number.
  EXPECT_EQ(SetSelectValue(kCopiesIndex, "1", &rc, 0), -1);
}

TEST(FindCommandIndexTest, WholeOptions) {
  RcInfo rc;
  const std::pair<const char*, int> cases[] = {
      {"-media", kMediaSizeIndex}, {"media", -1},  {"-rcfile", -1}, {"-copy", kCopiesIndex},
      {"-Copy", -1},  {"--copy", -1}, {"-P", -1},      {"", -1},
  };
  for (auto [text, index] : cases)
    EXPECT_EQ(FindCommandIndex(rc, text), index) << text;
}

TEST(SplitParamLineTest, KeyAndValue) {
  RcInfo rc;
  struct Case {
    const char* line;
    int result;
    const char* value;
  };
  const Case cases[] = {
      {"Copies", -2, "untouched"},
      {"Copies=", 0, ""},
      {"copies=2", -1, "2"},
      {"Feed=3=4", kFeedIndex, "3=4"},
      {"=5", -1, "5"},
      {"MediaSize=62x29", kMediaSizeIndex, "62x29"},
  };
  for (const Case& c : cases) {
    // The marker tells an untouched value from one set to the empty text: "Copies" keeps it,
    // "Copies=" replaces it.
    std::string value = "untouched";
    EXPECT_EQ(SplitParamLine(rc, c.line, &value), c.result) << c.line;
    EXPECT_EQ(value, c.value) << c.line;
  }
}

TEST(RemoveBlanksTest, BlanksAndTabsOnly) {
  // The "\r" has to survive, since only blanks and tabs are removed.
  std::string line = " Media Size =\t62x29 \r";
  EXPECT_EQ(RemoveBlanks(line), "MediaSize=62x29\r");
  std::string empty = " \t ";
  EXPECT_EQ(RemoveBlanks(empty), "");
}

TEST(ToNumberTest, ConvertsAsStrtolDoes) {
  // The expected number comes from strtol itself, cut to 32 bits the same way. The long texts lie
  // on and just past the limits of a 64-bit long, where the conversion has to stop growing.
  for (const char* text :
       {"", "abc", "12abc", " \t\v\f\r 42", "+7", "-7", "- 7", "--7", "0x10",
        "2147483648", "4294967297", "-2147483649", "9223372036854775807",
        "9223372036854775808", "-9223372036854775808",
        "-9223372036854775809", "99999999999999999999999", "\n5"}) {
    auto expected = static_cast<std::int32_t>(
        static_cast<std::uint32_t>(std::strtol(text, nullptr, 10)));
    EXPECT_EQ(ToNumber(text), expected) << text;
  }
  // The text ends at a NUL byte, as strtol's would.
  EXPECT_EQ(ToNumber(std::string_view("12\0" "3", 4)), 12);
  // Without blanks: as if they were deleted first, also across runs of
  // blanks and tabs longer than the eight that are passed at a time.
  const std::string run(17, ' ');
  // A run of 17 is two jumps of eight and one single step, so both ways of skipping are used. Runs
  // stand before the sign, between sign and digit, between digits and at the end; the "x" still
  // ends the number.
  const std::pair<std::string, std::int32_t> without_blanks[] = {
      {"- 1 2\t3", -123},
      {run + "-" + run + "4" + run + "\t" + run + "5" + run, -45},
      {"1" + run + "\t \t" + run + "2x3", 12},
      {"7" + run + run, 7},
      {run, 0},
  };
  for (const auto& [text, number] : without_blanks)
    EXPECT_EQ(ToNumber(text, /*without_blanks=*/true), number) << text;
  // The same text without the flag gives 0, as the blank after the sign ends the conversion before
  // any digit.
  EXPECT_EQ(ToNumber("- 1 2\t3"), 0);
}

// The media size with "62x29" and "62x100" allowed and three custom
// formats, one of them named like a listed size.
class MediaSizeTest : public ::testing::Test {
 protected:
  static constexpr char kShelfId[] = "ZtL051D046A1B2C";

  // Positions 10 and 11 are "62x29" and "62x100"; every other listed size stays forbidden. "29x90"
  // is also a listed size, to show which one wins, and the identifier of "Spaced" holds a blank,
  // so -media cannot select it.
  MediaSizeTest() {
    rc_.pItems[kMediaSizeIndex].nAllowed[10] = 1;
    rc_.pItems[kMediaSizeIndex].nAllowed[11] = 1;
    AddCustomMedia(&formats_, "Shelf", kShelfId);
    AddCustomMedia(&formats_, "29x90", "ZtL051D046A1B2D");
    AddCustomMedia(&formats_, "Spaced", "ZtL062 064B0001");
  }

  RcInfo rc_;
  CustomMediaList formats_;
};

TEST_F(MediaSizeTest, TheRcFileValueIsSettledAmongTheFormats) {
  struct Case {
    std::vector<std::string> lines;  // the rc file's MediaSize values
    std::string value;
  };
  // With no line at all, the initial "17x54" stays although it is not allowed, since settling asks
  // only whether a size is listed. "62x100\r" falls back because the carriage return makes it a
  // different text. The last two cases show that the later line wins in either order.
  const Case cases[] = {
      {{}, "17x54"},
      {{"62x100"}, "62x100"},
      {{"29x90"}, "29x90"},  // listed, though the function file forbids it
      {{kShelfId}, kShelfId},
      {{"ZtL051D046A1B2D"}, "ZtL051D046A1B2D"},
      {{"Shelf"}, "62x29"},  // a name is no identifier
      {{"ZtL051D046A1B2E"}, "62x29"},
      {{"62X29"}, "62x29"},
      {{""}, "62x29"},
      {{"62x100\r"}, "62x29"},
      {{kShelfId, "29x90"}, "29x90"},
      {{"29x90", kShelfId}, kShelfId},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.lines));
    // ReadMediaSize and SettleMediaSize change the record, so each case starts from its own copy.
    RcInfo rc = rc_;
    for (const std::string& line : c.lines) ReadMediaSize(&rc, line);
    SettleMediaSize(&rc, formats_);
    EXPECT_EQ(rc.szMediaSize, c.value);
  }
}

TEST_F(MediaSizeTest, ARefusedValueLeavesTheMediaSizeAsItWas) {
  struct Case {
    std::string value;
    int result;
    std::string chosen;  // the media size afterwards, from "62x100"
  };
  // An identifier is refused here, although the rc file accepts it, because -media looks formats
  // up by name. "Spaced" is found but refused for the blank in its identifier.
  const Case cases[] = {
      {"62x29", 0, "62x29"},
      {"Shelf", 0, kShelfId},
      {"29x90", -2, "62x100"},  // the listed size goes first
      {"17x54", -2, "62x100"},
      {kShelfId, -1, "62x100"},
      {"shelf", -1, "62x100"},
      {"Spaced", -1, "62x100"},
      {"", -1, "62x100"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    RcInfo rc = rc_;
    // Starting from an allowed size other than the initial one makes a wrongly kept or reset value
    // visible in the comparison below.
    ASSERT_EQ(ChooseMediaSize(&rc, "62x100", formats_), 0);
    EXPECT_EQ(ChooseMediaSize(&rc, c.value, formats_), c.result);
    EXPECT_EQ(rc.szMediaSize, c.chosen);
  }
}

TEST_F(MediaSizeTest, KnowsWhenTheRunNeedsTheCustomFormats) {
  struct Case {
    std::string rc_value;
    std::vector<std::string> pairs;
    bool needed;
  };
  // "62X29" needs the formats even beside a listed -media value, since the rc file's value has to
  // be settled too. In the "-copy", "-media" case the second text is the value of -copy, so
  // "Shelf" belongs to -cutend and does not count. A lone "-media" has no value to look up.
  const Case cases[] = {
      {"62x100", {}, false},
      {"62x100", {"-media", "62x29", "-copy", "2"}, false},
      {"62x100", {"-media", "29x90"}, false},  // listed, if refused
      {kShelfId, {}, true},
      {"62X29", {"-media", "62x29"}, true},
      {"62x100", {"-media", "Shelf"}, true},
      {"62x100", {"-media", "62x29", "-media", "Nope"}, true},
      {"62x100", {"-rcfile", "/x", "-media", "Shelf"}, true},
      {"62x100", {"-copy", "Shelf"}, false},
      {"62x100", {"-copy", "-media", "-cutend", "Shelf"}, false},
      {"62x100", {"-Media", "Shelf"}, false},
      {"62x100", {"-media"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.pairs));
    RcInfo rc = rc_;
    ReadMediaSize(&rc, c.rc_value);
    EXPECT_EQ(NeedsCustomFormats(rc, c.pairs), c.needed) << c.rc_value;
  }
}

TEST(DebugTraceTest, WritesNothing) { EXPECT_EQ(DebugTrace("x %d", 1), 0); }

}  // namespace
}  // namespace zt
