// SPDX-License-Identifier: Apache-2.0
#include "common/func_file.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "testing/faulty_file_ops.h"
#include "testing/settings_texts.h"
#include "testing/temp_root.h"

namespace zt {
namespace {

using testing::FaultyFileOps;
using testing::TempRoot;

// Each test gets a fixture of its own, so the record, the list and the error text start fresh.
// Within one test they persist from load to load: a load adds flags and entries and clears none,
// so a test that loads several files has to reset `rc_` or `media_` itself.
class LoadFuncFileTest : public ::testing::Test {
 protected:
  LoadFuncFileTest() { rc_.szName = "kv350e"; }

  // Writes the function file and loads it; the result of LoadFuncFile.
  int Load(const std::string& content, FileOps& ops = RealFileOps()) {
    root_.Write("kv350e/inf/ztkv350efunc", content);
    return LoadFuncFile(ops, root_ / testing::kFunc, &rc_, &media_, err_);
  }

  // The value texts of a row whose flags are set.
  std::vector<std::string> Allowed(int index) const {
    // The texts come in the order of the row, not in that of the file: a line {ON,OFF} would also
    // give OFF, ON.
    std::vector<std::string> values;
    const ParamItem& item = rc_.pItems[index];
    for (int i = 0; i < item.nValueCount; ++i)
      if (item.nAllowed[i] == 1) values.push_back(item.ppszValue[i]);
    return values;
  }

  std::pair<int, int> Bounds(int index) const {
    return {rc_.pItems[index].nMin, rc_.pItems[index].nMax};
  }

  std::vector<std::pair<std::string, std::string>> Media() const {
    // The names and identifiers are copied into strings, so the result stays valid when `media_`
    // is replaced and the file text that its entries point into goes with it.
    std::vector<std::pair<std::string, std::string>> entries;
    for (int i = 0; i < media_.nCount(); ++i)
      entries.emplace_back(media_.Entry(i).szName, media_.Entry(i).szId);
    return entries;
  }

