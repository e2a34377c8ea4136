// SPDX-License-Identifier: Apache-2.0
// Many runs of both tools at once on one model. Each run locks the model for
// its whole change, so to every other run it is one step: whatever order the
// runs take, none loses what another reported done, the label format files
// agree, the rc file is whole, and no temporary file stays behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/label_format.h"
#include "standin/paper_registry.h"
#include "testing/run_program.h"
#include "testing/settings_texts.h"
#include "testing/temp_root.h"

namespace zt {
namespace standin {

void PrintTo(const PaperFormat& format, std::ostream* out) {
  *out << "{" << format.id << " " << format.width << "x" << format.height << " "
       << format.printer << " \"" << format.name << "\"}";
}

}  // namespace standin
namespace {

using testing::kFunc;
using testing::kImaging;
using testing::kPaperInf;
using testing::kRc;
using testing::kTool;
using testing::ProgramCall;
using testing::RcText;
using testing::RunProgram;
using testing::RunProgramsAtOnce;
using testing::RunResult;
using testing::StartedProgram;
using testing::StartProgram;
using testing::TempRoot;

constexpr char kLabelProgram[] = "ztpapertoollpr_kv350e";
constexpr char kSettingsProgram[] = "ztsettings_kv350e";
constexpr char kPrinter[] = "KV350E";
constexpr char kInf[] = "kv350e/inf";
constexpr char kFormats[] = "kv350e/lpd/ztpapertoolcups.formats";
constexpr char kPaperInfBase[] = "62x29:\t695\t271\n";
constexpr char kImagingBase[] = "62x29:\t4.32\t8.40\t171.16\t73.68\n";
constexpr char kDeletedMediaSize[] = "29x90";
// The identifier's part that the name's length and the size give.
constexpr std::size_t kIdSizePart = 10;
// Each scenario runs this many times, each time on a fresh root and in an
// order of its own. Every round overlaps fully (its runs start together), so
// a sanitized build, where each start of a program costs far more, does one.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)  // clang
#define ZT_ADDRESS_SANITIZER
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(ZT_ADDRESS_SANITIZER)
constexpr int kRounds = 1;
#else
constexpr int kRounds = 3;
#endif
// How long a run that must wait is watched before the lock is let go.
constexpr auto kWaitingTime = std::chrono::milliseconds(300);
// How long a run that must not wait is given; only a fault comes near it.
constexpr auto kLongEnough = std::chrono::seconds(10);

// The function file up to its "[CustomTape]" line: no format recorded.
std::string FuncBase() {
  std::string example = testing::kExampleFuncFile;
  return example.substr(
      0, example.find(kCustomTapeMarker) + kCustomTapeMarker.size() + 1);
}

std::string OldName(int i) { return "Old " + std::to_string(i); }
std::pair<int, int> OldSize(int i) { return {10 + i, 20 + i}; }

// Fills `root` with kv350e's driver files that record the formats "Old 0"
// to "Old <old_formats - 1>", the rc file as the settings tool writes it, and
// the stand-in as the paper tool. Returns the formats' identifiers by name.
std::map<std::string, std::string> WriteModel(const TempRoot& root,
                                              int old_formats) {
  std::map<std::string, std::string> ids;
  std::string func = FuncBase(), paper_inf = kPaperInfBase,
              imaging = kImagingBase;
  std::vector<standin::PaperFormat> registered;
  for (int i = 0; i < old_formats; ++i) {
    std::string name = OldName(i);
    auto [width, height] = OldSize(i);
    std::string id = BuildLabelFormatId(name.size(), width, height, 0, i);
    ids[name] = id;
    func += id + "/" + name + "\n";
    paper_inf += id + "/" + name + ":\t1\t1\n";
    imaging += id + ":\t4.32\t8.40\t1.00\t1.00\n";
    registered.push_back({id, width, height, kPrinter, name});
  }
  root.Write(kFunc, func);
  root.Write(kPaperInf, paper_inf);
  root.Write(kImaging, imaging);
  root.Write(kRc, RcText(kPrinter));
  root.Write(kFormats, standin::FormatFormats(registered));
  std::filesystem::copy_file(STANDIN_BINARY, root / kTool);
  return ids;
}

// One run of a tool.
struct Op {
  enum Kind { kAdd, kDelete, kSet, kList } kind;
  std::string name = "";   // label format (kAdd, kDelete); option (kSet)
  std::string value = "";  // kSet
  std::string key = "";    // rc file key that kSet changes
  int width = 0;           // kAdd, mm
  int height = 0;

