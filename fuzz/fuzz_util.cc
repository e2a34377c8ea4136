// SPDX-License-Identifier: Apache-2.0
#include "fuzz/fuzz_util.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "common/func_file.h"
#include "common/label_format.h"
#include "common/model.h"
#include "common/rc_file.h"
#include "papertool/paper_tool_lpr.h"

namespace zt::fuzz {
namespace {

// Errors that a failing call reports. EINTR is retried by reads and writes;
// ENOENT on the model's folder means "no lock to take".
constexpr int kErrors[] = {EIO, ENOSPC, EACCES, ENOENT, EINTR, EEXIST};

// A mask byte whose high half is all ones names the missing files in its
// low half; any other byte leaves every file in place.
constexpr std::uint8_t kMissingTag = 0xF0;

// A set bit gives nullopt, a file that does not exist, which is not the same as a file that exists
// with empty text.
std::optional<std::string> Keep(std::string text, std::uint8_t missing,
                                int bit) {
  if (missing & (1u << bit)) return std::nullopt;
  return text;
}

// About half of the names come from a short list, so that a run can meet a name that its files
// already record. The last one spells the marker line of the function file.
std::string ConsumeName(FuzzedDataProvider& in) {
  static const char* const kNames[] = {"Shelf", "New Label Format", "Box",
                                       "[CustomTape]"};
  return in.ConsumeBool() ? in.PickValueInArray(kNames)
                          : ConsumeArgument(in, 40);
}

// The range takes in zero and negative sizes, and the free text may be no number at all.
std::string ConsumeSize(FuzzedDataProvider& in) {
  return in.ConsumeBool() ? std::to_string(in.ConsumeIntegralInRange(-2, 300))
                          : ConsumeArgument(in, 12);
}

// Both the addition and the deletion put the format's name at index 4, after the program, "-P",
// the printer and the option; RecordFormat relies on that place.
std::vector<std::string> ConsumeLabelArgs(FuzzedDataProvider& in) {
  std::vector<std::string> args = {"ztpapertoollpr_kv350e", "-P",
                                   ConsumeArgument(in, 16)};
  switch (in.ConsumeIntegralInRange(0, 2)) {
    case 0:
      args.insert(args.end(), {"-n", ConsumeName(in), "-w", ConsumeSize(in),
                               "-h", ConsumeSize(in)});
      break;
    case 1:
      args.insert(args.end(), {"-d", ConsumeName(in)});
      break;
    default:
      // The count is drawn once, before the loop, so there are three to nine arguments in all, and
      // index 4 may be absent or hold any text.
      for (int i = in.ConsumeIntegralInRange(0, 6); i > 0; --i)
        args.push_back(ConsumeArgument(in, 24));
  }
  return args;
}

// Records a format of the name that `args` add or delete in every driver
// file of `files`, as adding it would have, so that runs find formats to
// replace.
void RecordFormat(const std::vector<std::string>& args, DriverFiles* files) {
  if (args.size() < 5 || args[4].empty()) return;
  const std::string& name = args[4];
  // One identifier, built from a fixed size and time, goes into all four files, so that they agree
  // on the format.
  std::string id = zt::BuildLabelFormatId(name.size(), 29, 70, 1, 2);
  // A missing file stays missing: the record is dropped rather than creating the file.
  auto append = [](std::optional<std::string>& file, const std::string& line) {
    if (file) file->append(line);
  };
  append(files->func, "[CustomTape]\n" + zt::FuncFileRecord(id, name));
  append(files->paperinf, zt::PaperInfRecord(id, name, 29, 70));
  append(files->rc, "MediaSize=" + id + "\n");
  append(files->imaging, zt::ImagingAreaRecord(id, 29, 70));
}

// `state` without the lines that hold `id` before any NUL byte, as a drop
// of `id` leaves it.
FileState WithoutLinesOf(const FileState& state, std::string_view id) {
  FileState kept{state.mode, ""};
  for (std::string_view line : SplitLines(state.data)) {
    // Without a NUL the whole line is searched; an `id` that stands only after a NUL does not drop
    // the line. An empty `id` would be found in every line and drop them all.
    if (line.substr(0, line.find('\0')).find(id) == std::string_view::npos)
      kept.data += line;
  }
  return kept;
}

// Whether `state` at `path` is `old` or a state that a rename put there,
// without the lines that hold `id`.
bool WasUndone(const FileState& state, const FileState* old,
               const std::map<std::string, std::vector<FileState>>& renamed,
               const std::string& path, std::string_view id) {
  // Only the earlier state is filtered, so a `state` that still holds `id` before a NUL never
  // matches. The data alone is compared, not the mode.
  if (old != nullptr && WithoutLinesOf(*old, id).data == state.data)
    return true;
  auto found = renamed.find(path);
  if (found == renamed.end()) return false;
  for (const FileState& put : found->second) {
    if (WithoutLinesOf(put, id).data == state.data) return true;
  }
  return false;
}

}  // namespace

// Follows the same steps as AddLabelFormat, with the run's fixed time as the clock, and so arrives
// at the same identifier. It tells nothing about whether the addition succeeds.
std::string AddedId(const LabelRun& run) {
  PaperRequest request;
  request.szModel = kModel;
  if (ParseCommandLine(run.args, &request) != PaperCommand::kAdd ||
      !IsRecordableLabelSize(request.nWidth, request.nHeight))
    return "";
  return BuildLabelFormatId(request.szLabel.size(), request.nWidth,
                            request.nHeight, run.now.seconds,
                            run.now.microseconds);
}

void CheckFailed(const char* what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what);
  std::abort();
}

