// SPDX-License-Identifier: Apache-2.0
#include "completion/candidates.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <set>
#include <sstream>

#include "common/apply.h"
#include "common/func_file.h"
#include "common/label_format.h"
#include "common/paper_request.h"
#include "common/printer_settings.h"
#include "common/ztfiletool.h"
#include "testing/temp_root.h"

namespace zt {
namespace {

using testing::TempRoot;
using Words = std::vector<std::string>;

class CandidatesTest : public ::testing::Test {
 protected:
  CandidateSources Sources() {
    return CandidateSources{RealFileOps(), root_.path(), root_ / "printcap"};
  }
  ModelFiles Kv350e() const { return FilesOf(root_.path(), "kv350e"); }
  Candidates At(Tool tool, std::size_t position, std::string_view previous,
                std::string_view prefix = "") {
    return FindCandidates(Sources(), tool, Kv350e(), position, previous,
                          prefix);
  }

  TempRoot root_;
};

TEST_F(CandidatesTest, OffersEachPlaceOfBothCommandLines) {
  root_.Write(testing::kFunc,
              "[SelectionItem]\nCutAtEnd={ON,OFF}\nFeed={\"0~15\"}\n"
              "Copies={\"1~17\"}\nMediaSize={62x29}\n"
              "ZtL0562030B0001/Boxes\n");
  const Tool s = Tool::kSettings;
  EXPECT_EQ(At(s, 1, "ztsettings_kv350e").words, Words{"-P"});
  EXPECT_EQ(At(s, 3, "X", "-c").words,
            (Words{"-copy", "-cutlabel", "-cutend", "-compress", "-cont",
                   "-collate"}));
  EXPECT_EQ(At(s, 5, "OFF", "-r").words, (Words{"-reso", "-rcfile"}));
  // The program's order, not the file's.
  EXPECT_EQ(At(s, 4, "-cutend").words, (Words{"OFF", "ON"}));
  // Sixteen numbers whole, seventeen by their bounds.
  EXPECT_EQ(At(s, 4, "-feed", "1").words,
            (Words{"1", "10", "11", "12", "13", "14", "15"}));
  EXPECT_EQ(At(s, 4, "-copy").words, (Words{"1", "17"}));
  EXPECT_EQ(At(s, 4, "-media").words, (Words{"62x29", "Boxes"}));
  EXPECT_EQ(At(s, 4, "-bogus").words, Words{});
  EXPECT_TRUE(At(s, 4, "-rcfile").files);
  EXPECT_TRUE(At(s, 6, "-rcfile").files);

  const Tool p = Tool::kPaperTool;
  EXPECT_EQ(At(p, 1, "ztpapertoollpr_kv350e").words,
            (Words{"-P", "-n", "-d", "-w", "-h"}));
  EXPECT_EQ(At(p, 4, "-delete").words, Words{"Boxes"});
  EXPECT_EQ(At(p, 2, "-n").words, Words{});
  EXPECT_EQ(At(p, 2, "-width").words, Words{});
}

// An option that the command line holds already is not offered again.
TEST_F(CandidatesTest, NoOptionTwice) {
  const Tool s = Tool::kSettings;
  const Tool p = Tool::kPaperTool;
  auto options = [&](Tool tool, std::size_t position, Words given,
                     std::string_view prefix = "-") {
    return FindCandidates(Sources(), tool, Kv350e(), position, "x", prefix,
                          given)
        .words;
  };
  EXPECT_EQ(options(s, 5, {"-copy"}, "-c"),
            (Words{"-cutlabel", "-cutend", "-compress", "-cont", "-collate"}));
  EXPECT_EQ(options(s, 5, {"-rcfile"}, "-r"), Words{"-reso"});
  EXPECT_EQ(options(s, 5, {"-COPY"}, "-cop"), Words{"-copy"});  // no option
  EXPECT_EQ(options(p, 3, {"-P"}), (Words{"-n", "-d", "-w", "-h"}));
  EXPECT_EQ(options(p, 5, {"-Printer", "-height"}), (Words{"-n", "-d", "-w"}));
  EXPECT_EQ(options(p, 3, {"-p"}), (Words{"-P", "-n", "-d", "-w", "-h"}));
  EXPECT_EQ(options(p, 11, {"-P", "-n", "-d", "-w", "-h"}), Words{});
}

TEST_F(CandidatesTest, PrinterNamesAreTheQueuesThenTheRcFilesPrinter) {
  root_.Write("printcap", "lp|KV350E:sd=/s\nkv\\\n|label:\n.tc:\n");
  root_.Write(testing::kRc, "[ KV350E ]\nCopies=1\n");
  EXPECT_EQ(PrinterNames(Sources(), Kv350e(), ""),
            (Words{"lp", "KV350E", "kv", "label"}));
  EXPECT_EQ(PrinterNames(Sources(), Kv350e(), "k"), (Words{"kv"}));
  root_.Write("printcap", "");
  // The name that the settings tool reads: the section line before any
  // key line, with its blanks deleted, of 1 to 31 characters.
  const std::pair<std::string, Words> cases[] = {
      {"# printer\n\n \t\n  [ My Printer ]\nCopies=1\n[Second]\n",
       {"MyPrinter"}},
      {"Copies=1\n[KV]\n", {}},
      {"[]\n[KV]\n", {}},
      {"[KV\n", {"KV"}},
      {"[" + std::string(31, 'p') + "]\n", {std::string(31, 'p')}},
      {"[" + std::string(32, 'p') + "]\n", {}},
      {std::string("\0[KV]\n[Two]", 12), {"Two"}},
  };
  for (const auto& [rc, names] : cases) {
    SCOPED_TRACE(rc);
    root_.Write(testing::kRc, rc);
    EXPECT_EQ(PrinterNames(Sources(), Kv350e(), ""), names);
  }
}

// Past kMaxCandidates the first ones are offered, the last of them replaced
// by a match that keeps their common beginning that of all matches.
TEST_F(CandidatesTest, AListLongerThanAnyoneReadsIsCut) {
  std::string func = "[SelectionItem]\n[CustomTape]\n";
  Words names;
  for (std::size_t i = 0; i < kMaxCandidates + 500; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "Label %04zu", i);
    names.push_back(name);
    std::snprintf(name, sizeof name, "ZtL0A%010zX", i);
    func += std::string(name) + "/" + names.back() + "\n";
  }
  root_.Write(testing::kFunc, func);
  Words first(names.begin(), names.begin() + kMaxCandidates - 1);
  Words expected = first;
  expected.push_back("Label 1000");
  EXPECT_EQ(LookupNames(Sources(), Kv350e(), "L"), expected);
  EXPECT_EQ(SettingValues(Sources(), Kv350e(), "-media", "L"), expected);
  // Fewer matches: all of them.
  EXPECT_EQ(LookupNames(Sources(), Kv350e(), "Label 1").size(), 500u);
  // The match that shares the least with the first wins, wherever it is.
  root_.Write(testing::kFunc, func + "ZtL02AAAAAAAAAA/Lx\n");
  expected.back() = "Lx";
  EXPECT_EQ(LookupNames(Sources(), Kv350e(), "L"), expected);
  // As many matches as the list holds: all of them.
  first.push_back("Label 0999");
  EXPECT_EQ(LookupNames(Sources(), Kv350e(), "Label 0"), first);
}

TEST_F(CandidatesTest, NothingWithoutAFunctionFile) {
  EXPECT_EQ(At(Tool::kSettings, 4, "-media").words, Words{});
  EXPECT_EQ(At(Tool::kPaperTool, 4, "-d").words, Words{});
}

// Function files of records as the label format tool writes them and as
// hands and faults leave them; each file a mix of the kinds below.
class FuncFileGenerator {
 public:
  explicit FuncFileGenerator(unsigned seed) : random_(seed) {}

