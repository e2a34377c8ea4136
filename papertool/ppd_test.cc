// SPDX-License-Identifier: Apache-2.0
#include "papertool/ppd.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "testing/faulty_file_ops.h"
#include "testing/temp_root.h"

namespace zt {
namespace {

using testing::FaultyFileOps;
using testing::TempRoot;

// The expected file content, built apart from the tested code. A `first` of 31 skips the loop and
// gives "", the case where no margin is forbidden.
std::string Constraints(long first, const std::string& page_size) {
  std::string lines;
  for (long m = first; m <= 30; ++m)
    lines += "*UIConstraints:\t*ZtMargin " + std::to_string(m) +
             "\t*PageSize " + page_size + "\n";
  return lines;
}

TEST(WriteMarginConstraintsTest, MarginsFromHalfOfNPlusOneUpTo30) {
  // The half is cut down to a whole number before use: 30 gives 15.5 and so 15, 7 gives 4. From 6
  // (3.5) downwards the lower bound 3 takes over. 60 gives 30.5 and still forbids margin 30, while
  // 61 gives 31 and writes nothing. The two extremes of long check that neither n + 1 nor the
  // conversion back overflows.
  struct Case {
    long n;
    long first;  // 31: no line
  } cases[] = {{29, 15}, {30, 15}, {4, 3},        {5, 3},        {6, 3},
               {7, 4},   {0, 3},   {-7, 3},       {LONG_MIN, 3}, {59, 30},
               {60, 30}, {61, 31}, {LONG_MAX, 31}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    // A new root for each case, since the open below does not truncate and would leave an earlier
    // case's longer output behind.
    TempRoot root;
    int fd = ::open((root / "ppd").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(WriteMarginConstraints(RealFileOps(), fd, "ZtL101D046A1B2C", c.n),
              0);
    ::close(fd);
    EXPECT_EQ(root.Read("ppd"), Constraints(c.first, "ZtL101D046A1B2C"));
  }
}

TEST(WriteMarginConstraintsTest, WriteFailureIsReported) {
  TempRoot root;
  int fd = ::open((root / "ppd").c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  FaultyFileOps ops;
  // All the lines go out through one WriteAll after they are built, so the first file operation is
  // already the write. An n of 29 makes sure that there are lines to write.
  ops.FailCall(1, ENOSPC);
  EXPECT_EQ(WriteMarginConstraints(ops, fd, "A4", 29), -1);
  EXPECT_EQ(errno, ENOSPC);
  ::close(fd);
}

TEST(ListCustomPageSizesTest, ListsNameWidthAndHeightOfEachFormat) {
  const std::string kHuge(200000, 'b');  // longer than a read
  // `count` is the number of formats, `list` three lines for each. In ZtL0520064B0001 the digits
  // 20 are the width (32) and 064 the height (100), both hexadecimal. A record without a name
  // still counts and lists an empty line for it. The NUL case needs its length of 64 spelled out,
  // or the string would end at the first NUL.
  struct Case {
    const char* name;
    std::string ppd;
    int count;
    std::string list;
  } cases[] = {
      {"the example",
       "*PageSize ZtL101D046A1B2C/New Label Format: \"<</PageSize[82 "
       "198]>>\"\n",
       1, "New Label Format\n29\n70\n"},
      {"only *PageSize lines count",
       "*PageSize A4: \"x\"\n"
       "*ImageableArea ZtL101D046A1B2C/New Label Format: \"4 8 77 189\"\n"
       "*PaperDimension ZtL101D046A1B2C/New Label Format: \"82 198\"\n"
       "*PageSize ZtL03FFFFFA1B2C/Box: \"\"\n"
       "*PageSize ZtL0520064B0001/Shelf: \"\"\n",
       2, "Box\n255\n4095\nShelf\n32\n100\n"},
      {"a name cut short by the end of the line",
       "*PageSize ZtL101D046A1B2C/Short\n*PageSize ZtL101D046A1B2C\n", 2,
       "Short\n29\n70\n\n29\n70\n"},
      {"fields that are not hexadecimal",
       "*PageSize ZtLzz1D046A1B2C/A\n*PageSize ZtL01xx046A1B2C/A\n"
       "*PageSize ZtL011D0g6A1B2C/A\n*PageSize ZtL011D\n",
       0, ""},
      {"no custom page size", "*PPD-Adobe: \"4.3\"\n*PageSize A4: \"\"\n", 0,
       ""},
      {"empty file", "", 0, ""},
      {"lines of any length, the last without a newline",
       "s\n" + kHuge + "\n*PageSize ZtL031D046A1B2C/Box\n" +
           std::string(1022, 'a') + "\n" + kHuge +
           "\n*PageSize ZtL031D046A1B2C/Box",
       2, "Box\n29\n70\nBox\n29\n70\n"},
      {"a line's text ends at a NUL byte",
       std::string("*PageSize ZtL031D046A1B2C/Bo\0x\n"
                   "*PageSize A4\0ZtL031D046A1B2C/Box\n",
                   64),
       1, "Bo\n29\n70\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempRoot root;
    root.Write("kv350e.ppd", c.ppd);
    // Longer than most expected lists, so that writing over it in place would leave its tail
    // behind.
    root.Write("kv350e.ppd.list", "an old list that is much longer\n");
    EXPECT_EQ(ListCustomPageSizes(RealFileOps(), root / "kv350e.ppd"), c.count);
    EXPECT_EQ(root.Read("kv350e.ppd.list"), c.list);
    EXPECT_EQ(root.Mode("kv350e.ppd.list"), 0666u);
    // Just the PPD file and its list: a temporary file left beside them would be a third.
    EXPECT_EQ(root.List("").size(), 2u);
  }
}

// The PPD file is opened before the temporary file is made, so this failure must leave the folder
// untouched.
TEST(ListCustomPageSizesTest, MissingPpdFileCreatesNoList) {
  TempRoot root;
  root.Write("other", "");
  EXPECT_EQ(ListCustomPageSizes(RealFileOps(), root / "kv350e.ppd"), -1);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(root.List(""), std::vector<std::string>{"other"});
}

TEST(ListCustomPageSizesTest, FailureLeavesTheOldListWhole) {
  TempRoot root;
  root.Write("kv350e.ppd", "*PageSize ZtL031D046A1B2C/Box\n");
  testing::FailEachCall(ENOSPC, false, [&](FaultyFileOps& ops, int) {
    // Put back for every run, because a run that succeeds replaces it.
    root.Write("kv350e.ppd.list", "old\n");
    int count = ListCustomPageSizes(ops, root / "kv350e.ppd");
    // Holds for failed and successful runs alike: a failure must also remove the temporary file.
    EXPECT_EQ(root.List("").size(), 2u);
    // With no call failed, the listing has to succeed and the new list to be in place.
    if (ops.failed().empty()) {
      EXPECT_EQ(count, 1);
      EXPECT_EQ(root.Read("kv350e.ppd.list"), "Box\n29\n70\n");
      return;
    }
    EXPECT_EQ(count, -1) << ops.failed();
    EXPECT_EQ(root.Read("kv350e.ppd.list"), "old\n") << ops.failed();
  });
}

}  // namespace
}  // namespace zt
