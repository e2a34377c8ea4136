#include "common/ztfiletool.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/label_format.h"
#include "common/testing/temp_root.h"

namespace zt {
namespace {

constexpr int kCutAtEnd = 3;
constexpr int kResolution = 11;
constexpr int kFeed = 12;

TEST(RcInfoTest, InitialContents) {
  RcInfo rc;
  EXPECT_EQ(rc.szName, "");
  EXPECT_EQ(rc.nItemCount, 15);
  EXPECT_EQ(rc.szCustomMedia, "");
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
    EXPECT_EQ(IsRangeRow(i), GetParamType(i, &rc) == PARAM_TYPE_RANGE);
    EXPECT_EQ(IsListRow(i), GetParamType(i, &rc) == PARAM_TYPE_SELECT);
  }
  const ParamItem& media = rc.pItems[kMediaSizeIndex];
  EXPECT_EQ(media.nValueCount, 39);
  EXPECT_STREQ(media.ppszValue[kMediaSizeFallback], "62x29");
  EXPECT_STREQ(media.ppszDisplay[38], "62mmx4");
  EXPECT_EQ(media.pnCode[38], 38);
}

TEST(GetParamTypeTest, Kinds) {
  RcInfo rc;
  const std::pair<int, int> cases[] = {{-1, 3}, {15, 3}, {100, 3}, {1, 2},
                                       {12, 1}, {13, 0}, {0, 1},   {14, 0}};
  for (auto [index, kind] : cases) EXPECT_EQ(GetParamType(index, &rc), kind);
}

TEST(AssertionTest, NullRecordOrBufferStopsTheProcess) {
  std::string buffer;
  RcInfo rc;
  EXPECT_DEATH(GetParamType(0, nullptr),
               "\\.\\./\\.\\./common/ztfiletool:561: GetParamType: "
               "Assertion `pRcInfo' failed");
  EXPECT_DEATH(GetParamItemValue(0, nullptr, &buffer, 10),
               "ztfiletool:654: GetParamItemValue: Assertion `pRcInfo'");
  EXPECT_DEATH(GetParamItemValue(0, &rc, nullptr, 10),
               "ztfiletool:655: GetParamItemValue: Assertion `pszBuf'");
  EXPECT_DEATH(GetParamItemValue(0, &rc, &buffer, 0),
               "ztfiletool:656: GetParamItemValue: Assertion `nSize'");
}

TEST(SetRangeValueTest, BoundsAndConversion) {
  struct Case {
    int min, max;
    const char* text;
    int check, result, value;
  };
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
    ParamItem& feed = rc.pItems[kFeed];
    feed.nMin = static_cast<std::int16_t>(c.min);
    feed.nMax = static_cast<std::int16_t>(c.max);
    feed.nValue = 7;
    EXPECT_EQ(SetRangeValue(kFeed, c.text, &rc, c.check), c.result);
    EXPECT_EQ(feed.nValue, c.value);
  }
}

TEST(SetSelectValueTest, AllowedTestAndCase) {
  RcInfo rc;
  ParamItem& cut = rc.pItems[kCutAtEnd];
  EXPECT_EQ(SetSelectValue(kCutAtEnd, "on", &rc, 0), -1);
  EXPECT_EQ(SetSelectValue(kCutAtEnd, "ON", &rc, 0), 0);
  EXPECT_EQ(cut.nSelect, 1);
  EXPECT_EQ(ApplySelectValue(kCutAtEnd, "OFF", &rc), -2);
  EXPECT_EQ(cut.nSelect, -1);
  cut.nSelect = 1;
  EXPECT_EQ(ApplySelectValue(kCutAtEnd, "MAYBE", &rc), -1);
  EXPECT_EQ(cut.nSelect, 1);
  cut.nAllowed[0] = 1;
  EXPECT_EQ(ApplySelectValue(kCutAtEnd, "OFF", &rc), 0);
  EXPECT_EQ(cut.nSelect, 0);
  EXPECT_EQ(SetSelectValue(kCopiesIndex, "1", &rc, 0), -1);
}

TEST(FindCommandIndexTest, WholeOptions) {
  RcInfo rc;
  const std::pair<const char*, int> cases[] = {
      {"-media", 13}, {"media", -1},  {"-rcfile", -1}, {"-copy", 0},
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
      {"Feed=3=4", 12, "3=4"},
      {"=5", -1, "5"},
      {"MediaSize=62x29", 13, "62x29"},
  };
  for (const Case& c : cases) {
    std::string value = "untouched";
    EXPECT_EQ(SplitParamLine(rc, c.line, &value), c.result) << c.line;
    EXPECT_EQ(value, c.value) << c.line;
  }
}

TEST(RemoveBlanksTest, BlanksAndTabsOnly) {
  std::string line = " Media Size =\t62x29 \r";
  EXPECT_EQ(RemoveBlanks(line), "MediaSize=62x29\r");
  std::string empty = " \t ";
  EXPECT_EQ(RemoveBlanks(empty), "");
}

TEST(LineReaderTest, WholeLinesOfAnyLength) {
  std::string long_line(1500, 'a');
  const std::string text = long_line + "\n\nlast";
  LineReader reader(text);
  std::string line;
  ASSERT_TRUE(reader.ReadLine(&line));
  EXPECT_EQ(line, long_line);
  ASSERT_TRUE(reader.ReadLine(&line));
  EXPECT_EQ(line, "");
  ASSERT_TRUE(reader.ReadLine(&line));
  EXPECT_EQ(line, "last");
  EXPECT_FALSE(reader.ReadLine(&line));
  EXPECT_FALSE(LineReader(std::string_view()).ReadLine(&line));

  // A line's text ends at its first NUL byte; the next line is unharmed.
  const std::string with_nul("ON\0junk\n\0\0\nnext", 15);
  LineReader nul_reader(with_nul);
  ASSERT_TRUE(nul_reader.ReadLine(&line));
  EXPECT_EQ(line, "ON");
  ASSERT_TRUE(nul_reader.ReadLine(&line));
  EXPECT_EQ(line, "");
  ASSERT_TRUE(nul_reader.ReadLine(&line));
  EXPECT_EQ(line, "next");
}