  // A function file, and the names that its lines could be taken to hold.
  std::string File(std::set<std::string>* names) {
    std::string file = SelectionSection();
    int lines = Pick(25) + 1;
    for (int i = 0; i < lines; ++i) file += Line(names);
    return file;
  }

 private:
  int Pick(int n) { return static_cast<int>(random_() % n); }

  std::string Name(std::size_t length) {
    static constexpr char kBytes[] = "aB7 \t'\"$\\;*-\xC3\xA9\xFF\r";
    std::string name;
    for (std::size_t i = 0; i < length; ++i)
      name += kBytes[Pick(sizeof kBytes - 1)];
    // A name that cannot be added, but can be deleted.
    if (length >= kCustomTapeMarker.size() && Pick(8) == 0)
      name.replace(Pick(static_cast<int>(length - kCustomTapeMarker.size()) + 1),
                   kCustomTapeMarker.size(), kCustomTapeMarker);
    return name;
  }

  std::string Id(std::size_t length) {
    static constexpr char kHex[] = "0123456789ABCDEFabcdef";
    char digits[3];
    std::snprintf(digits, sizeof digits, Pick(2) ? "%02X" : "%02x",
                  static_cast<unsigned>(length & 0xFF));
    std::string id = "ZtL" + std::string(digits);
    for (int i = 0; i < 10; ++i) id += kHex[Pick(sizeof kHex - 1)];
    if (Pick(8) == 0) id[5 + Pick(10)] = Pick(2) ? ' ' : '\0';
    return id;
  }

