// SPDX-License-Identifier: Apache-2.0
#include "common/custom_media.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace zt {
namespace {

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

TEST(AddCustomMediaRecordsTest, RecordsOfTheTextInFileOrder) {
  CustomMediaList list;
  AddCustomMedia(&list, "First", "ZtL051D046A0001");
  using namespace std::string_literals;
  AddCustomMediaRecords(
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

// Every third record repeats an earlier name, every fifth an earlier
// identifier; the repeats lie far apart.
int Name(int i) { return i % 3 == 2 ? i / 2 : i; }
int Id(int i) { return i % 5 == 4 ? i / 3 : i; }
std::string Digits(int n, int width) {
  std::string text = std::to_string(n);
  return std::string(width - text.size(), '0') + text;
}
std::string Hex(int n) {
  char text[16];
  std::snprintf(text, sizeof text, "%010X", n);
  return text;
}

TEST(AddCustomMediaRecordsTest, ManyRecordsWithRepeatedNamesAndIdentifiers) {
  constexpr int kRecords = 30000;
  std::string text;
  for (int i = 0; i < kRecords; ++i)
    text += "ZtL0A" + Hex(Id(i)) + "/name" + Digits(Name(i), 6) + "\n";
  CustomMediaList list;
  AddCustomMediaRecords(&list, text);
  // A record is kept when no record kept before has its name or its
  // identifier (a dropped record's identifier is free again).
  std::vector<std::string> expected;
  std::set<std::string> names, ids;
  for (int i = 0; i < kRecords; ++i) {
    std::string name = "name" + Digits(Name(i), 6);
    std::string id = "ZtL0A" + Hex(Id(i));
    if (names.count(name) == 0 && ids.count(id) == 0) {
      expected.push_back(name + "|" + id);
      names.insert(name);
      ids.insert(id);
    }
  }
  EXPECT_EQ(Entries(list), expected);
  EXPECT_LT(list.nCount(), kRecords);
  // Record 4 repeats identifier 1 and is dropped; record 8 brings its name
  // again, as the seventh entry.
  EXPECT_EQ(list.FindName("name000004"), 6);
}

// The entries that a list of the records (name, identifier) keeps: each
// record whose name and identifier no record kept before has.
std::vector<std::string> KeptRecords(
    const std::vector<std::pair<std::string, std::string>>& records) {
  std::vector<std::string> kept;
  std::set<std::string> names, ids;
  for (const auto& [name, id] : records) {
    if (names.count(name) == 0 && ids.count(id) == 0) {
      kept.push_back(name + "|" + id);
      names.insert(name);
      ids.insert(id);
    }
  }
  return kept;
}

TEST(AddCustomMediaRecordsTest, RepeatPatternsKeepTheFirstOfEach) {
  // Record i's name and identifier numbers (hexadecimal in the identifier).
  struct Pattern {
    const char* what;
    int (*name)(int);
    int (*id)(int);
  };
  const Pattern kPatterns[] = {
      {"one identifier throughout", [](int i) { return i; },
       [](int) { return 7; }},
      {"one name throughout", [](int) { return 7; }, [](int i) { return i; }},
      {"each identifier eight or nine times", [](int i) { return i; },
       [](int i) { return i % 4567; }},
      {"every record twice, side by side", [](int i) { return i / 2; },
       [](int i) { return i / 2; }},
      {"every record twice, far apart", [](int i) { return i % 20000; },
       [](int i) { return i % 20000; }},
      {"names and identifiers repeating apart", [](int i) { return i % 1999; },
       [](int i) { return i % 2003; }},
      // A record dropped for its identifier frees its name: the next record
      // with that name and a new identifier is kept.
      {"chains of names and identifiers", [](int i) { return (i + 1) / 2; },
       [](int i) { return i / 2; }},
  };
  constexpr int kRecords = 40000;
  for (const Pattern& pattern : kPatterns) {
    SCOPED_TRACE(pattern.what);
    std::string text;
    std::vector<std::pair<std::string, std::string>> records;
    for (int i = 0; i < kRecords; ++i) {
      std::string name = "n" + Digits(pattern.name(i), 6);
      std::string id = "ZtL07" + Hex(pattern.id(i));
      text += id + "/" + name + "\n";
      records.emplace_back(name, id);
    }
    CustomMediaList list;
    AddCustomMediaRecords(&list, text);
    EXPECT_EQ(Entries(list), KeptRecords(records));
  }
}

TEST(AddCustomMediaRecordsTest, UniqueRecordsAreAllKept) {
  // Enough records for the filter to give false alarms, which must drop
  // nothing.
  constexpr int kRecords = 200000;
  std::string text = "[CustomTape]\n";
  for (int i = 0; i < kRecords; ++i)
    text += "ZtL0D" + Hex(i) + "/Label " + Digits(i, 7) + "\n";
  CustomMediaList list;
  AddCustomMediaRecords(&list, text);
  ASSERT_EQ(list.nCount(), kRecords);
  EXPECT_EQ(list.Entry(123456).szName, "Label 0123456");
  EXPECT_EQ(list.Entry(123456).szId, "ZtL0D000001E240");
  EXPECT_EQ(list.FindId("ZtL0D" + Hex(kRecords - 1)), kRecords - 1);
}

}  // namespace
}  // namespace zt
