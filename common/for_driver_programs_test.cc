// SPDX-License-Identifier: Apache-2.0
#include "common/for_driver_programs.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdarg>

#include "testing/temp_root.h"

namespace zt {

// DebugLog on a log file of the caller's choice (for_driver_programs.cc).
int DebugLogAt(const char* path, const char* format, va_list args);

namespace {

// The numbers are part of the fixed message and do not follow the source lines. A size of 0 has to
// stop here, because `nSize - 1` would wrap to the largest size and let a text of nearly unlimited
// length pass.
TEST(AssertionTest, NullRecordOrBufferStopsTheProcess) {
  std::string buffer;
  RcInfo rc;
  EXPECT_DEATH(GetParamItemValue(0, nullptr, &buffer, 10),
               "ztfiletool:654: GetParamItemValue: Assertion `pRcInfo'");
  EXPECT_DEATH(GetParamItemValue(0, &rc, nullptr, 10),
               "ztfiletool:655: GetParamItemValue: Assertion `pszBuf'");
  EXPECT_DEATH(GetParamItemValue(0, &rc, &buffer, 0),
               "ztfiletool:656: GetParamItemValue: Assertion `nSize'");
}

TEST(GetParamItemValueTest, TextsAndBufferSize) {
  RcInfo rc;
  std::string buffer = "untouched";
  rc.pItems[kMediaSizeIndex].nSelect = kMediaSizeFallback;
  // "62mmx29mm" has 9 characters and must be shorter than `nSize` - 1: with 10 the test 9 >= 9
  // refuses it, with 11 the test 9 >= 10 lets it through. A refused text leaves the buffer alone.
  EXPECT_EQ(GetParamItemValue(kMediaSizeIndex, &rc, &buffer, 10), -1);
  EXPECT_EQ(buffer, "untouched");
  EXPECT_EQ(GetParamItemValue(kMediaSizeIndex, &rc, &buffer, 11), 0);
  EXPECT_EQ(buffer, "62mmx29mm");
  EXPECT_EQ(GetParamItemValue(kLanguageIndex, &rc, &buffer, 100), 0);
  EXPECT_EQ(buffer, "LANG_USA");
  // The copies row has no valid value until its upper limit is raised: a number outside its row's
  // range counts as no value.
  EXPECT_EQ(GetParamItemValue(kCopiesIndex, &rc, &buffer, 100), -1);
  rc.pItems[kCopiesIndex].nMax = 999;
  EXPECT_EQ(GetParamItemValue(kCopiesIndex, &rc, &buffer, 100), 0);
  EXPECT_EQ(buffer, "1");
  rc.pItems[kCutAtEndIndex].nSelect = -1;
  EXPECT_EQ(GetParamItemValue(kCutAtEndIndex, &rc, &buffer, 100), -1);
  EXPECT_EQ(GetParamItemValue(kParamItemCount, &rc, &buffer, 100), -1);
}

TEST(GetParamItemCodeTest, Codes) {
  RcInfo rc;
  rc.pItems[kMediaSizeIndex].nSelect = 38;
  EXPECT_EQ(GetParamItemCode(kMediaSizeIndex, &rc), 38);
  rc.pItems[kFeedIndex].nValue = -1;
  // The value passes through an unsigned 16-bit type, so -1 becomes 65535 and stays distinct from
  // the -1 that means no code.
  EXPECT_EQ(GetParamItemCode(kFeedIndex, &rc), 65535);
  EXPECT_EQ(GetParamItemCode(kResolutionIndex, &rc), 0);
  // This row has a text, as the test above shows, but codes exist for selection and range rows
  // alone.
  EXPECT_EQ(GetParamItemCode(kLanguageIndex, &rc), -1);
  rc.pItems[kCutAtEndIndex].nSelect = -1;
  EXPECT_EQ(GetParamItemCode(kCutAtEndIndex, &rc), -1);
  EXPECT_EQ(GetParamItemCode(kParamItemCount, &rc), -1);
}

TEST(IsParamValueInListTest, TextAndNumberLists) {
  struct Case {
    int kind;
    const char* value;
    const char* list;
    int result;
  };
  // Some results are less obvious. "{}" holds one empty element, which an empty value matches.
  // "{99~1}" is read as 1 to 99. "{5~}" has no upper end and matches just 5. Numbers are cut to 16
  // bits, so 70000 becomes 70000 - 65536 = 4464.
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
  // The closing brace, the tilde and the comma are now NUL bytes. The literal is split so that
  // "\0" does not join the next digit into one octal escape, and the length is given because the
  // text would otherwise end at the first NUL.
  EXPECT_EQ(list, std::string("{1\0"
                              "2\0"
                              "3\0",
                              7));
}

// DebugLogAt keeps its open file in a static variable, so a process stays with the first path it
// used. EXPECT_EXIT runs the calls in a child process, which lets the second path below be opened
// afresh.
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
    // "a 1\n" is 4 bytes and "bc\n" is 3, so a status of 0 shows that both calls returned their
    // byte counts.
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
  // O_NOFOLLOW makes the open fail on the link, which ends the child with status 1 before anything
  // is written to the link's target.
  EXPECT_EXIT(log_twice(), ::testing::ExitedWithCode(1), "");
  EXPECT_EQ(root.Read("victim"), "keep");
}

}  // namespace
}  // namespace zt