  // "MediaSize" lines, well and oddly formed.
  std::string SelectionSection() {
    static const char* const kLines[] = {
        "MediaSize={62x29,62x100}\n", "MediaSize={}\n", "MediaSize=\n",
        "MediaSize={62x29,\n",        "MediaSize = { 29X1 , AUTO }\n",
        "MediaSize={17x54\r\n",       "MediaSize={\"1~2\"}\n",
        "MediaSize\n"};
    std::string section = Pick(6) == 0 ? "" : "[SelectionItem]\n";
    for (int i = Pick(3); i > 0; --i) section += kLines[Pick(8)];
    return section;
  }

  std::string Line(std::set<std::string>* names) {
    std::size_t length = Pick(5) == 0 ? 31 + Pick(3) : Pick(12);
    std::string name = Pick(10) == 0 && !last_.empty() ? last_ : Name(length);
    std::size_t stated = Pick(6) == 0 ? length + Pick(5) - 2 : length;
    std::string line = Id(stated) + (Pick(10) == 0 ? " " : "/") + name;
    switch (Pick(8)) {
      case 0:
        line = "#" + line;  // commented out
        break;
      case 1:
        line = "text " + line + " more";  // anywhere in its line
        break;
      case 2:
        line.insert(Pick(static_cast<int>(line.size())), 1, '\0');
        break;
      case 3:
        line = "62x29";  // a standard size's name
        name = line;
        break;
    }
    last_ = name;
    for (std::size_t cut = 0; cut <= name.size() + 2; ++cut)
      names->insert(name.substr(0, cut));
    std::string tail = line.size() > 16 ? line.substr(16) : "";
    for (std::size_t cut = 0; cut <= tail.size() + 1; ++cut)
      names->insert(tail.substr(0, cut));
    return line + (Pick(4) == 0 ? "\r\n" : "\n");
  }

  std::mt19937 random_;
  std::string last_;
};

// What "-media <name>" does: 0 when the settings tool takes it.
int ApplyMedia(const RcInfo& loaded, const CustomMediaList& media,
               const std::string& name) {
  RcInfo rc = loaded;
  std::ostringstream err;
  const std::string args[] = {"ztsettings_kv350e", "-P", "X", "-media", name};
  return ApplyCommandParameters(args, &rc, media, err);
}

// Whether "-d <name>" is taken by the command line and found by the lookup.
bool FoundForDelete(const std::string& path, const std::string& name) {
  PaperRequest request;
  std::string id;
  return ParseCommandLine({"ztpapertoollpr_kv350e", "-P", "X", "-d", name},
                          &request) == PaperCommand::kDelete &&
         FindLabelFormatId(RealFileOps(), path, name, &id) == 1;
}

// The candidates are taken by the programs, and every name of the generated
// lines (whole, cut short, with what follows it) that the programs take is
// a candidate: for "-media" the settings tool after loading the function
// file, for "-d" the label format tool's command line and lookup.
TEST_F(CandidatesTest, AreExactlyWhatTheProgramsTake) {
  FuncFileGenerator generator(20261216);
  for (int file = 0; file < 80; ++file) {
    std::set<std::string> names;
    std::string content = generator.File(&names);
    SCOPED_TRACE(::testing::PrintToString(content));
    root_.Write(testing::kFunc, content);
    RcInfo rc;
    CustomMediaList media;
    rc.szName = "kv350e";
    std::ostringstream err;
    ASSERT_EQ(
        LoadFuncFile(RealFileOps(), root_ / testing::kFunc, &rc, &media, err),
        0);
    for (const char* const* value = rc.pItems[kMediaSizeIndex].ppszValue;
         value != rc.pItems[kMediaSizeIndex].ppszValue + 39; ++value)
      names.insert(*value);

    Words media_words = SettingValues(Sources(), Kv350e(), "-media", "");
    Words delete_words = LookupNames(Sources(), Kv350e(), "");
    std::set<std::string> media_set(media_words.begin(), media_words.end());
    std::set<std::string> delete_set(delete_words.begin(), delete_words.end());
    EXPECT_EQ(media_set.size(), media_words.size()) << "a name twice";
    EXPECT_EQ(delete_set.size(), delete_words.size()) << "a name twice";
    for (const std::string& word : media_words)
      EXPECT_EQ(ApplyMedia(rc, media, word), 0) << "offered: " << word;
    for (const std::string& word : delete_words)
      EXPECT_TRUE(FoundForDelete(root_ / testing::kFunc, word))
          << "offered: " << word;
    for (const std::string& name : names) {
      // A command line cannot hold a NUL byte.
      if (name.find('\0') != std::string::npos) continue;
      if (ApplyMedia(rc, media, name) == 0) {
        EXPECT_TRUE(media_set.count(name)) << "not offered: " << name;
      }
      if (FoundForDelete(root_ / testing::kFunc, name)) {
        EXPECT_TRUE(delete_set.count(name)) << "not offered: " << name;
      }
    }
  }
}

}  // namespace
}  // namespace zt