TEST(ToNumberTest, ConvertsAsStrtolDoes) {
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
  // Without blanks: as if they were deleted first.
  EXPECT_EQ(ToNumber("- 1 2\t3", /*without_blanks=*/true), -123);
  EXPECT_EQ(ToNumber("- 1 2\t3"), 0);
}

TEST(GetParamItemValueTest, TextsAndBufferSize) {
  RcInfo rc;
  std::string buffer = "untouched";
  rc.pItems[kMediaSizeIndex].nSelect = kMediaSizeFallback;
  EXPECT_EQ(GetParamItemValue(kMediaSizeIndex, &rc, &buffer, 10), -1);
  EXPECT_EQ(buffer, "untouched");
  EXPECT_EQ(GetParamItemValue(kMediaSizeIndex, &rc, &buffer, 11), 0);
  EXPECT_EQ(buffer, "62mmx29mm");
  EXPECT_EQ(GetParamItemValue(kLanguageIndex, &rc, &buffer, 100), 0);
  EXPECT_EQ(buffer, "LANG_USA");
  EXPECT_EQ(GetParamItemValue(kCopiesIndex, &rc, &buffer, 100), -1);
  rc.pItems[kCopiesIndex].nMax = 999;
  EXPECT_EQ(GetParamItemValue(kCopiesIndex, &rc, &buffer, 100), 0);
  EXPECT_EQ(buffer, "1");
  rc.pItems[kCutAtEnd].nSelect = -1;
  EXPECT_EQ(GetParamItemValue(kCutAtEnd, &rc, &buffer, 100), -1);
  EXPECT_EQ(GetParamItemValue(15, &rc, &buffer, 100), -1);
}

TEST(GetParamItemCodeTest, Codes) {
  RcInfo rc;
  rc.pItems[kMediaSizeIndex].nSelect = 38;
  EXPECT_EQ(GetParamItemCode(kMediaSizeIndex, &rc), 38);
  rc.pItems[kFeed].nValue = -1;
  EXPECT_EQ(GetParamItemCode(kFeed, &rc), 65535);
  EXPECT_EQ(GetParamItemCode(kResolution, &rc), 0);
  EXPECT_EQ(GetParamItemCode(kLanguageIndex, &rc), -1);
  rc.pItems[kCutAtEnd].nSelect = -1;
  EXPECT_EQ(GetParamItemCode(kCutAtEnd, &rc), -1);
  EXPECT_EQ(GetParamItemCode(15, &rc), -1);
}

TEST(IsParamValueInListTest, TextAndNumberLists) {
  struct Case {
    int kind;
    const char* value;
    const char* list;
    int result;
  };
  const Case cases[] = {
      {0, "ON", "{OFF,ON}", 1},  {0, "OF", "{OFF,ON}", 0},
      {2, "us", "x{us}", 1},     {0, "ON", "{OFF,ON", 0},
      {0, "ON", "}OFF,ON{", 0},  {0, "", "{}", 1},
      {1, "50", "{1~99}", 1},    {1, "50", "{99~1}", 1},
      {1, "100", "{1~99}", 0},   {1, "7", "{3,7,9}", 1},
      {1, "5", "{5~}", 1},       {1, "6", "{5~}", 0},
      {1, "-3", "{0,-5~-1}", 1}, {1, "70000", "{4464}", 1},
      {3, "1", "{1}", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.value) + " in " + c.list);
    std::string value = c.value, list = c.list;
    EXPECT_EQ(IsParamValueInList(c.kind, &value, &list), c.result);
  }
  std::string value = "1", list = "{1~2,3}";
  EXPECT_EQ(IsParamValueInList(0, nullptr, &list), 0);
  EXPECT_EQ(IsParamValueInList(0, &value, nullptr), 0);
  IsParamValueInList(1, &value, &list);
  EXPECT_EQ(list, std::string("{1\0"
                              "2\0"
                              "3\0",
                              7));
}

TEST(DebugLogTest, AppendsAndRefusesSymlinks) {
  testing::TempRoot root;
  std::string log = root / "log.txt";
  auto log_twice = [&log] {
    auto call = [&log](const char* format, ...) {
      va_list args;
      va_start(args, format);
      int n = DebugLogAt(log.c_str(), format, args);
      va_end(args);
      return n;
    };
    int n = call("a %d\n", 1) + call("%s\n", "bc");
    std::exit(n == 7 ? 0 : 2);
  };
  EXPECT_EXIT(log_twice(), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(root.Read("log.txt"), "a 1\nbc\n");
  EXPECT_EQ(root.Mode("log.txt"), 0600u);

  std::string victim = root / "victim";
  root.Write("victim", "keep");
  std::string planted = root / "planted";
  ASSERT_EQ(::symlink(victim.c_str(), planted.c_str()), 0);
  log = planted;
  EXPECT_EXIT(log_twice(), ::testing::ExitedWithCode(1), "");
  EXPECT_EQ(root.Read("victim"), "keep");
}

TEST(DebugTraceTest, WritesNothing) { EXPECT_EQ(DebugTrace("x %d", 1), 0); }

}  // namespace
}  // namespace zt