  ProgramCall Call() const {
    switch (kind) {
      case kAdd:
        return {LPR_BINARY,
                {kLabelProgram, "-P", kPrinter, "-n", name, "-w",
                 std::to_string(width), "-h", std::to_string(height)}};
      case kDelete:
        return {LPR_BINARY, {kLabelProgram, "-P", kPrinter, "-d", name}};
      case kSet:
        return {SETTINGS_BINARY,
                {kSettingsProgram, "-P", kPrinter, name, value}};
      case kList:
        break;
    }
    return {SETTINGS_BINARY, {kSettingsProgram, "-P", kPrinter}};
  }
};

// Adds `count` formats named "<prefix> <i>", each of a size of its own.
std::vector<Op> Adds(const std::string& prefix, int first, int count) {
  std::vector<Op> ops;
  for (int i = first; i < first + count; ++i)
    ops.push_back(Op{Op::kAdd, prefix + " " + std::to_string(i), "", "",
                     110 + i, 120 + i});
  return ops;
}

std::vector<Op> DeletesOfOld(int first, int count) {
  std::vector<Op> ops;
  for (int i = first; i < first + count; ++i)
    ops.push_back(Op{Op::kDelete, OldName(i)});
  return ops;
}

// `count` changes: one of each option that a value other than its first can
// be given to (MediaSize only `with_media`), then copies of distinct counts.
std::vector<Op> SettingChanges(int count, bool with_media) {
  const Op table[] = {
      {Op::kSet, "-copy", "7", "Copies"},
      {Op::kSet, "-cutlabel", "5", "CutLabel"},
      {Op::kSet, "-cutend", "ON", "CutAtEnd"},
      {Op::kSet, "-trimtape", "ON", "Trimtape"},
      {Op::kSet, "-compress", "ON", "Compress"},
      {Op::kSet, "-brit", "2", "Brightness"},
      {Op::kSet, "-cont", "-1", "Contrast"},
      {Op::kSet, "-half", "DITHER", "Halftone"},
      {Op::kSet, "-mirro", "ON", "MirrorPrinting"},
      {Op::kSet, "-quality", "QUALITY", "Quality"},
      {Op::kSet, "-feed", "99", "Feed"},
      {Op::kSet, "-collate", "ON", "Collate"},
      {Op::kSet, "-media", "62x100", "MediaSize"},
  };
  std::vector<Op> ops;
  for (const Op& op : table) {
    if ((with_media || op.key != "MediaSize") &&
        ops.size() < static_cast<std::size_t>(count))
      ops.push_back(op);
  }
  for (int copies = 100; ops.size() < static_cast<std::size_t>(count); ++copies)
    ops.push_back(Op{Op::kSet, "-copy", std::to_string(copies), "Copies"});
  return ops;
}

std::vector<Op> Listings(int count) {
  return std::vector<Op>(count, Op{Op::kList});
}

std::vector<Op> Join(std::vector<std::vector<Op>> parts) {
  std::vector<Op> ops;
  for (std::vector<Op>& part : parts)
    ops.insert(ops.end(), part.begin(), part.end());
  return ops;
}

struct Scenario {
  std::string name;
  int old_formats;           // "Old 0" ... recorded before the runs
  bool rc_selects_old_zero;  // the rc file's MediaSize is Old 0's identifier
  std::vector<Op> ops;       // the runs started at once
};

void PrintTo(const Scenario& scenario, std::ostream* out) {
  *out << scenario.name;
}

// Formats by name: width and height.
using Formats = std::map<std::string, std::pair<int, int>>;

// What the files must hold after the runs, in whatever order they took.
struct Expected {
  Formats formats;
  std::set<std::string> untouched;  // names that no run adds or deletes
  std::map<std::string, std::set<std::string>> rc_values;  // key: any of
};

Expected Expect(const Scenario& scenario,
                const std::map<std::string, std::string>& rc_before) {
  Expected expected;
  for (int i = 0; i < scenario.old_formats; ++i) {
    expected.formats[OldName(i)] = OldSize(i);
    expected.untouched.insert(OldName(i));
  }
  for (const auto& [key, value] : rc_before) expected.rc_values[key] = {value};
  std::set<std::string> keys_set;
  for (const Op& op : scenario.ops) {
    if (op.kind == Op::kAdd) expected.formats[op.name] = {op.width, op.height};
    if (op.kind == Op::kDelete) expected.formats.erase(op.name);
    if (op.kind == Op::kAdd || op.kind == Op::kDelete)
      expected.untouched.erase(op.name);
    if (op.kind != Op::kSet) continue;
    if (keys_set.insert(op.key).second) expected.rc_values[op.key].clear();
    expected.rc_values[op.key].insert(op.value);
  }
  // A deletion points the rc file away from the format it selects.
  if (scenario.rc_selects_old_zero && !keys_set.contains("MediaSize") &&
      !expected.untouched.contains(OldName(0)))
    expected.rc_values["MediaSize"] = {kDeletedMediaSize};
  return expected;
}

// The lines after `base`, without their newlines.
std::vector<std::string> LinesAfter(const std::string& text,
                                    const std::string& base) {
  EXPECT_TRUE(text.starts_with(base)) << text;
  EXPECT_TRUE(text.ends_with("\n")) << text;
  std::vector<std::string> lines;
  std::size_t at = base.size();
  for (std::size_t end; (end = text.find('\n', at)) != std::string::npos;
       at = end + 1)
    lines.push_back(text.substr(at, end - at));
  return lines;
}

// Label format records ("<identifier>/<name>..."): identifier by name.
std::map<std::string, std::string> IdsByName(
    const std::vector<std::string>& records) {
  std::map<std::string, std::string> ids;
  for (const std::string& record : records) {
    std::optional<int> length = ReadHexField(record, kNameLengthPos, 2);
    EXPECT_TRUE(record.starts_with(kLabelFormatIdPrefix) && length) << record;
    if (!length) continue;
    std::string name = record.substr(kRecordNamePos, *length);
    EXPECT_TRUE(
        ids.emplace(name, record.substr(0, kLabelFormatIdLength)).second)
        << "recorded twice: " << name;
  }
  return ids;
}

// The files of the label formats hold `formats`, each under one identifier
// that fits its size, in all four files; returns identifiers by name.
std::map<std::string, std::string> CheckFormats(const TempRoot& root,
                                                const Formats& formats) {
  std::map<std::string, std::string> ids =
      IdsByName(LinesAfter(root.Read(kFunc), FuncBase()));
  std::set<std::string> names;
  for (const auto& [name, id] : ids) {
    names.insert(name);
    auto size = formats.find(name);
    if (size != formats.end()) {
      EXPECT_EQ(id.substr(0, kIdSizePart),
                BuildLabelFormatId(name.size(), size->second.first,
                                   size->second.second, 0, 0)
                    .substr(0, kIdSizePart))
          << name;
    }
  }
  std::set<std::string> expected_names;
  for (const auto& entry : formats) expected_names.insert(entry.first);
  EXPECT_EQ(names, expected_names);
  EXPECT_EQ(IdsByName(LinesAfter(root.Read(kPaperInf), kPaperInfBase)), ids);

  std::multiset<std::string> imaging_ids, func_ids;
  for (const std::string& line : LinesAfter(root.Read(kImaging), kImagingBase))
    imaging_ids.insert(line.substr(0, kLabelFormatIdLength));
  for (const auto& entry : ids) func_ids.insert(entry.second);
  EXPECT_EQ(imaging_ids, func_ids);

  std::vector<standin::PaperFormat> registered;
  EXPECT_TRUE(standin::ParseFormats(root.Read(kFormats), &registered));
  std::vector<standin::PaperFormat> expected_registered;
  for (const standin::PaperFormat& format : registered) {
    auto size = formats.find(format.name);
    if (size == formats.end()) continue;
    expected_registered.push_back({ids[format.name], size->second.first,
                                   size->second.second, kPrinter, format.name});
  }
  EXPECT_EQ(registered, expected_registered);
  EXPECT_EQ(registered.size(), formats.size());
  return ids;
}

// The rc file's values by key; the file must be whole, as the settings tool
// writes it.
std::map<std::string, std::string> ReadRc(const TempRoot& root) {
  std::string text = root.Read(kRc);
  std::map<std::string, std::string> values;
  std::vector<std::string> lines = LinesAfter(text, "");
  for (std::size_t i = 1; i < lines.size(); ++i) {
    std::size_t equals = lines[i].find('=');
    values[lines[i].substr(0, equals)] = lines[i].substr(equals + 1);
  }
  EXPECT_EQ(text, RcText(kPrinter, values));
  return values;
}

// The custom formats that a full usage listing offers, in its order.
std::vector<std::string> ListedFormats(const std::string& listing) {
  std::size_t begin = listing.find(testing::kUsageOptionLines);
  std::size_t end = listing.rfind(testing::kUsageRcFileLines);
  EXPECT_TRUE(begin != std::string::npos && end != std::string::npos &&
              listing.ends_with(testing::kUsageRcFileLines))
      << listing;
  std::vector<std::string> names;
  if (begin == std::string::npos || end == std::string::npos) return names;
  begin += std::string_view(testing::kUsageOptionLines).size();
  for (const std::string& line :
       LinesAfter(listing.substr(begin, end - begin), ""))
    names.push_back(line.substr(line.find(" : ") + 3));
  return names;
}

// Whether `err` holds only lines that say a run waited for the lock.
bool OnlyWaitingLines(const std::string& err) {
  if (err.empty()) return true;
  for (const std::string& line : LinesAfter(err, "")) {
    if (!line.starts_with("ztsettings: waiting for another run on kv350e") &&
        !line.starts_with("ztpapertoollpr: waiting for another run on kv350e"))
      return false;
  }
  return true;
}

// Every run ended with 0 and said nothing but that it waited for the lock; a
// listing saw whole files: every
// format that no run touched, no format twice, and none that was never
// recorded.
void CheckRuns(const Scenario& scenario, const std::vector<RunResult>& results,
               const Expected& expected) {
  std::set<std::string> possible;
  for (int i = 0; i < scenario.old_formats; ++i) possible.insert(OldName(i));
  for (const Op& op : scenario.ops)
    if (op.kind == Op::kAdd) possible.insert(op.name);
  for (std::size_t i = 0; i < results.size(); ++i) {
    const Op& op = scenario.ops[i];
    SCOPED_TRACE("run " + std::to_string(i) + ": " + op.name + " " + op.value);
    EXPECT_EQ(results[i].status, 0);
    EXPECT_TRUE(OnlyWaitingLines(results[i].err)) << results[i].err;
    if (op.kind != Op::kList) {
      EXPECT_EQ(results[i].out, "");
      continue;
    }
    std::multiset<std::string> listed;
    for (const std::string& name : ListedFormats(results[i].out)) {
      EXPECT_TRUE(possible.contains(name)) << name;
      listed.insert(name);
    }
    for (const std::string& name : possible) {
      EXPECT_LE(listed.count(name), 1u) << name;
      if (expected.untouched.contains(name)) {
        EXPECT_EQ(listed.count(name), 1u) << name;
      }
    }
  }
}

class StressE2eTest : public ::testing::TestWithParam<Scenario> {};

TEST_P(StressE2eTest, RunsAtOnceLoseNothing) {
  const Scenario& scenario = GetParam();
  std::vector<ProgramCall> calls;
  for (const Op& op : scenario.ops) calls.push_back(op.Call());
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    TempRoot root;
    std::map<std::string, std::string> ids =
        WriteModel(root, scenario.old_formats);
    std::map<std::string, std::string> rc_before = ReadRc(root);
    if (scenario.rc_selects_old_zero) {
      rc_before["MediaSize"] = ids[OldName(0)];
      root.Write(kRc, RcText(kPrinter, rc_before));
    }
    Expected expected = Expect(scenario, rc_before);

    std::vector<RunResult> results = RunProgramsAtOnce(calls, root.path());

    CheckRuns(scenario, results, expected);
    CheckFormats(root, expected.formats);
    for (const auto& [key, value] : ReadRc(root))
      EXPECT_TRUE(expected.rc_values[key].contains(value))
          << key << "=" << value;
    EXPECT_EQ(root.List(kInf),
              (std::vector<std::string>{"ImagingArea", "paperinfkv350e",
                                        "ztkv350efunc", "ztkv350erc"}));
    EXPECT_EQ(root.List("kv350e/lpd"),
              (std::vector<std::string>{"ztpapertoolcups",
                                        "ztpapertoolcups.formats"}));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Scenarios, StressE2eTest,
    ::testing::Values(
        Scenario{"TwentyAdds", 2, false, Adds("New", 0, 20)},
        Scenario{"TwentySettingChanges", 0, false, SettingChanges(20, true)},
        // Deletions of Old 0 to 5 (Old 0 selected by the rc file),
        // replacements of Old 6 to 9, Old 10 and 11 untouched.
        Scenario{
            "TwentyOfEachMixed", 12, true,
            Join({Adds("New", 0, 10), DeletesOfOld(0, 6), Adds("Old", 6, 4),
                  SettingChanges(16, false), Listings(4)})}),
    [](const ::testing::TestParamInfo<Scenario>& info) {
      return info.param.name;
    });

// A lock on a folder, taken as the tools take theirs.
class HeldLock {
 public:
  HeldLock(const std::string& folder, int operation)
      : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ < 0 || ::flock(fd_, operation) != 0)
      throw std::runtime_error("cannot lock " + folder);
  }
  ~HeldLock() { Release(); }
  void Release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// Whether `program` ends within `limit`.
bool EndsWithin(StartedProgram& program, std::chrono::seconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!program.HasEnded()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Every file in the model's inf folder, with its content.
std::map<std::string, std::string> InfFiles(const TempRoot& root) {
  std::map<std::string, std::string> files;
  for (const std::string& name : root.List(kInf))
    files[name] = root.Read(std::string(kInf) + "/" + name);
  return files;
}

const Op kSetCopies = {Op::kSet, "-copy", "3", "Copies"};

// A change waits, silently and without touching a file, while another
// process holds the model's lock; a listing waits only for a change.
TEST(LockE2eTest, ARunWaitsForTheModelsLock) {
  struct Case {
    const char* what;
    int held;  // LOCK_EX or LOCK_SH
    Op op;
    bool waits;
    const char* file;    // what the run changes
    const char* change;  // and the text that file holds afterwards
  };
  const Case cases[] = {
      {"settings change", LOCK_EX, kSetCopies, true, kRc, "\nCopies=3\n"},
      {"label format add", LOCK_EX, Adds("Box", 0, 1)[0], true, kFunc,
       "/Box 0\n"},
      {"listing", LOCK_EX, Op{Op::kList}, true, kRc, ""},
      {"listing beside a reader", LOCK_SH, Op{Op::kList}, false, kRc, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempRoot root;
    WriteModel(root, 1);
    std::map<std::string, std::string> before = InfFiles(root);
    HeldLock lock(root / kInf, c.held);
    ProgramCall call = c.op.Call();
    StartedProgram run = StartProgram(call.binary, call.argv, root.path());
    if (c.waits) {
      std::this_thread::sleep_for(kWaitingTime);
      EXPECT_FALSE(run.HasEnded());
      EXPECT_EQ(InfFiles(root), before);
    } else {
      EXPECT_TRUE(EndsWithin(run, kLongEnough));
    }
    lock.Release();
    RunResult result = run.Wait();
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    if (c.op.kind == Op::kList) {
      EXPECT_EQ(ListedFormats(result.out), std::vector<std::string>{"Old 0"});
      EXPECT_EQ(InfFiles(root), before);
    } else {
      EXPECT_EQ(result.out, "");
      EXPECT_NE(root.Read(c.file).find(c.change), std::string::npos)
          << root.Read(c.file);
    }
  }
}

// Long enough for a waiting run to say that it waits.
constexpr auto kNoticeTime = std::chrono::milliseconds(1300);
constexpr char kWaitingSettings[] =
    "ztsettings: waiting for another run on kv350e (lock on ./kv350e/inf)\n";
constexpr char kWaitingLabel[] =
    "ztpapertoollpr: waiting for another run on kv350e (lock on "
    "./kv350e/inf)\n";

// A run that has waited a second for the lock says so once on standard
// error and goes on waiting; nothing else of its output changes.
TEST(LockE2eTest, ARunThatWaitsASecondSaysSoOnce) {
  TempRoot root;
  WriteModel(root, 0);
  HeldLock lock(root / kInf, LOCK_EX);
  ProgramCall set = kSetCopies.Call();
  ProgramCall add = Adds("Box", 0, 1)[0].Call();
  StartedProgram settings = StartProgram(set.binary, set.argv, root.path());
  StartedProgram label = StartProgram(add.binary, add.argv, root.path());
  std::this_thread::sleep_for(2 * kNoticeTime);
  EXPECT_FALSE(settings.HasEnded());
  EXPECT_FALSE(label.HasEnded());
  lock.Release();
  for (auto [run, waiting] : {std::pair{&settings, kWaitingSettings},
                              std::pair{&label, kWaitingLabel}}) {
    RunResult result = run->Wait();
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, waiting);
  }
  EXPECT_NE(root.Read(kRc).find("\nCopies=3\n"), std::string::npos);
  EXPECT_NE(root.Read(kFunc).find("/Box 0\n"), std::string::npos);
}

// A run waiting for the lock while the inf folder is moved aside and a copy
// put in its place (a reinstall, say) works in the folder now at the path,
// under that folder's lock, and leaves the one moved aside alone.
TEST(LockE2eTest, AFolderReplacedWhileARunWaits) {
  struct Case {
    Op op;
    const char* waiting;
    const char* file;
    const char* change;
  };
  const Case cases[] = {
      {kSetCopies, kWaitingSettings, kRc, "\nCopies=3\n"},
      {Adds("Box", 0, 1)[0], kWaitingLabel, kFunc, "/Box 0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.op.name);
    TempRoot root;
    WriteModel(root, 1);
    std::map<std::string, std::string> before = InfFiles(root);
    std::optional<HeldLock> old_lock(std::in_place, root / kInf, LOCK_EX);
    ProgramCall call = c.op.Call();
    StartedProgram run = StartProgram(call.binary, call.argv, root.path());
    std::this_thread::sleep_for(kNoticeTime);
    std::filesystem::copy(root / kInf, root / "kv350e/inf.new");
    std::filesystem::rename(root / kInf, root / "kv350e/inf.aside");
    std::filesystem::rename(root / "kv350e/inf.new", root / kInf);
    HeldLock new_lock(root / kInf, LOCK_EX);
    old_lock.reset();
    std::this_thread::sleep_for(kWaitingTime);
    EXPECT_FALSE(run.HasEnded());
    EXPECT_EQ(InfFiles(root), before);
    new_lock.Release();
    RunResult result = run.Wait();
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.waiting);
    EXPECT_NE(root.Read(c.file).find(c.change), std::string::npos)
        << root.Read(c.file);
    for (const auto& [name, content] : before)
      EXPECT_EQ(root.Read("kv350e/inf.aside/" + name), content) << name;
  }
}

// The pid that the paper tool below writes into `path` once it has begun.
pid_t StartedPaperTool(const TempRoot& root, const std::string& path,
                       StartedProgram& caller) {
  auto deadline = std::chrono::steady_clock::now() + kLongEnough;
  while (std::chrono::steady_clock::now() < deadline && !caller.HasEnded()) {
    std::string pid = root.Exists(path) ? root.Read(path) : "";
    if (pid.ends_with("\n")) return std::stoi(pid);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return -1;
}

// Whether the process `pid` has ended: gone, or ended and not yet reaped by
// whoever became its parent.
bool ProcessEnded(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)),
                   std::istreambuf_iterator<char>());
  std::size_t paren = text.rfind(')');
  if (paren == std::string::npos || paren + 2 >= text.size()) return true;
  return text[paren + 2] == 'Z' || text[paren + 2] == 'X';
}

