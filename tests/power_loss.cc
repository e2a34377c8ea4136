// SPDX-License-Identifier: Apache-2.0
#include "tests/power_loss.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "common/model.h"
#include "settings/settings_tool.h"

namespace zt::fuzz {
namespace {

// Stops the process that runs on `fs` as `how` says.
void StopProcess(Stop how, MemFileOps& fs) {
  if (how == Stop::kKill)
    fs.EndProcess();
  else
    fs.PowerCut();
}

// The file at `path`, or nullopt.
std::optional<FileState> StateOf(const MemFileOps& fs,
                                 const std::string& path) {
  FileMap files = fs.Files();
  auto found = files.find(path);
  if (found == files.end()) return std::nullopt;
  return found->second;
}

std::string Describe(const std::optional<FileState>& state) {
  return state ? "\"" + state->data + "\"" : "(missing)";
}

struct Ends {
  std::vector<std::optional<FileState>> before, after;
  // Every whole state the reference run put in place, by path: a run that
  // rewrites a file twice (a replacement: the deletion, then the addition)
  // may leave it as the first rewrite made it.
  std::map<std::string, std::vector<FileState>> between;
};

bool PutInPlace(const Ends& ends, const std::string& path,
                const std::optional<FileState>& state) {
  auto renamed = ends.between.find(path);
  return state && renamed != ends.between.end() &&
         std::find(renamed->second.begin(), renamed->second.end(), *state) !=
             renamed->second.end();
}

// The first file of `scenario.whole_files` that holds neither its state
// before nor one that the reference run put in its place; "" when none.
std::string CheckWhole(const PowerLossScenario& scenario, const MemFileOps& fs,
                       const Ends& ends) {
  for (std::size_t i = 0; i < scenario.whole_files.size(); ++i) {
    std::optional<FileState> now = StateOf(fs, scenario.whole_files[i]);
    if (now != ends.before[i] && now != ends.after[i] &&
        !PutInPlace(ends, scenario.whole_files[i], now))
      return scenario.whole_files[i] + " holds " + Describe(now) +
             ", neither " + Describe(ends.before[i]) + " nor " +
             Describe(ends.after[i]);
  }
  return "";
}

std::vector<std::optional<FileState>> StatesOf(
    const PowerLossScenario& scenario, const MemFileOps& fs) {
  std::vector<std::optional<FileState>> states;
  for (const std::string& path : scenario.whole_files)
    states.push_back(StateOf(fs, path));
  return states;
}

// Lays `scenario` out on `fs` and runs it, stopped after call `n`.
void RunStopped(const PowerLossScenario& scenario, int n, MemFileOps& fs) {
  scenario.lay_out(fs);
  fs.CutPowerAfterCall(n);
  scenario.run(fs);
  StopProcess(scenario.stop, fs);
}

// The fault that `next_runs` finds once `scenario.stopped_run`, on
// `stopped` (what the first stop left), is stopped after each of its calls
// in turn; "" when none. `cut` names the first stop. A state that `checked`
// holds was checked already (runs on equal files go alike); each one checked
// goes into it.
std::string FindSecondStopFault(const PowerLossScenario& scenario,
                                const MemFileOps& stopped,
                                const std::string& cut,
                                std::set<FileMap>* checked) {
  MemFileOps whole = stopped.Copy();
  scenario.stopped_run(whole);
  const int calls = whole.calls();
  int first = 1, last = calls;
  if (scenario.only_second_cut > 0) {
    first = scenario.only_second_cut;
    last = std::min(scenario.only_second_cut, calls);
  }
  for (int m = first; m <= last; ++m) {
    MemFileOps fs = stopped.Copy();
    fs.CutPowerAfterCall(m);
    scenario.stopped_run(fs);
    StopProcess(scenario.stop, fs);
    if (!checked->insert(fs.Files()).second) continue;
    if (std::string fault = scenario.next_runs(fs); !fault.empty())
      return cut + "then the next run stopped after call " +
             std::to_string(m) + " of " + std::to_string(calls) + ": " +
             fault;
  }
  return "";
}

}  // namespace

std::string FindPowerLossFault(const PowerLossScenario& scenario) {
  const std::string where = scenario.name + ": ";
  MemFileOps reference;
  scenario.lay_out(reference);
  Ends ends;
  ends.before = StatesOf(scenario, reference);
  int status = scenario.run(reference);
  int calls = reference.calls();
  ends.after = StatesOf(scenario, reference);
  ends.between = reference.Renamed();
  reference.PowerCut();
  std::vector<std::optional<FileState>> kept = StatesOf(scenario, reference);
  for (std::size_t i = 0; status == 0 && i < kept.size(); ++i) {
    if (kept[i] != ends.after[i])
      return where + "ended with 0, but a power cut right after it left " +
             scenario.whole_files[i] + " holding " + Describe(kept[i]) +
             " instead of " + Describe(ends.after[i]);
  }
  int first = 1, last = calls;
  if (scenario.only_cut > 0) {
    first = scenario.only_cut;
    last = std::min(scenario.only_cut, calls);
  }
  const char* stop =
      scenario.stop == Stop::kKill ? "killed after call " : "power cut after call ";
  // The states that the first stops left, and the second ones, whose next
  // runs were checked.
  std::set<FileMap> first_stops, second_stops;
  for (int n = first; n <= last; ++n) {
    MemFileOps fs;
    RunStopped(scenario, n, fs);
    const std::string cut = where + stop + std::to_string(n) + " of " +
                            std::to_string(calls) + ": ";
    if (std::string fault = CheckWhole(scenario, fs, ends); !fault.empty())
      return cut + fault;
    if (!scenario.next_runs) continue;
    const bool pairs =
        scenario.stopped_run && first_stops.insert(fs.Files()).second;
    const MemFileOps stopped = pairs ? fs.Copy() : MemFileOps();
    if (std::string fault = scenario.next_runs(fs); !fault.empty())
      return cut + fault;
    if (pairs) {
      if (std::string fault =
              FindSecondStopFault(scenario, stopped, cut, &second_stops);
          !fault.empty())
        return fault;
    }
  }
  return "";
}

std::string ListsSettings(MemFileOps& fs) {
  std::ostringstream out, err;
  int status = RunSettingsTool({"ztsettings_kv350e", "-P", "KV350E"},
                               kPowerLossRoot, fs, out, err);
  if (status == 0) return "";
  return "the listing ended with " + std::to_string(status) + ": " + err.str();
}

void InstallDriverFiles(const testing::DriverFiles& files, MemFileOps& fs) {
  fs.AddDir(kPowerLossRoot);
  fs.AddDir(FolderOf(kPowerLossFiles.inf_folder));
  fs.AddDir(kPowerLossFiles.inf_folder);
  fs.AddDir(FolderOf(kPowerLossFiles.paper_tool));
  for (const auto& [path, content] :
       testing::DriverFilePaths(files, kPowerLossRoot))
    if (content->has_value()) fs.AddFile(path, **content);
}

}  // namespace zt::fuzz