// The views point into `text`, which must outlive them. Joined, they give `text` again: "a\n\nb"
// becomes "a\n", "\n" and "b", and an empty text gives no lines.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    end = end == std::string_view::npos ? text.size() : end + 1;
    lines.push_back(text.substr(0, end));
    text.remove_prefix(end);
  }
  return lines;
}

std::string_view WithoutNewline(std::string_view line) {
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  return line;
}

std::string ConsumeArgument(FuzzedDataProvider& in, std::size_t max_length) {
  std::string text = in.ConsumeRandomLengthString(max_length);
  // An argument ends at its first NUL, so NULs are taken out; the result may be shorter than what
  // was drawn, or empty.
  text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
  return text;
}

FaultPlan ConsumeFaultPlan(FuzzedDataProvider& in, int calls) {
  FaultPlan plan;
  int raw = in.ConsumeIntegral<std::uint16_t>();
  // The extra value stands for no failure: with 3 calls, a raw 7 fails call 3 and a raw 8 gives 0.
  plan.call = calls > 0 ? raw % (calls + 1) : 0;
  plan.error = in.PickValueInArray(kErrors);
  if (in.ConsumeBool()) plan.chunks = in.ConsumeRandomLengthString(4);
  return plan;
}

void ApplyFaultPlan(const FaultPlan& plan, MemFileOps& fs) {
  fs.FailCall(plan.call, plan.error);
  fs.SetChunks(plan.chunks);
}

DriverFiles ConsumeDriverFiles(FuzzedDataProvider& in) {
  std::string func = in.ConsumeRandomLengthString();
  std::string rc = in.ConsumeRandomLengthString();
  std::string paper_inf = in.ConsumeRandomLengthString();
  std::string imaging_area = in.ConsumeRandomLengthString();
  std::uint8_t mask = in.ConsumeIntegral<std::uint8_t>();
  // Bits 0 to 3 stand for func, rc, paperinf and imaging, the order in which the texts are drawn.
  // A mask of 0xF5 removes func and paperinf; 0x35 removes nothing, as its high half is not all
  // ones.
  std::uint8_t missing = (mask & kMissingTag) == kMissingTag ? mask : 0;
  return DriverFiles{.func = Keep(std::move(func), missing, 0),
                     .paperinf = Keep(std::move(paper_inf), missing, 2),
                     .rc = Keep(std::move(rc), missing, 1),
                     .imaging = Keep(std::move(imaging_area), missing, 3)};
}

LabelRun ConsumeLabelRun(FuzzedDataProvider& in) {
  LabelRun run;
  run.files = ConsumeDriverFiles(in);
  run.args = ConsumeLabelArgs(in);
  // The arguments must be drawn first, since the recorded format takes its name from them.
  if (in.ConsumeBool()) RecordFormat(run.args, &run.files);
  run.now = TimeOfDay{in.ConsumeIntegral<std::int64_t>(),
                      in.ConsumeIntegralInRange<std::int64_t>(0, 999999)};
  // Gives 0 to 7; a number beyond the calls that the run makes fails none of them.
  run.failing_call = in.ConsumeIntegral<std::uint8_t>() % 8;
  return run;
}