bool ProcessEndsWithin(pid_t pid, std::chrono::seconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!ProcessEnded(pid)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// The driver files that a run which registers "Box 0" and then stops leaves
// as they were.
std::map<std::string, std::string> DriverFiles(const TempRoot& root) {
  return {{kFunc, root.Read(kFunc)},
          {kPaperInf, root.Read(kPaperInf)},
          {kRc, root.Read(kRc)},
          {kImaging, root.Read(kImaging)}};
}

// A label format run killed while it holds the lock (inside its paper tool's
// call) lets go of it: the next run goes ahead at once. The addition that
// it began is undone by the next label format run, before its own work.
TEST(LockE2eTest, AKilledRunLetsGoOfTheLock) {
  TempRoot root;
  WriteModel(root, 0);
  std::map<std::string, std::string> before = DriverFiles(root);
  // Deletes at once; asked to add, says so and sleeps, the first time.
  constexpr char kStarted[] = "paper_tool_started";
  std::string script = "#!/bin/sh\n";
  script += "if [ \"$3\" = -d ] || [ -e '" + (root / kStarted) +
            "' ]; then exit 0; fi\n";
  script += "echo $$ > '" + (root / kStarted) + "'\n";
  script += "exec /bin/sleep 60\n";
  root.Write(kTool, script, 0755);
  ProgramCall add = Adds("Box", 0, 1)[0].Call();
  StartedProgram label = StartProgram(add.binary, add.argv, root.path());
  pid_t paper_tool = StartedPaperTool(root, kStarted, label);
  ASSERT_GT(paper_tool, 0) << "the label format tool ended before adding";
  EXPECT_EQ(::kill(label.pid(), SIGKILL), 0);
  EXPECT_EQ(label.Wait().status, -1);

  ProgramCall set = kSetCopies.Call();
  StartedProgram settings = StartProgram(set.binary, set.argv, root.path());
  EXPECT_TRUE(EndsWithin(settings, kLongEnough));
  RunResult result = settings.Wait();
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
  before[kRc] = RcText(kPrinter, {{"Copies", "3"}});
  EXPECT_EQ(DriverFiles(root), before);
  EXPECT_TRUE(root.Exists(testing::kPendingChange));

  result = RunProgram(add.binary, add.argv, root.path());
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  std::map<std::string, std::string> ids =
      IdsByName(LinesAfter(root.Read(kFunc), FuncBase()));
  EXPECT_EQ(ids.size(), 1u);
  EXPECT_TRUE(ids.contains("Box 0"));
  EXPECT_EQ(IdsByName(LinesAfter(root.Read(kPaperInf), kPaperInfBase)), ids);
  EXPECT_EQ(LinesAfter(root.Read(kImaging), kImagingBase).size(), 1u);
  EXPECT_EQ(root.List(kInf),
            (std::vector<std::string>{"ImagingArea", "paperinfkv350e",
                                      "ztkv350efunc", "ztkv350erc"}));
  if (!ProcessEnded(paper_tool)) ::kill(paper_tool, SIGKILL);
}

// A label format run that is stopped by a signal while its paper tool runs
// passes the signal on, waits for the paper tool to end, and then ends by
// the signal itself.
TEST(PaperToolE2eTest, AStopSignalIsPassedOnAndWaitedFor) {
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal_number));
    TempRoot root;
    WriteModel(root, 1);
    std::filesystem::copy_file(
        SLOW_PAPER_TOOL, root / kTool,
        std::filesystem::copy_options::overwrite_existing);
    std::map<std::string, std::string> before = DriverFiles(root);
    ProgramCall add = Adds("Box", 0, 1)[0].Call();
    StartedProgram label = StartProgram(add.binary, add.argv, root.path());
    pid_t paper_tool = StartedPaperTool(root, "paper_tool_started", label);
    ASSERT_GT(paper_tool, 0) << "the label format tool ended before adding";
    EXPECT_EQ(::kill(label.pid(), signal_number), 0);
    RunResult result = label.Wait();
    EXPECT_EQ(result.signal, signal_number);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    // The paper tool wrote this last, a while after the signal.
    EXPECT_TRUE(root.Exists("paper_tool_ended"));
    if (root.Exists("paper_tool_ended")) {
      EXPECT_EQ(root.Read("paper_tool_ended"),
                "ended by " + std::to_string(signal_number) + "\n");
    }
    EXPECT_EQ(DriverFiles(root), before);
    if (!ProcessEnded(paper_tool)) ::kill(paper_tool, SIGKILL);
  }
}

// A label format run killed outright takes its paper tool with it.
TEST(PaperToolE2eTest, APaperToolEndsWithItsKilledRun) {
  TempRoot root;
  WriteModel(root, 0);
  std::filesystem::copy_file(SLOW_PAPER_TOOL, root / kTool,
                             std::filesystem::copy_options::overwrite_existing);
  ProgramCall add = Adds("Box", 0, 1)[0].Call();
  StartedProgram label = StartProgram(add.binary, add.argv, root.path());
  pid_t paper_tool = StartedPaperTool(root, "paper_tool_started", label);
  ASSERT_GT(paper_tool, 0) << "the label format tool ended before adding";
  EXPECT_EQ(::kill(label.pid(), SIGKILL), 0);
  EXPECT_EQ(label.Wait().signal, SIGKILL);
  EXPECT_TRUE(ProcessEndsWithin(paper_tool, kLongEnough));
  EXPECT_FALSE(root.Exists("paper_tool_ended"));
  if (!ProcessEnded(paper_tool)) ::kill(paper_tool, SIGKILL);
}

}  // namespace
}  // namespace zt
