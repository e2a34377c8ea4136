#include "common/ztfiletool.h"

#include <gtest/gtest.h>

#include "common/file_ops.h"
#include "common/label_format.h"

namespace zt {
namespace {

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
  }
  const ParamItem& media = rc.pItems[kMediaSizeIndex];
  EXPECT_EQ(media.nValueCount, 39);
  EXPECT_STREQ(media.ppszValue[kMediaSizeFallback], "62x29");
  EXPECT_STREQ(media.ppszDisplay[38], "62mmx4");
  EXPECT_EQ(media.pnCode[38], 38);
}

TEST(GetParamTypeTest, Kinds) {
  RcInfo rc;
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
  EXPECT_EQ(ApplySelectValue(kCutAtEndIndex, "OFF", &rc), -2);
  EXPECT_EQ(cut.nSelect, -1);
  cut.nSelect = 1;
  EXPECT_EQ(ApplySelectValue(kCutAtEndIndex, "MAYBE", &rc), -1);
  EXPECT_EQ(cut.nSelect, 1);
  cut.nAllowed[0] = 1;
  EXPECT_EQ(ApplySelectValue(kCutAtEndIndex, "OFF", &rc), 0);
  EXPECT_EQ(cut.nSelect, 0);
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

TEST(AddCustomMediaTest, FirstNameAndIdentifierWin) {
  CustomMediaList list;
  EXPECT_EQ(AddCustomMedia(&list, "Label A", "ZtL071D046A1B2C"), 1);
  EXPECT_EQ(AddCustomMedia(&list, "Label A", "ZtL071D046A0000"), 1);
  EXPECT_EQ(AddCustomMedia(&list, "Label B", "ZtL071D046A1B2C"), 1);
  EXPECT_EQ(AddCustomMedia(&list, std::string(33, 'n'), "ZtL1"), -1);
  EXPECT_EQ(AddCustomMedia(&list, "Label C", std::string(33, 'i')), -1);
  EXPECT_EQ(AddCustomMedia(&list, std::string(32, 'n'), "ZtL2"), 2);
  ASSERT_EQ(list.nCount(), 2);
  EXPECT_EQ(list.Entry(0).szName, "Label A");
  EXPECT_EQ(list.Entry(0).szId, "ZtL071D046A1B2C");
  EXPECT_EQ(list.FindName(std::string(32, 'n')), 1);
  EXPECT_EQ(list.FindId("ZtL2"), 1);
  EXPECT_EQ(list.FindName("Label B"), -1);
  EXPECT_EQ(list.FindId("ZtL071D046A0000"), -1);
  EXPECT_EQ(list.nSelect, -1);
}

TEST(AddCustomMediaTest, IndexHoldsAcrossGrowth) {
  CustomMediaList list;
  constexpr int kFormats = 1000;
  for (int i = 0; i < kFormats; ++i)
    ASSERT_EQ(AddCustomMedia(&list, "name" + std::to_string(i),
                             "id" + std::to_string(i)),
              i + 1);
  for (int i = 0; i < kFormats; ++i) {
    EXPECT_EQ(AddCustomMedia(&list, "name" + std::to_string(i), "new id"),
              kFormats);
    EXPECT_EQ(AddCustomMedia(&list, "new name", "id" + std::to_string(i)),
              kFormats);
  }
  ASSERT_EQ(list.nCount(), kFormats);
  EXPECT_EQ(list.Entry(567).szName, "name567");
  EXPECT_EQ(list.Entry(567).szId, "id567");
  EXPECT_EQ(list.FindName("name999"), 999);
  EXPECT_EQ(list.FindId("id0"), 0);
  // A name that was refused with a known identifier is still free.
  EXPECT_EQ(AddCustomMedia(&list, "new name", "new id"), kFormats + 1);
}

// The entries of a list as "name|id" texts.
std::vector<std::string> Entries(const CustomMediaList& list) {
  std::vector<std::string> entries;
  for (int i = 0; i < list.nCount(); ++i)
    entries.push_back(std::string(list.Entry(i).szName) + "|" +
                      std::string(list.Entry(i).szId));
  return entries;
}

TEST(AddCustomMediaSourceTest, RecordsOfTheTextInFileOrder) {
  CustomMediaList list;
  AddCustomMedia(&list, "First", "ZtL051D046A0001");
  using namespace std::string_literals;
  AddCustomMediaSource(
      &list,
      "ZtL061D046A0002/Second\n"
      "# ZtL051D046A0003/First\n"              // a known name
      "text ZtL051D046A0001/Other and more\n"  // a known identifier
      "ZtL051D046A0004/Th\0ird\n"s             // the name ends at the NUL
          + "x\0ZtL051D046A0005/Fifth\n"s      // no text after the NUL
          + "ZtL0z1D046A0006/Sixth\n"          // no record: no length
          + "ZtL211D046A0007/" + std::string(33, 'n') +
          "\n"                        // too long a name
          "ZtL051D046A0008/Last\r");  // no newline at the end
  // A format added later comes after those of the text.
  EXPECT_EQ(AddCustomMedia(&list, "Added", "ZtL051D046A0009"), 5);
  EXPECT_EQ(Entries(list),
            (std::vector<std::string>{
                "First|ZtL051D046A0001", "Second|ZtL061D046A0002",
                "Th|ZtL051D046A0004", "Last\r|ZtL051D046A0008",
                "Added|ZtL051D046A0009"}));
  EXPECT_EQ(list.FindName("Th"), 2);
  EXPECT_EQ(list.FindId("ZtL051D046A0008"), 3);
  EXPECT_EQ(list.FindId("ZtL051D046A0005"), -1);
}

TEST(AddCustomMediaSourceTest, ManyRecordsWithRepeatedNamesAndIdentifiers) {
  std::string text;
  constexpr int kRecords = 30000;
  for (int i = 0; i < kRecords; ++i) {
    char line[64];
    // Every third record repeats an earlier name, every fifth an earlier
    // identifier.
    int name = i % 3 == 2 ? i / 2 : i;
    int id = i % 5 == 4 ? i / 3 : i;
    std::snprintf(line, sizeof line, "ZtL0A%010X/name%06d\n", id, name);
    text += line;
  }
  CustomMediaList list;
  AddCustomMediaSource(&list, text);
  // The same as adding the records one by one.
  CustomMediaList expected;
  LineReader reader(text);
  std::string line, name, id;
  while (reader.ReadLine(&line)) {
    ASSERT_EQ(ParseCustomTapeId(line, &name, &id), 1);
    AddCustomMedia(&expected, name, id);
  }
  EXPECT_EQ(Entries(list), Entries(expected));
  EXPECT_LT(list.nCount(), kRecords);
}

TEST(DebugTraceTest, WritesNothing) { EXPECT_EQ(DebugTrace("x %d", 1), 0); }

}  // namespace
}  // namespace zt
