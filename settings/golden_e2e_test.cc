// SPDX-License-Identifier: Apache-2.0
// Runs the real ztsettings on a generated function file of a few thousand
// custom label formats, full of the cases that a reader can get wrong
// (duplicate names and identifiers, blanks, carriage returns, NUL bytes,
// long and overlong names, bad hexadecimal digits, records in the middle of
// a line), and compares what it prints and writes byte for byte with the
// golden files in testdata/, which hold what the tool gave for them when
// they were made.
//
// To remake the golden files after an intended change of the output, run
// the test with ZT_UPDATE_GOLDEN=1 in its environment and review the diff.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testing/run_program.h"
#include "testing/settings_texts.h"
#include "testing/temp_root.h"

namespace zt::testing {
namespace {

// A fixed pseudo-random sequence (64-bit LCG), the same on every machine.
class Sequence {
 public:
  std::uint32_t Next(std::uint32_t bound) {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::uint32_t>(state_ >> 33) % bound;
  }

 private:
  std::uint64_t state_ = 20240917;
};

std::string Hex(unsigned value, int digits) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text(static_cast<std::size_t>(digits), '0');
  for (int i = digits - 1; i >= 0; --i, value >>= 4)
    text[static_cast<std::size_t>(i)] = kDigits[value & 0xF];
  return text;
}

// A name of `length` bytes: letters, digits, blanks, tabs and bytes above
// 127.
std::string Name(Sequence& seq, std::size_t length) {
  static constexpr char kChars[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789  \t-_.";
  std::string name;
  for (std::size_t i = 0; i < length; ++i) {
    if (seq.Next(40) == 0)
      name += static_cast<char>(0x80 + seq.Next(128));
    else
      name += kChars[seq.Next(sizeof kChars - 1)];
  }
  return name;
}

// The identifier of a well-formed record for a name of `length` bytes. Its
// parts are drawn last to first, each in a statement of its own: the order
// in which a compiler evaluates the operands of "+" is its own choice.
std::string Id(Sequence& seq, std::size_t length) {
  std::string last = Hex(seq.Next(65536), 4);
  std::string fourth = Hex(seq.Next(16), 1);
  std::string third = Hex(seq.Next(4096), 3);
  std::string second = Hex(seq.Next(256), 2);
  return "ZtL" + Hex(static_cast<unsigned>(length), 2) + second + third +
         fourth + last;
}

// One line of the generated part: mostly plain records, and now and then
// one of the odd cases. `ids` and `names` collect earlier records to repeat.
std::string Line(Sequence& seq, std::vector<std::string>& ids,
                 std::vector<std::string>& names) {
  std::size_t length = 1 + seq.Next(32);
  std::string name = Name(seq, length);
  std::string id = Id(seq, length);
  std::uint32_t pick = seq.Next(40);
  if (pick == 0 && !names.empty()) {  // a known name, a new identifier
    name = names[seq.Next(static_cast<std::uint32_t>(names.size()))];
    id = Id(seq, name.size());
  } else if (pick == 1 && !ids.empty()) {  // a known identifier, a new name
    id = ids[seq.Next(static_cast<std::uint32_t>(ids.size()))];
  }
  ids.push_back(id);
  names.push_back(name);
  std::string record = id + "/" + name;
  switch (pick) {
    case 2:
      return "\n";
    case 3:
      return " \t \n";
    case 4:
      return record + "\r\n";  // the carriage return is past the name
    case 5:                    // the name's length counts the carriage return
      return id.replace(3, 2, Hex(static_cast<unsigned>(length + 1), 2)) + "/" +
             name + "\r\n";
    case 6: {  // a NUL byte inside the name ends the line's text
      std::string line = record + "\n";
      line[16 + seq.Next(static_cast<std::uint32_t>(length))] = '\0';
      return line;
    }
    case 7:
      return std::string("x\0", 2) + record + "\n";  // NUL before it
    case 8:
      return "# kept: " + record + " trailing text\n";
    case 9:
      return "some text ZtL and then " + record + "\n";
    case 10:
      return record + " ZtL0301AAAAAAAAAA/two\n";
    case 11: {  // an overlong name: 33 to 40 bytes
      std::string overlong = Name(seq, 40);
      return "ZtL" + Hex(33 + seq.Next(8), 2) + id.substr(5) + "/" + overlong +
             "\n";
    }
    case 12:  // the length digits promise more than the line holds
      return "ZtL20" + id.substr(5) + "/" + Name(seq, 5) + "\n";
    case 13:
      return "ZtL00" + id.substr(5) + "/ignored\n";
    case 14:
      return "ZtL" + std::string("G1") + id.substr(5) + "/" + name + "\n";
    case 15:
      return "ZtL1" + std::string("g") + id.substr(5) + "/" + name + "\n";
    case 16:
      return id + " " + name + "\n";  // no "/"
    case 17:
      return id.substr(0, 12) + "\n";  // cut short
    case 18: {                         // lower-case length digits
      std::string digits = Hex(static_cast<unsigned>(length), 2);
      for (char& c : digits) c = static_cast<char>(std::tolower(c));
      return "ZtL" + digits + id.substr(5) + "/" + name + "\n";
    }
    case 19:  // a record far into a long line
      return std::string(1500 + seq.Next(1000), 'y') + record + "\n";
    case 20:
      return "[ Custom Tape ]\n" + record + "\n";
    case 21:
      return "   \t" + record + "\t  \n";
    default:
      return record + "\n";
  }
}

// The whole function file: the usual section (with blanks and a CRLF line
// in it), a record inside the section, then `lines` generated lines, the
// last without a newline.
std::string GoldenFuncFile(int lines) {
  std::string text =
      "# generated for the golden listing ZtL is mentioned here\n"
      "[ Selection Item ]\n"
      "Copies = { \"1 ~ 999\" }\n"
      "CutLabel={\"1~99\"}\r\n"
      "CutAtEnd={OFF,ON}\n"
      "MediaSize={17x54,17x87,29x90,62x29,62x100,12Dia,29X1,62X1}\n"
      "ZtL0A1D046A1B2C/In Section\n"
      "Collate={OFF,ON}\n"
      "\n"
      "[CustomTape]\n";
  Sequence seq;
  std::vector<std::string> ids, names;
  for (int i = 0; i < lines; ++i) text += Line(seq, ids, names);
  text += "ZtL041D046A1B2D/Last";
  return text;
}

std::string GoldenPath(const std::string& name) {
  return std::string(ZT_GOLDEN_DIR) + "/" + name;
}

// Compares `actual` with the golden file `name`, or rewrites that file when
// ZT_UPDATE_GOLDEN is set.
void ExpectGolden(const std::string& name, const std::string& actual) {
  std::string path = GoldenPath(name);
  if (std::getenv("ZT_UPDATE_GOLDEN") != nullptr) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << actual;
    return;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << "missing golden file " << path;
  std::ostringstream golden;
  golden << in.rdbuf();
  // Not EXPECT_EQ: a diff of two large texts says little; the sizes and
  // the first difference say where to look.
  const std::string expected = golden.str();
  auto [a, e] = std::mismatch(actual.begin(), actual.end(), expected.begin(),
                              expected.end());
  EXPECT_TRUE(a == actual.end() && e == expected.end())
      << name << ": " << actual.size() << " bytes, golden " << expected.size()
      << "; first difference at byte " << (a - actual.begin());
}

class GoldenE2eTest : public ::testing::Test {
 protected:
  GoldenE2eTest() { root_.Write(kFunc, GoldenFuncFile(4000)); }

  // Runs the tool with `args` after the program name on the rc file `rc`;
  // returns what it printed and the rc file afterwards, as one text.
  std::string Run(const std::string& rc, const std::vector<std::string>& args) {
    root_.Write(kRc, rc);
    std::vector<std::string> argv = {kSettingsProgram, "-P", "KV350E"};
    argv.insert(argv.end(), args.begin(), args.end());
    RunResult r = RunProgram(E2E_BINARY, argv, root_.path());
    std::string text = "$";
    for (const std::string& arg : args) text += " " + arg;
    return text + "\nstatus " + std::to_string(r.status) + "\nstdout:\n" +
           r.out + "stderr:\n" + r.err + "rc file:\n" + root_.Read(kRc) + "\n";
  }

  TempRoot root_;
};

TEST_F(GoldenE2eTest, ListingOfAGeneratedFunctionFile) {
  // The rc file selects a custom format, which the listing does not show.
  root_.Write(kRc, "[KV350E]\nMediaSize=ZtL0A1D046A1B2C\n");
  RunResult r =
      RunProgram(E2E_BINARY, {kSettingsProgram, "-P", "KV350E"}, root_.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  ExpectGolden("listing_golden.txt", r.out);
}

TEST_F(GoldenE2eTest, SettingsChangesOnAGeneratedFunctionFile) {
  const std::string custom = "[KV350E]\nCopies=2\nMediaSize=ZtL0A1D046A1B2C\n";
  const std::string standard = "[KV350E]\nCopies=2\nMediaSize=29x90\n";
  // Identifiers and names of the generated part, as the listing shows or
  // drops them; the test only needs them to be the same on every run.
  Sequence seq;
  std::vector<std::string> ids, names;
  std::vector<std::string> lines;
  for (int i = 0; i < 200; ++i) lines.push_back(Line(seq, ids, names));
  std::string text;
  text += Run(custom, {"-copy", "3"});
  text += Run(standard, {"-copy", "3"});
  text += Run("[KV350E]\nMediaSize=ZtL99\n", {"-copy", "3"});
  text += Run(standard, {"-media", "In Section"});
  text += Run(standard, {"-media", "Last"});
  text += Run(standard, {"-media", "no such format"});
  for (int i = 0; i < 200; i += 7) {
    text += Run(standard, {"-media", names[i]});
    text += Run("[KV350E]\nMediaSize=" + ids[i] + "\n", {"-cutend", "ON"});
  }
  ExpectGolden("settings_golden.txt", text);
}

}  // namespace
}  // namespace zt::testing