LabelRunOutcome RunLabelTool(const std::vector<std::string>& args, FileOps& ops,
                             TimeOfDay now, int failing_call) {
  int calls = 0;
  PaperToolEnv env{kRoot, ops, [now] { return now; }};
  env.run = [&](const std::string&, const std::vector<std::string>&) {
    // The count is raised before it is compared, so the first call is 1 and a `failing_call` of 0
    // never matches. It starts anew with each run.
    return ++calls == failing_call ? -1 : 0;
  };
  std::ostringstream out;
  int status = RunPaperToolLpr(args, env, out);
  return LabelRunOutcome{status, out.str()};
}

void CheckNothingLostOrLeft(const FileMap& before, const MemFileOps& fs,
                            bool temp_allowed) {
  FUZZ_CHECK(!fs.FileLeftOpen());
  FileMap after = fs.Files();
  for (const auto& entry : before) FUZZ_CHECK(after.count(entry.first) == 1);
  for (const auto& [path, state] : after) {
    if (before.count(path) == 1) continue;
    std::string_view name(path);
    // "/d/a.$$$" passes only if "/d/a" was there before. The suffix test must come first: on a
    // shorter name the subtraction would wrap around.
    FUZZ_CHECK(temp_allowed && name.ends_with(zt::kTempSuffix) &&
               before.count(
                   path.substr(0, name.size() - zt::kTempSuffix.size())) == 1);
  }
}

// Looks only at files that exist now; a lost one is found by CheckNothingLostOrLeft. A state
// passes on the first rule that explains it.
void CheckStatesOf(const FileMap& before, const MemFileOps& fs,
                   const MemFileOps& reference, const std::string& undone_id) {
  for (const auto& [path, state] : fs.Files()) {
    auto old = before.find(path);
    if (old != before.end() && state == old->second) continue;
    // Without an identifier this rule is skipped, because an empty one would match every line.
    if (!undone_id.empty() &&
        WasUndone(state, old == before.end() ? nullptr : &old->second,
                  reference.Renamed(), path, undone_id))
      continue;
    // A temporary file is no driver file: CheckNothingLostOrLeft judges it.
    if (old == before.end() &&
        std::string_view(path).ends_with(zt::kTempSuffix))
      continue;
    auto renamed = reference.Renamed().find(path);
    if (renamed != reference.Renamed().end() &&
        std::find(renamed->second.begin(), renamed->second.end(), state) !=
            renamed->second.end())
      continue;
    std::fprintf(stderr, "%s holds what no run without faults gave it:\n",
                 path.c_str());
    // Written by length, as the data may hold NUL bytes, at which "%s" would stop.
    std::fwrite(state.data.data(), 1, state.data.size(), stderr);
    CheckFailed("file state", __FILE__, __LINE__);
  }
}

int LoadSettings(FileOps& fs, const std::string& rc_path, RcInfo* rc) {
  std::ostringstream err;
  rc->szName = kModel;
  CustomMediaList formats;
  // The function file comes first because it fills `formats`, which settling the media size needs;
  // if it fails, the rc file is not read.
  if (int result = LoadFuncFile(fs, kFiles.func_file, rc, &formats, err);
      result != 0)
    return result;
  int loaded = LoadRcFile(fs, rc_path, rc, err);
  // Runs even when the rc file failed to load; that error is still the one returned.
  SettleMediaSize(rc, formats);
  return loaded;
}

void CheckRcReadsBack(MemFileOps& fs, const std::string& rc_path) {
  // Clears the fault plan, so that a failure or a short read meant for the run under test cannot
  // disturb this reading. `fs` stays without faults afterwards.
  fs.FailCall(0, 0);
  fs.SetChunks("");
  RcInfo rc;
  FUZZ_CHECK(LoadSettings(fs, rc_path, &rc) == 0);
  std::string written = fs.Files()[rc_path].data;
  std::string reread = FormatRcFile(rc);
  if (written != reread) {
    std::fprintf(stderr, "%s holds:\n%s\nwhich reads back as:\n%s\n",
                 rc_path.c_str(), written.c_str(), reread.c_str());
    CheckFailed("the rc file reads back to itself", __FILE__, __LINE__);
  }
}

}  // namespace zt::fuzz
