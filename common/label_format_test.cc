// SPDX-License-Identifier: Apache-2.0
#include "common/label_format.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <optional>

#include "testing/faulty_file_ops.h"
#include "testing/temp_root.h"

namespace zt {
namespace {

using testing::FaultyFileOps;
using testing::OwnFileOps;
using testing::TempRoot;

constexpr char kBoxId[] = "ZtL031D046A1B2C";

// Checks, mostly with tables of cases, that label format identifiers are built and read back by
// one layout: "ZtL", two hex digits of name length, two of width, three of height, then one digit
// from the seconds and four from the microseconds. BuildLabelFormatId writes that layout,
// ReadHexField reads one number out of it, and ParseLabelRecord and ParseCustomTapeId find a
// record within a line and split off its identifier and name. ParseCustomTapeId is the stricter of
// the two parsers: it also wants the "/" after the identifier and refuses a declared length of 33.
TEST(BuildLabelFormatIdTest, Layout) {
  struct Case {
    std::size_t length;
    long width, height;
    std::int64_t seconds, micros;
    const char* id;
  };
  // The height keeps its low three hex digits, the seconds their low one and the microseconds
  // their low four: 4166 is 0x1046 and gives 046, 16 seconds give 0, and 65536 microseconds give
  // 0000.
  const Case cases[] = {
      {16, 29, 70, 1700000010, 6956, "ZtL101D046A1B2C"},
      {1, 29, 70, 10, 6956, "ZtL011D046A1B2C"},
      {32, 255, 4096, 15, 65535, "ZtL20FF000FFFFF"},
      {32, 1, 4166, 16, 65536, "ZtL200104600000"},
      {5, 54, 29, 3, 0xABCDE, "ZtL053601D3BCDE"},
  };
  for (const Case& c : cases) {
    std::string id =
        BuildLabelFormatId(c.length, c.width, c.height, c.seconds, c.micros);
    EXPECT_EQ(id, c.id);
    EXPECT_EQ(id.size(), kLabelFormatIdLength);
  }
}

TEST(BuildLabelFormatIdTest, WideLabelsGetLongerIdentifiers) {
  // The width is padded to two digits but not cut: 256 becomes 100, which makes sixteen characters
  // instead of fifteen.
  EXPECT_EQ(BuildLabelFormatId(1, 256, 1, 0, 0), "ZtL0110000100000");
}

TEST(ParseLabelRecordTest, FieldsAndFlags) {
  struct Case {
    const char* line;
    bool found;
    const char* id = "";
    int name_length = 0;
    const char* name = "";
    std::optional<int> width = std::nullopt, height = std::nullopt;
    bool separated = false;
  };
  // The two length digits must be valid for a record to be found; zz as the width or 04g as the
  // height just leaves that number empty. The name ends at the declared length or at the end of
  // the line, so a length of 5 before "Sh" gives "Sh".
  const Case cases[] = {
      {"x ZtL101D046A1B2C/New Label Format:\t306", true, "ZtL101D046A1B2C", 16,
       "New Label Format", 29, 70, true},
      {"ZtL031D046A1B2C Box", true, "ZtL031D046A1B2C", 3, "Box", 29, 70, false},
      {"ZtL0520064B0001/Sh", true, "ZtL0520064B0001", 5, "Sh", 32, 100, true},
      {"ZtL03zz04g", true, "ZtL03zz04g", 3, "", std::nullopt, std::nullopt,
       false},
      {"ZtL031D046A1B2C/", true, "ZtL031D046A1B2C", 3, "", 29, 70, true},
      {"ZtLzz ZtL031D046A1B2C/Box", false},  // only the first "ZtL" counts
      {"ZtL1", false},
      {"no record", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::optional<LabelRecord> record = ParseLabelRecord(c.line);
    // A mismatch has to end the test here, since the lines below read through the optional.
    ASSERT_EQ(record.has_value(), c.found);
    if (!c.found) continue;
    EXPECT_EQ(record->text, std::string_view(c.line).substr(
                                std::string_view(c.line).find("ZtL")));
    EXPECT_EQ(record->id, c.id);
    EXPECT_EQ(record->name_length, c.name_length);
    EXPECT_EQ(record->name, c.name);
    EXPECT_EQ(record->width, c.width);
    EXPECT_EQ(record->height, c.height);
    EXPECT_EQ(record->separated, c.separated);
  }
}

TEST(ParseCustomTapeIdTest, Records) {
  struct Case {
    const char* line;
    int result;
    const char* name;
    const char* id;
  };
  const std::string name32(32, 'n');
  // The table holds bare pointers into these strings, so they must outlive it unchanged. 0x20
  // declares 32 characters and is accepted; 0x21 declares 33 and gives 0.
  const std::string line32 = "ZtL201D046A1B2C/" + name32;
  const std::string line33 = "ZtL211D046A1B2C/" + name32 + "x";
  // The empty line gives -1 and a line without a usable record 0. A declared length of zero still
  // counts as a record, with an empty name.
  const Case cases[] = {
      {"ZtL101D046A1B2C/New Label Format", 1, "New Label Format",
       "ZtL101D046A1B2C"},
      {"ZtL101D046A1B2C New Label Format", 0, "", ""},
      {"", -1, "", ""},
      {"no record here", 0, "", ""},
      {"# about ZtLfoo", 0, "", ""},
      {"#ZtL101D046A1B2C/New Label Format", 1, "New Label Format",
       "ZtL101D046A1B2C"},
      {"ZtL201D046A1B2C/Short", 1, "Short", "ZtL201D046A1B2C"},
      {"ZtL051D046A1B2C/Shelf and more", 1, "Shelf", "ZtL051D046A1B2C"},
      {"ZtL001D046A1B2C/anything", 1, "", "ZtL001D046A1B2C"},
      {"ZtL0a1D046A1B2C/0123456789", 1, "0123456789", "ZtL0a1D046A1B2C"},
      {"ZtL101D046A1B2C", 0, "", ""},
      {"ZtL1", 0, "", ""},
      {line32.c_str(), 1, name32.c_str(), "ZtL201D046A1B2C"},
      {line33.c_str(), 0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::string name = "", id = "";
    EXPECT_EQ(ParseCustomTapeId(c.line, &name, &id), c.result);
    EXPECT_EQ(name, c.name);
    EXPECT_EQ(id, c.id);
  }
}

TEST(ParseCustomTapeIdTest, OutputsUntouchedWithoutRecord) {
  // Non-empty start values show that the outputs are not even cleared; the table above starts from
  // empty strings and could not tell.
  std::string name = "keep", id = "keep";
  EXPECT_EQ(ParseCustomTapeId("ZtLxx", &name, &id), 0);
  EXPECT_EQ(name, "keep");
  EXPECT_EQ(id, "keep");
}

}  // namespace
}  // namespace zt

namespace zt {
namespace {

TEST(ReadHexFieldTest, FieldsOfARecord) {
  const std::string_view record = "ZtL101D046A1B2C/New Label Format";
  EXPECT_EQ(ReadHexField(record, kNameLengthPos, 2), 16);
  EXPECT_EQ(ReadHexField(record, kWidthPos, 2), 29);
  EXPECT_EQ(ReadHexField(record, kHeightPos, 3), 70);
  EXPECT_EQ(ReadHexField("ZtL1f", kNameLengthPos, 2), 31);
  // A field cut short by the end of the text gives no value, rather than the 1 that its single
  // digit would make; a bad second digit, as in 1g, has the same effect.
  EXPECT_EQ(ReadHexField("ZtL1", kNameLengthPos, 2), std::nullopt);
  EXPECT_EQ(ReadHexField("ZtL1g", kNameLengthPos, 2), std::nullopt);
}

TEST(FindLabelFormatIdTest, FindsTheFirstRecordOfTheNameWhole) {
  struct Case {
    std::string content;
    std::optional<std::string> id;  // nullopt: not found
  } cases[] = {
      {"[CustomTape]\nZtL031D046A1B2C/Box\n", kBoxId},
      {"ZtL031D046A1B2C/Box:\t306\t754\n", kBoxId},
      {"# moved: ZtL031D046A1B2C/Box\n", kBoxId},
      {"ZtL031D046A1B2C Box\n", kBoxId},  // the separator is not looked at
      {"ZtL031D046A1B2C/Box", kBoxId},    // last line without newline
      {"ZtL031D046A1B2C/Box\nZtL031D046B0000/Box\n", kBoxId},
      {"ZtL051D046B0000/Boxes\nZtL031D046A1B2C/Box\n", kBoxId},
      {"ZtL031D046A1B2C/box\n", std::nullopt},
      {"ZtL021D046A1B2C/Bo\n", std::nullopt},
      {"ZtL051D046A1B2C/Box\n", std::nullopt},  // length says 5
      {"ZtL031D046A1B2C/\n", std::nullopt},
      {"ZtL031D046A1B2C\nBox\n", std::nullopt},
      {"ZtLzz ZtL031D046A1B2C/Box\n", std::nullopt},  // only the first ZtL
      {std::string("ab\0ZtL031D046A1B2C/Box\n", 23), std::nullopt},
      // An identifier that holds a NUL byte could never be dropped.
      {std::string("ZtL03\0"
                   "1D046A1B2/Box\n",
                   20),
       std::nullopt},
      {std::string("ZtL03\0"
                   "1D046A1B2/Box\nZtL031D046A1B2C/Box\n",
                   40),
       kBoxId},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    TempRoot root;
    root.Write("func", c.content);
    std::string id = "unchanged";
    int found = FindLabelFormatId(OwnFileOps(), root / "func", "Box", &id);
    EXPECT_EQ(found, c.id ? 1 : 0);
    EXPECT_EQ(id, c.id.value_or("unchanged"));
  }
  TempRoot root;
  std::string id = "unchanged";
  EXPECT_EQ(FindLabelFormatId(OwnFileOps(), root / "missing", "Box", &id), 0);
  EXPECT_EQ(id, "unchanged");
}

// A read that fails after the file opened is no "not found": the caller
// would then record a second format of the name.
TEST(FindLabelFormatIdTest, AReadErrorIsAFailure) {
  TempRoot root;
  root.Write("func", "[CustomTape]\nZtL031D046A1B2C/Box\n");
  FaultyFileOps ops;
  ops.FailCall(3, EIO);  // open, fstat, read
  std::string id = "unchanged";
  EXPECT_EQ(FindLabelFormatId(ops, root / "func", "Box", &id), -1);
  EXPECT_EQ(ops.failed(), "Read");
  EXPECT_EQ(errno, EIO);
  EXPECT_EQ(id, "unchanged");
}

// The record of a name that a drop of the first one's identifier keeps:
// lines that hold that identifier before any NUL byte are passed over, as
// the drop drops them; a file that cannot be opened is a failure.
TEST(FindKeptLabelFormatIdTest, FindsTheRecordThatADropKeeps) {
  const std::string other = "ZtL031D046B0000";
  struct Case {
    std::string content;
    std::optional<std::string> id;  // nullopt: not found
  } cases[] = {
      {"[CustomTape]\nZtL031D046A1B2C/Box\n", std::nullopt},
      {"ZtL031D046A1B2C/Box\n" + other + "/Box\n", other},
      {other + "/Box\nZtL031D046A1B2C/Box\n", other},
      // A record on a line that also holds the identifier goes with it.
      {other + "/Box # was ZtL031D046A1B2C\n", std::nullopt},
      // The drop sees a line up to its first NUL byte only.
      {other + std::string("/Box\0ZtL031D046A1B2C\n", 21), other},
      {"ZtL031D046A1B2C/Box\nZtL051D046C0000/Boxes\n", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    TempRoot root;
    root.Write("func", c.content);
    std::string id = "unchanged";
    EXPECT_EQ(FindKeptLabelFormatId(OwnFileOps(), root / "func", "Box", kBoxId,
                                    &id),
              c.id ? 1 : 0);
    EXPECT_EQ(id, c.id.value_or("unchanged"));
  }
  TempRoot root;
  std::string id;
  EXPECT_EQ(FindKeptLabelFormatId(OwnFileOps(), root / "missing", "Box",
                                  kBoxId, &id),
            -1);
  EXPECT_EQ(errno, ENOENT);
}

std::string TwoDecimals(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

TEST(LabelSizeTest, DotsAndImagingAreaOfTheWorkedExamples) {
  struct Case {
    std::int64_t width, height;
    std::int64_t width_dots, height_dots;
    const char* left;
    const char* right;
    const char* top;
  } cases[] = {
      {29, 70, 306, 754, "4.32", "77.76", "189.72"},
      {54, 29, 590, 271, "5.76", "147.08", "73.68"},
      {54, 1000, 590, 11722, "5.76", "147.08", "2821.94"},
      {62, 100, 695, 1108, "4.32", "171.16", "274.63"},
      {12, 30, 106, 283, "4.32", "29.64", "76.51"},
      {3, 6, 0, 0, "4.32", "4.17", "8.58"},
      {2, 5, -11, -11, "4.32", "1.34", "5.75"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height);
    EXPECT_EQ(WidthInDots(c.width), c.width_dots);
    EXPECT_EQ(HeightInDots(c.height), c.height_dots);
    ImagingArea area = ImagingAreaOf(c.width, c.height);
    EXPECT_EQ(TwoDecimals(area.left), c.left);
    EXPECT_EQ(TwoDecimals(area.bottom), "8.40");
    EXPECT_EQ(TwoDecimals(area.right), c.right);
    EXPECT_EQ(TwoDecimals(area.top), c.top);
  }
  EXPECT_DOUBLE_EQ(ImagingAreaOf(54, 29).right, 147.0786206970336);
}

TEST(LabelSizeTest, RecordableSizes) {
  EXPECT_TRUE(IsRecordableLabelSize(1, 1));
  EXPECT_TRUE(IsRecordableLabelSize(255, 182096572));
  EXPECT_FALSE(IsRecordableLabelSize(0, 70));
  EXPECT_FALSE(IsRecordableLabelSize(256, 70));
  EXPECT_FALSE(IsRecordableLabelSize(29, 0));
  EXPECT_FALSE(IsRecordableLabelSize(29, 182096573));
  EXPECT_FALSE(IsRecordableLabelSize(29, INT64_MAX));
}

TEST(LabelRecordTest, RecordLinesOfANewFormat) {
  struct Case {
    const char* id;
    const char* name;
    std::int64_t width, height;
    const char* func;
    const char* paperinf;
    const char* imaging;
  } cases[] = {
      {"ZtL101D046A1B2C", "New Label Format", 29, 70,
       "ZtL101D046A1B2C/New Label Format\n",
       "ZtL101D046A1B2C/New Label Format:\t306\t754\n",
       "ZtL101D046A1B2C:\t4.32\t8.40\t77.76\t189.72\n"},
      {"ZtL033601DA1B2C", "Box", 54, 29, "ZtL033601DA1B2C/Box\n",
       "ZtL033601DA1B2C/Box:\t590\t271\n",
       "ZtL033601DA1B2C:\t5.76\t8.40\t147.08\t73.68\n"},
      {"ZtL0302005A1B2C", "A b", 2, 5, "ZtL0302005A1B2C/A b\n",
       "ZtL0302005A1B2C/A b:\t-11\t-11\n",
       "ZtL0302005A1B2C:\t4.32\t8.40\t1.34\t5.75\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(FuncFileRecord(c.id, c.name), c.func);
    EXPECT_EQ(PaperInfRecord(c.id, c.name, c.width, c.height), c.paperinf);
    EXPECT_EQ(ImagingAreaRecord(c.id, c.width, c.height), c.imaging);
    // What is built is what the readers find.
    EXPECT_EQ(IdWidth(c.id), c.width);
    EXPECT_EQ(IdHeight(c.id), c.height);
    std::optional<CustomTapeRecord> record = LookupRecord(c.paperinf);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->id, c.id);
    EXPECT_EQ(record->name, c.name);
  }
}

TEST(LabelRecordTest, SizesOfAnIdentifier) {
  EXPECT_EQ(IdWidth("ZtL10FF001A1B2C"), 255);
  EXPECT_EQ(IdHeight("ZtL101D000A1B2C"), 0);
  EXPECT_EQ(IdHeight("ZtL101DFFFA1B2C"), 4095);
  EXPECT_EQ(IdWidth("ZtL10G1046A1B2C"), std::nullopt);
  EXPECT_EQ(IdHeight("ZtL101D04"), std::nullopt);
}

}  // namespace
}  // namespace zt
