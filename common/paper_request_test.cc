// SPDX-License-Identifier: Apache-2.0
#include "common/paper_request.h"

#include <gtest/gtest.h>

namespace zt {
namespace {

// The rows pin both ends of the 32-bit range and the first value beyond each. The 32-digit row
// would overflow even 64 bits if the reader did not give up early.
TEST(ReadSizeNumberTest, ReadsAsTheBase10ConversionWithin32Bits) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> number;
  } cases[] = {
      {"29", 29},
      {"29mm", 29},
      {"+29", 29},
      {" \t29", 29},
      {"-5", -5},
      {"0x1D", 0},
      {"abc", 0},
      {"", 0},
      {"- 5", 0},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483648LL},
      {"2147483648", std::nullopt},
      {"4294967325", std::nullopt},  // 2^32 + 29: no wrap to 29
      {"-2147483649", std::nullopt},
      {"99999999999999999999999999999999", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Both sides are optionals, so a refusal equals only nullopt and cannot be mistaken for a
    // number read as 0.
    EXPECT_EQ(ReadSizeNumber(c.text), c.number);
  }
}

// Outcomes of command lines: the command, and for actions the request.
TEST(ParseCommandLineTest, DecidesByTheOptionsGiven) {
  // These are the longest label and printer names taken; the rows use them as they are for an
  // accepted line and with one more byte for refused ones.
  const std::string name32(32, 'n');
  const std::string printer1024(1024, 'p');
  // The fields after `command` have defaults, so a kUsage row gives only its arguments, and a
  // deletion without sizes expects both to stay 0.
  struct Case {
    std::vector<std::string> args;  // after the program name
    PaperCommand command;
    std::string printer = "", label = "";
    std::int64_t width = 0, height = 0;
  } cases[] = {
      {{}, PaperCommand::kUsage},
      {{"-P"}, PaperCommand::kUsage},
      {{"-P", "X"}, PaperCommand::kUsage},
      {{"-P", "X", "-d"}, PaperCommand::kUsage},
      {{"-P", "X", "-d", "Box"}, PaperCommand::kDelete, "X", "Box"},
      {{"-P", "X", "-d", "Box", "-w", "29"},
       PaperCommand::kDelete,
       "X",
       "Box",
       29},
      {{"-P", "X", "-d", "LongerName", "-d", "Box"},
       PaperCommand::kDelete,
       "X",
       "Box"},
      {{"-P", "X", "-n", "New Label Format", "-w", "29", "-h", "70"},
       PaperCommand::kAdd,
       "X",
       "New Label Format",
       29,
       70},
      {{"-Printer", "X", "-name", "A", "-width", "+29", "-height", "70mm"},
       PaperCommand::kAdd,
       "X",
       "A",
       29,
       70},
      {{"-P", "X", "-n", "Shelf", "-w", "29", "-h", "70", "-n", "Box"},
       PaperCommand::kAdd,
       "X",
       "Box",
       29,
       70},
      {{"-P", "-d", "-d", "-P"}, PaperCommand::kDelete, "-d", "-P"},
      {{"-P", printer1024, "-n", name32, "-w", "255", "-h", "4096"},
       PaperCommand::kAdd,
       printer1024,
       name32,
       255,
       4096},
      {{"-P", "X", "-w", "29", "-h", "70"}, PaperCommand::kUsage},
      {{"-P", "X", "-n", "A", "-w", "29"}, PaperCommand::kUsage},
      {{"-P", "X", "-n", "A", "-h", "29"}, PaperCommand::kUsage},
      {{"-n", "A", "-w", "29", "-h", "70"}, PaperCommand::kUsage},
      {{"-P", "X", "-n", "A", "-w", "29", "-h", "70", "-d", "A"},
       PaperCommand::kUsage},
      {{"-p", "X", "-d", "A"}, PaperCommand::kUsage},
      {{"-", "X", "-d", "A"}, PaperCommand::kUsage},
      {{"-P", "X", "-x", "A"}, PaperCommand::kUsage},
      {{"-P", "", "-d", "A"}, PaperCommand::kUsage},
      {{"-P", "X", "-d", ""}, PaperCommand::kUsage},
      {{"-P", printer1024 + "p", "-d", "A"}, PaperCommand::kUsage},
      {{"-P", "X", "-d", name32 + "n"}, PaperCommand::kUsage},
      {{"-P", "X", "-d", "two\nlines"}, PaperCommand::kUsage},
      // Its record would count as the marker line after which records go;
      // yet a record of such a name, which anyone may write, can be deleted.
      {{"-P", "X", "-n", "a[CustomTape]", "-w", "29", "-h", "70"},
       PaperCommand::kUsage},
      {{"-P", "X", "-n", "[CustomTape]", "-w", "29", "-h", "70"},
       PaperCommand::kUsage},
      {{"-P", "X", "-d", "[CustomTape]"},
       PaperCommand::kDelete,
       "X",
       "[CustomTape]"},
      {{"-P", "X", "-d", "a[CustomTape]x", "-w", "29"},
       PaperCommand::kDelete,
       "X",
       "a[CustomTape]x",
       29},
      {{"-P", "X", "-d", "[CustomTap]"},
       PaperCommand::kDelete,
       "X",
       "[CustomTap]"},
  };
  // Together the rows show that the last of a repeated option counts, that a value may itself look
  // like an option ("-P -d -d -P" deletes "-P" on printer "-d"), and that option letters are
  // case-sensitive.
  for (const Case& c : cases) {
    std::vector<std::string> args = {"ztpapertoollpr_kv350e"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // The trace is cut to 80 characters because some rows hold a printer name of 1024 bytes or
    // more.
    SCOPED_TRACE(::testing::PrintToString(c.args).substr(0, 80));
    // A new request for each row keeps values stored by an earlier row from satisfying the checks
    // below.
    PaperRequest request;
    // A wrong command ends the whole test here, since the fields compared below mean something
    // only for the expected action.
    ASSERT_EQ(ParseCommandLine(args, &request), c.command);
    // A refused line may have stored some values already: "-P X" alone leaves "X" in szPrinter,
    // where the row's default is empty. So the request is not compared.
    if (c.command == PaperCommand::kUsage) continue;
    EXPECT_EQ(request.szPrinter, c.printer);
    EXPECT_EQ(request.szLabel, c.label);
    // The width is compared for deletions too, as a "-w" given with "-d" is stored although the
    // command does not need it.
    EXPECT_EQ(request.nWidth, c.width);
    EXPECT_EQ(request.nHeight, c.height);
  }
}

// Each of these values of -w or -h gives the usage banner.
TEST(ParseCommandLineTest, RefusesSizesThatCannotBeRecorded) {
  // "256" is one more than the widest label that the test above accepts. "4294967325" is 2^32 +
  // 29, which would pass as 29 if it were cut to 32 bits. The 33 digits exceed the length limit
  // for a size value.
  const std::string widths[] = {
      "0",          "-29",        "abc",
      "0x1D",       "",           "256",
      "2147483647", "4294967325", std::string(33, '1')};
  for (const std::string& width : widths) {
    SCOPED_TRACE(width);
    PaperRequest request;
    // The other options are all valid, so only the width can cause the refusal.
    EXPECT_EQ(ParseCommandLine({"ztpapertoollpr_kv350e", "-P", "X", "-n", "A",
                                "-w", width, "-h", "70"},
                               &request),
              PaperCommand::kUsage);
  }
  // The largest heights whose number of dots fits 32 bits pass, the next not.
  const char* heights[] = {"0", "-1", "2147483647", "182096573", "4294967366"};
  for (const char* height : heights) {
    SCOPED_TRACE(height);
    PaperRequest request;
    EXPECT_EQ(ParseCommandLine({"ztpapertoollpr_kv350e", "-P", "X", "-n", "A",
                                "-w", "29", "-h", height},
                               &request),
              PaperCommand::kUsage);
  }
  // This height is one less than the "182096573" refused above, so the two fix the exact limit,
  // and its success shows that the rest of the command line used in the loop is valid.
  PaperRequest request;
  EXPECT_EQ(ParseCommandLine({"ztpapertoollpr_kv350e", "-P", "X", "-n", "A",
                              "-w", "29", "-h", "182096572"},
                             &request),
            PaperCommand::kAdd);
}

}  // namespace
}  // namespace zt