  TempRoot root_;
  RcInfo rc_;
  CustomMediaList media_;
  std::ostringstream err_;
};

using Values = std::vector<std::string>;

TEST_F(LoadFuncFileTest, ReadsTheExampleFile) {
  ASSERT_EQ(Load(testing::kExampleFuncFile), 0);
  EXPECT_EQ(err_.str(), "");
  for (int index : {kCutAtEndIndex, kTrimtapeIndex, kCompressIndex,
                    kMirrorPrintingIndex, kCollateIndex})
    EXPECT_EQ(Allowed(index), Values({"OFF", "ON"}));
  EXPECT_EQ(Allowed(kHalftoneIndex), Values({"ERROR", "BINARY", "DITHER"}));
  EXPECT_EQ(Allowed(kQualityIndex), Values({"SPEED", "QUALITY"}));
  EXPECT_EQ(Allowed(kResolutionIndex), Values({"300"}));
  EXPECT_EQ(Allowed(kMediaSizeIndex),
            Values({"17x54", "17x87", "29x90", "62x29", "62x100", "12Dia",
                    "29X1", "62X1"}));
  EXPECT_EQ(Allowed(kLanguageIndex), Values({"us", "canada", "other"}));
  EXPECT_EQ(Bounds(kCopiesIndex), std::make_pair(1, 999));
  EXPECT_EQ(Bounds(kCutLabelIndex), std::make_pair(1, 99));
  EXPECT_EQ(Bounds(kBrightnessIndex), std::make_pair(-2, 2));
  EXPECT_EQ(Bounds(kContrastIndex), std::make_pair(-2, 2));
  EXPECT_EQ(Bounds(kFeedIndex), std::make_pair(0, 127));
  EXPECT_EQ(Media(), (std::vector<std::pair<std::string, std::string>>{
                         {"New Label Format", "ZtL101D046A1B2C"}}));
  // Only the range rows' bounds and the flags changed.
  EXPECT_EQ(rc_.pItems[kCopiesIndex].nValue, 1);
  EXPECT_EQ(rc_.szName, "kv350e");
}

// The flags and the section state are checked together: each case names the row it looks at and
// the values that must be set in it, in row order.
TEST_F(LoadFuncFileTest, MarksAllowedValuesOnlyInsideTheSection) {
  struct Case {
    const char* file;
    int index;
    Values allowed;
  };
  // Matching is exact apart from blanks and tabs. "off" is not OFF, the token "0~1" keeps its
  // quotes and so names no value, and a carriage return is no blank: "[SelectionItem]\r" therefore
  // never opens the section, and the key line after it is passed over.
  const Case cases[] = {
      {"[SelectionItem]\nCutAtEnd={OFF,ON\n", kCutAtEndIndex, {"OFF"}},
      {"[SelectionItem]\nCutAtEnd={OFF}\n", kCutAtEndIndex, {"OFF"}},
      {"[SelectionItem]\nCutAtEnd={}\n", kCutAtEndIndex, {}},
      {"[SelectionItem]\nCutAtEnd=OFF,ON\n", kCutAtEndIndex, {}},
      {"[SelectionItem]\nCutAtEnd={off,ON}\n", kCutAtEndIndex, {"ON"}},
      {"[SelectionItem]\nMediaSize={62x29,AUTO}\n", kMediaSizeIndex, {"62x29"}},
      {"[SelectionItem]\nCutAtEnd={OFF}\nCutAtEnd={ON}\n",
       kCutAtEndIndex,
       {"OFF", "ON"}},
      {"[ Selection Item ]\n C u t A t E n d =\t{ OFF , ON }\n",
       kCutAtEndIndex,
       {"OFF", "ON"}},
      {"[selectionitem]\nCutAtEnd={OFF,ON}\n", kCutAtEndIndex, {}},
      {"[SelectionItem]#main\nCutAtEnd={OFF,ON}\n", kCutAtEndIndex, {}},
      {"CutAtEnd={OFF,ON}\n[SelectionItem]\n", kCutAtEndIndex, {}},
      {"[SelectionItem]\n[CustomTape]\nCutAtEnd={OFF,ON}\n", kCutAtEndIndex, {}},
      {"[SelectionItem]\r\nCutAtEnd={OFF,ON}\r\n", kCutAtEndIndex, {}},
      // Comments and empty lines keep the section open.
      {"[SelectionItem]\n#x\n\n \t\nCutAtEnd={ON}\n", kCutAtEndIndex, {"ON"}},
      // A second section of the same name is read like the first.
      {"[SelectionItem]\n[Other]\nTrimtape={ON}\n[SelectionItem]\n"
       "CutAtEnd={ON}\n",
       kCutAtEndIndex,
       {"ON"}},
      {"[SelectionItem]\nCutAtEnd={\"0~1\"}\n", kCutAtEndIndex, {}},
      {"[SelectionItem]\ncutatend={OFF,ON}\n", kCutAtEndIndex, {}},
      // The last line may lack its newline.
      {"[SelectionItem]\nCutAtEnd={OFF,ON}", kCutAtEndIndex, {"OFF", "ON"}},
  };
  for (const Case& c : cases) {
    RcInfo fresh;
    // Flags are only ever set by a load, so without a new record the OFF and ON of an earlier case
    // would show up in the cases that expect nothing.
    rc_ = fresh;
    rc_.szName = "kv350e";
    ASSERT_EQ(Load(c.file), 0);
    EXPECT_EQ(Allowed(c.index), c.allowed) << c.file;
    // No case may mark this row. The one that does hold a Trimtape line has it under [Other],
    // where key lines do not count.
    EXPECT_EQ(Allowed(kTrimtapeIndex), Values()) << c.file;
  }
}

// Marking sets flags and never clears one. The three flags of this row are set from the start, so
// a list that names just "us" cannot narrow them.
TEST_F(LoadFuncFileTest, LanguageFlagsStayAsTheyStart) {
  ASSERT_EQ(Load("[SelectionItem]\nLanguage={us}\n"), 0);
  EXPECT_EQ(Allowed(kLanguageIndex), Values({"us", "canada", "other"}));
}

TEST_F(LoadFuncFileTest, HandlesALongLineWhole) {
  std::string list = "MediaSize={";
  // The list comes to 11 + 300 * 5 + 7 = 1518 characters, and its one value that the row knows
  // stands at the very end. A reader that cut lines at 1024 characters would miss it; the CutAtEnd
  // line behind it shows that reading goes on at the right place.
  for (int i = 0; i < 300; ++i) list += "NONE,";
  list += "62x29}\n";
  ASSERT_GT(list.size(), 1024u);
  ASSERT_EQ(Load("[SelectionItem]\n" + list + "CutAtEnd={ON}\n"), 0);
  EXPECT_EQ(Allowed(kMediaSizeIndex), Values({"62x29"}));
  EXPECT_EQ(Allowed(kCutAtEndIndex), Values({"ON"}));
}

TEST_F(LoadFuncFileTest, ReadsRangeLines) {
  struct Case {
    const char* lines;
    int index;
    std::pair<int, int> bounds;
  };
  // Bounds of {0, 0} are those of a fresh record, so they mean that the line was refused. A side
  // without digits counts as 0: "~5" gives 0 and 5, "12abc~x" gives 12 and 0. The two are ordered
  // before they are cut to 16 bits: 70000 becomes 70000 - 65536 = 4464, and -40000 becomes 25536,
  // which leaves a minimum above the maximum 1.
  const Case cases[] = {
      {"Copies={\"1~999\"}", kCopiesIndex, {1, 999}},
      {"Copies={\"999~1\"}", kCopiesIndex, {1, 999}},
      {"Copies = { \" 1 ~ 999 \" }", kCopiesIndex, {1, 999}},
      {"Copies={1~999}", kCopiesIndex, {0, 0}},
      {"Copies={\"1-999\"}", kCopiesIndex, {0, 0}},
      {"Copies={\"1~999}", kCopiesIndex, {0, 0}},
      {"Copies=\"1~999\"", kCopiesIndex, {0, 0}},
      {"Copies={\"~5\"}", kCopiesIndex, {0, 5}},
      {"Copies={\"5~\"}", kCopiesIndex, {0, 5}},
      {"Copies={\"12abc~x\"}", kCopiesIndex, {0, 12}},
      {"Feed={\"-3~3\"}", kFeedIndex, {-3, 3}},
      {"Copies={\"1~9\"}\nCopies={\"2~3\"}", kCopiesIndex, {2, 3}},
      {"Copies={\"1~9\"}\nCopies={1~3}", kCopiesIndex, {1, 9}},
      {"Copies={1,2}", kCopiesIndex, {0, 0}},
      // Each bound keeps its low 16 bits.
      {"Copies={\"1~70000\"}", kCopiesIndex, {1, 4464}},
      {"Copies={\"-40000~1\"}", kCopiesIndex, {25536, 1}},
  };
  for (const Case& c : cases) {
    RcInfo fresh;
    rc_ = fresh;
    rc_.szName = "kv350e";
    ASSERT_EQ(Load(std::string("[SelectionItem]\n") + c.lines + "\n"), 0);
    EXPECT_EQ(Bounds(c.index), c.bounds) << c.lines;
  }
}

TEST_F(LoadFuncFileTest, CollectsCustomRecordsFromAnyLine) {
  using Entries = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    const char* file;
    Entries entries;
  };
  // In ZtL101D046A1B2C the two hex digits after the prefix give the name's length: 10 is 16, the
  // length of "New Label Format". With 05 the name "Shelf" ends before the carriage return, while
  // "Box  " keeps its two spaces. 21 states 33 characters, too long for a name. In the last case
  // the second record repeats a name and the third an identifier; the first record wins both
  // times.
  const Case cases[] = {
      {"#ZtL101D046A1B2C/New Label Format\n",
       {{"New Label Format", "ZtL101D046A1B2C"}}},
      {"x ZtL051D046A1B2C/Shelf\n", {{"Shelf", "ZtL051D046A1B2C"}}},
      {"ZtL101D046A1B2C New Label Format\n", {}},
      {"# the ZtL prefix marks records\n", {}},
      {"ZtL001D046A1B2C/\n", {{"", "ZtL001D046A1B2C"}}},
      // Length digits that state more than the line holds: the rest.
      {"ZtL201D046A1B2C/Short\n", {{"Short", "ZtL201D046A1B2C"}}},
      {"ZtL211D046A1B2C/123456789012345678901234567890123\n", {}},
      {"ZtL051D046A1B2C/Shelf\r\n", {{"Shelf", "ZtL051D046A1B2C"}}},
      {"ZtL051D046A1B2C/Shelf\nZtL051D046A1B2D/Shelf\n"
       "ZtL051D046A1B2C/Other\nZtL051D046A1B2E/Box  \n",
       {{"Shelf", "ZtL051D046A1B2C"}, {"Box  ", "ZtL051D046A1B2E"}}},
  };
  for (const Case& c : cases) {
    // The cases share identifiers and names, and the list refuses repeats: an entry left from an
    // earlier case would keep a later one out.
    media_ = CustomMediaList();
    ASSERT_EQ(Load(c.file), 0);
    EXPECT_EQ(Media(), c.entries) << c.file;
  }
}

// The record line has no "=", so it is passed over as a key line. Only a line that starts with "["
// can end the section.
TEST_F(LoadFuncFileTest, ARecordInsideTheSectionKeepsTheSectionOpen) {
  ASSERT_EQ(Load("[SelectionItem]\nZtL051D046A1B2C/Shelf\nCutAtEnd={ON}\n"), 0);
  EXPECT_EQ(media_.nCount(), 1);
  EXPECT_EQ(Allowed(kCutAtEndIndex), Values({"ON"}));
}

TEST_F(LoadFuncFileTest, AMissingFileIsReportedAndChangesNothing) {
  EXPECT_EQ(
      LoadFuncFile(RealFileOps(), root_ / testing::kFunc, &rc_, &media_, err_),
      1);
  EXPECT_EQ(err_.str(), "Error: " + root_.path() +
                            "kv350e/inf/ztkv350efunc :cannot open file !!\n");
  EXPECT_EQ(Allowed(kCutAtEndIndex), Values());
  EXPECT_EQ(media_.nCount(), 0);
}

// Reads of at most 64 KiB, as from a pipe or a slow disk.
class ShortReads : public FaultyFileOps {
 public:
  // The cap makes a large file need several reads, so that a failure can strike in its middle. The
  // call still goes through the base class, which counts it and fails the chosen one.
  ssize_t Read(int fd, void* buffer, size_t size) override {
    return FaultyFileOps::Read(fd, buffer, std::min<size_t>(size, 65536));
  }
};

TEST_F(LoadFuncFileTest, AReadErrorEndsTheReadingLikeTheEndOfTheFile) {
  // The first read takes 64 KiB; the second one fails. A record that the
  // failure cuts in two must not come in with a shortened name.
  std::string head = "[SelectionItem]\nCutAtEnd={OFF}\nZtL051D046A1B2C/Shelf\n";
  std::string record = "ZtL101D046A1B2C/New Label Format\n";
  constexpr std::size_t kFirstRead = 65536;
  constexpr std::size_t kCutInName = 20;  // "ZtL101D046A1B2C/New "
  std::string file = head;
  // The padding ends at 65536 - 20 - 1 = 65515 bytes and the newline added below makes it 65516,
  // so the first read ends exactly 20 characters into the record. If that cut line were kept, its
  // name would come in as "New ", because a name shorter than its stated length is accepted.
  file.resize(kFirstRead - kCutInName - 1, '#');  // one comment line
  // The last newline must still be the one that ends `head`; the padding is then a single line
  // starting with "#", which sets nothing.
  ASSERT_EQ(file.rfind('\n'), head.size() - 1);
  file += "\n" + record + "Trimtape={ON}\n";
  root_.Write("kv350e/inf/ztkv350efunc", file);
  // Read whole for the custom formats, or streamed without them.
  for (bool with_media : {true, false}) {
    rc_ = RcInfo();
    rc_.szName = "kv350e";
    media_ = CustomMediaList();
    ShortReads ops;
    ops.FailCall(4, EIO);  // open, fstat, first read, second read
    FuncFile func_file(ops);
    ASSERT_EQ(func_file.Open(root_ / testing::kFunc, err_), 0);
    func_file.Read(&rc_, with_media ? &media_ : nullptr);
    // This proves that the failure hit a read. If the number of calls before it changed, another
    // call would fail and the test would no longer check what it is for.
    EXPECT_EQ(ops.failed(), "Read");
    EXPECT_EQ(err_.str(), "");
    EXPECT_EQ(Allowed(kCutAtEndIndex), Values({"OFF"}));
    // The Trimtape line lies wholly behind the failed read, so nothing of it may arrive.
    EXPECT_EQ(Allowed(kTrimtapeIndex), Values());
    if (with_media) {
      EXPECT_EQ(Media(), (std::vector<std::pair<std::string, std::string>>{
                             {"Shelf", "ZtL051D046A1B2C"}}));
    }
  }
}

TEST_F(LoadFuncFileTest, LinesLongerThanAReadAreJudgedWithoutTheirBlanks) {
  // One run of blanks is longer than three reads of 64 KiB, so keys, numbers and values are split
  // over blocks. Blanks inside a number vanish too: "1", blanks, "2" reads as 12 and "-", blanks,
  // "3" as -3, which gives the bounds -3 and 12. The tab in "O\tN" goes the same way.
  const std::string blanks(200000, ' ');
  const std::string file = "[Selection" + blanks + "Item]\n" +
                           "Copies={\"1" + blanks + "2~-" + blanks + "3\"}" +
                           blanks + "\nCutAtEnd=" + blanks + "{OFF" + blanks +
                           ",O\tN}\nTrimtape={" + std::string(300000, 'x') +
                           ",ON}\n";
  for (bool with_media : {true, false}) {
    rc_ = RcInfo();
    rc_.szName = "kv350e";
    root_.Write("kv350e/inf/ztkv350efunc", file);
    FuncFile func_file(RealFileOps());
    ASSERT_EQ(func_file.Open(root_ / testing::kFunc, err_), 0);
    CustomMediaList media;
    func_file.Read(&rc_, with_media ? &media : nullptr);
    EXPECT_EQ(Bounds(kCopiesIndex), std::make_pair(-3, 12)) << with_media;
    EXPECT_EQ(Allowed(kCutAtEndIndex), Values({"OFF", "ON"})) << with_media;
    EXPECT_EQ(Allowed(kTrimtapeIndex), Values({"ON"})) << with_media;
  }
}

TEST_F(LoadFuncFileTest, AFailedFirstReadLoadsNothing) {
  FaultyFileOps ops;
  ops.FailCall(3, EIO);  // open, fstat, first read
  // The result tells only whether the file could be opened, so it is 0 even though no byte was
  // read.
  ASSERT_EQ(Load(testing::kExampleFuncFile, ops), 0);
  EXPECT_EQ(Allowed(kCutAtEndIndex), Values());
  EXPECT_EQ(media_.nCount(), 0);
}

TEST(EntrySelectRangeTest, AValueWithoutABraceChangesNothing) {
  RcInfo rc;
  // The starting bounds differ from 0 and from each other, so a refused value that was written as
  // 0, or to the wrong bound, would show.
  rc.pItems[kFeedIndex].nMin = 4;
  rc.pItems[kFeedIndex].nMax = 5;
  // Each value stops at another check: no text at all, nothing after the brace, no "~", no opening
  // brace, no closing quote.
  for (const char* value : {"", "{", "{\"", "\"1~2\"", "{\"1~2"}) {
    EntrySelectRange(kFeedIndex, value, &rc);
    EXPECT_EQ(rc.pItems[kFeedIndex].nMin, 4) << value;
    EXPECT_EQ(rc.pItems[kFeedIndex].nMax, 5) << value;
  }
  // A complete value does change the same row, here with its bounds given in falling order.
  EntrySelectRange(kFeedIndex, "{\"7~-7\"}", &rc);
  EXPECT_EQ(rc.pItems[kFeedIndex].nMin, -7);
  EXPECT_EQ(rc.pItems[kFeedIndex].nMax, 7);
}

}  // namespace
}  // namespace zt
