// SPDX-License-Identifier: Apache-2.0
#include "standin/paper_registry.h"

#include <gtest/gtest.h>

#include <sstream>

#include "testing/temp_root.h"

namespace zt::standin {
namespace {

using zt::testing::TempRoot;

// Checks the registry from its parts up to a whole run: argument lists become calls, calls change
// a list of formats, and the list goes to text and back. The parsing tests derive their bad calls
// from the two valid argument lists here, and the run tests pass those same lists to
// RunPaperRegistry. Each run test has its own temporary folder, whose formats file is the state
// that carries over from one run to the next, so the order of the runs matters there.
const std::vector<std::string> kAdd = {
    "-P", "KV350E", "-n",      "New Label Format", "-w",    "29",
    "-h", "70",     "-specid", "ZtL101D046A1B2C",  "-show", "1"};
// Six arguments against the twelve of kAdd, with the name at index 3 in both. The refusal table
// replaces entries by index, so moving an argument here changes what its rows test.
const std::vector<std::string> kDelete = {
    "-P", "KV350E", "-d", "New Label Format", "-show", "1"};

TEST(ParseCallTest, TakesTheTwoForms) {
  std::string error;
  std::optional<PaperCall> add = ParseCall(kAdd, &error);
  // Stops the test on a refused call, since reading through an empty optional is undefined.
  ASSERT_TRUE(add) << error;
  EXPECT_TRUE(add->add);
  EXPECT_EQ(add->format, (PaperFormat{"ZtL101D046A1B2C", 29, 70, "KV350E",
                                      "New Label Format"}));
  std::optional<PaperCall> del = ParseCall(kDelete, &error);
  ASSERT_TRUE(del) << error;
  EXPECT_FALSE(del->add);
  EXPECT_EQ(del->format.name, "New Label Format");
  EXPECT_EQ(del->format.printer, "KV350E");
}

TEST(ParseCallTest, RefusesMalformedCalls) {
  // Takes the list by value, so each row spoils its own copy. `at` counts from 0 but the messages
  // count from 1: index 2 is reported as argument 3.
  auto with = [](std::vector<std::string> args, std::size_t at,
                 const char* value) {
    args[at] = value;
    return args;
  };
  // `why` may be just a part of the message. Several rows sit one step outside a limit: a name of
  // 33 bytes against 32, a width of 256 against 255. The row with height 71 keeps the identifier
  // that kAdd pairs with 70, so the mismatch is what gets refused.
  struct Case {
    std::vector<std::string> args;
    const char* why;
  } cases[] = {
      {{}, "expected 6 or 12 arguments, got 0"},
      {{"-P", "KV350E", "-d", "A"}, "expected 6 or 12 arguments, got 4"},
      {with(kDelete, 2, "-n"), "argument 3 is \"-n\" where \"-d\" belongs"},
      {with(kAdd, 2, "-d"), "argument 3 is \"-d\" where \"-n\" belongs"},
      {with(kAdd, 8, "-id"), "argument 9 is \"-id\" where \"-specid\""},
      {with(kDelete, 1, ""), "empty printer name"},
      {with(kDelete, 3, ""), "1 to 32 bytes"},
      {with(kDelete, 3, "123456789012345678901234567890123"), "1 to 32 bytes"},
      {with(kDelete, 5, "yes"), "-show takes 0 or 1"},
      {with(kAdd, 5, "256"), "width must be 1 to 255 mm"},
      {with(kAdd, 5, "+29"), "width must be"},
      {with(kAdd, 7, "0"), "height must be"},
      {with(kAdd, 7, "2147483648"), "height must be"},
      {with(kAdd, 7, "71"), "identifier does not fit"},
      {with(kAdd, 9, "ZtL101D046a1b2c"), "identifier does not fit"},
      {with(kAdd, 9, "ZtL101D046A1B2"), "identifier does not fit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::string error;
    EXPECT_FALSE(ParseCall(c.args, &error));
    EXPECT_NE(error.find(c.why), std::string::npos) << error;
  }
}

TEST(FormatsFileTest, RoundTripsAnyPrinterAndName) {
  std::vector<PaperFormat> formats = {
      {"ZtL031D046A1B2C", 29, 70, "KV350E", "Box"},
      {"ZtL0A1D046A1B2C", 29, 4166, "tab\there\\", "new\nline\\t"},
  };
  // The second format mixes real tabs and newlines with literal backslashes. A backslash is
  // doubled, so the name's own backslash and "t" come out as "\\t" and cannot be read back as a
  // tab.
  std::string text = FormatFormats(formats);
  EXPECT_EQ(text,
            "ZtL031D046A1B2C\t29\t70\tKV350E\tBox\n"
            "ZtL0A1D046A1B2C\t29\t4166\ttab\\there\\\\\tnew\\nline\\\\t\n");
  std::vector<PaperFormat> read;
  ASSERT_TRUE(ParseFormats(text, &read));
  EXPECT_EQ(read, formats);
  // In turn: a last line without its newline, four fields instead of five, a width that is no
  // number, and an unknown escape.
  for (const char* damaged :
       {"ZtL031D046A1B2C\t29\t70\tKV350E\tBox",  // no newline
        "ZtL031D046A1B2C\t29\t70\tBox\n", "ZtL031D046A1B2C\tx\t70\tP\tBox\n",
        "ZtL031D046A1B2C\t29\t70\tP\tBo\\x\n"}) {
    EXPECT_FALSE(ParseFormats(damaged, &read)) << damaged;
  }
}

TEST(ApplyCallTest, AddReplacesTheNameOfItsPrinterAndDeleteForgetsIt) {
  std::vector<PaperFormat> formats = {
      {"ZtL031D046A1B2C", 29, 70, "A", "Box"},
      {"ZtL031D046A1B2C", 29, 70, "B", "Box"},
  };
  PaperFormat box{"ZtL031D046F0000", 29, 70, "A", "Box"};
  // The new identifier makes the replacement visible. The old entry of printer A goes and the new
  // one lands at the end, behind B's, which keeps the same name; the comparison depends on that
  // order.
  ApplyCall({true, box}, &formats);
  EXPECT_EQ(formats, (std::vector<PaperFormat>{
                         {"ZtL031D046A1B2C", 29, 70, "B", "Box"}, box}));
  ApplyCall({false, {"", 0, 0, "A", "Shelf"}}, &formats);  // unknown
  EXPECT_EQ(formats.size(), 2u);
  ApplyCall({false, {"", 0, 0, "B", "Box"}}, &formats);
  EXPECT_EQ(formats, std::vector<PaperFormat>{box});
}

TEST(FormatsPathBesideTest, FolderOfTheProgram) {
  EXPECT_EQ(FormatsPathBeside("/opt/zentavo/Kelpra/kv350e/lpd/ztpapertoolcups"),
            "/opt/zentavo/Kelpra/kv350e/lpd/ztpapertoolcups.formats");
  // Without a folder in the program path, the result is relative to the current folder.
  EXPECT_EQ(FormatsPathBeside("ztpapertoolcups"), "./ztpapertoolcups.formats");
}

TEST(RunPaperRegistryTest, KeepsTheFormatsFile) {
  TempRoot root;
  std::string path = root / "ztpapertoolcups.formats";
  // What a killed run left behind is cleared by the next one.
  root.Write("ztpapertoolcups.formats.$$$", "half");
  std::ostringstream err;
  // There is no formats file yet: that counts as an empty list, and the run still writes a file,
  // of no bytes.
  EXPECT_EQ(RunPaperRegistry(kDelete, path, err), kExitDone);  // unknown
  EXPECT_EQ(root.Read("ztpapertoolcups.formats"), "");
  EXPECT_FALSE(root.Exists("ztpapertoolcups.formats.$$$"));
  EXPECT_EQ(RunPaperRegistry(kAdd, path, err), kExitDone);
  EXPECT_EQ(root.Read("ztpapertoolcups.formats"),
            "ZtL101D046A1B2C\t29\t70\tKV350E\tNew Label Format\n");
  EXPECT_EQ(RunPaperRegistry({"-P", "KV350E", "-d"}, path, err), kExitBadCall);
  EXPECT_NE(err.str().find("ztpapertoolcups: expected 6 or 12 arguments"),
            std::string::npos);
  EXPECT_NE(err.str().find("ztpapertoolcups -P printer -d name -show 1"),
            std::string::npos);
  EXPECT_EQ(root.Read("ztpapertoolcups.formats"),
            "ZtL101D046A1B2C\t29\t70\tKV350E\tNew Label Format\n");
  // Drops the message of the refused call, so that the last check on `err` sees just the delete.
  err.str("");
  EXPECT_EQ(RunPaperRegistry(kDelete, path, err), kExitDone);
  EXPECT_EQ(root.Read("ztpapertoolcups.formats"), "");
  EXPECT_EQ(err.str(), "");
  EXPECT_EQ(root.List(""), std::vector<std::string>{"ztpapertoolcups.formats"});
}

TEST(RunPaperRegistryTest, DamagedFormatsFileIsKept) {
  TempRoot root;
  root.Write("ztpapertoolcups.formats", "not a format\n");
  std::ostringstream err;
  // The call itself is valid, so the status comes from the file, which must keep its bytes instead
  // of being replaced by a list holding the new format alone.
  EXPECT_EQ(RunPaperRegistry(kAdd, root / "ztpapertoolcups.formats", err),
            kExitFileError);
  EXPECT_NE(err.str().find("damaged formats file"), std::string::npos);
  EXPECT_EQ(root.Read("ztpapertoolcups.formats"), "not a format\n");
}

}  // namespace
}  // namespace zt::standin
