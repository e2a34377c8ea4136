// SPDX-License-Identifier: Apache-2.0
// Power cuts at every call of a run, on a MemFileOps that keeps what is on
// disk apart from what the running process sees.
//
//   PowerLossScenario scenario;
//   scenario.name = "settings change";
//   scenario.lay_out = [](MemFileOps& fs) { ... AddDir, AddFile ... };
//   scenario.run = [](FileOps& ops) { return RunSettingsTool(...); };
//   scenario.whole_files = {kPowerLossFiles.rc_file};
//   scenario.next_runs = ListsSettings;   // what runs after the machine
//                                         // starts again, and checks
//   std::string fault = FindPowerLossFault(scenario);  // "" when none
//
// FindPowerLossFault runs the scenario once without a cut (the reference),
// then, for every call N of that run, lays the files out afresh, runs it
// with the power cut after call N, keeps only what was on disk, and checks:
//
// - every file of `whole_files` holds the bytes it held before the run or
//   those it held after the reference run (or is missing in both), or those
//   of a version that the reference run renamed into its place on the way
//   (a replacement deletes a format, then adds it);
// - `next_runs` finds nothing wrong on that state;
// - and, once for the reference run: a run that ended with 0 is wholly on
//   disk, that is, a power cut right after it leaves every file of
//   `whole_files` as the run left it.
//
// A run may be killed instead (`stop`): then everything it did stays, as a
// killed process leaves it. With `stopped_run`, the first run after the stop
// is stopped in turn, after each of its calls M, for every N: `next_runs`
// then checks what the pair of stops leaves.
//
// A scenario for another tool or change only needs its own `lay_out`, `run`
// and `next_runs`; the fuzz target fuzz_power_loss draws scenarios from its
// input.
#ifndef KELPRA_TESTS_POWER_LOSS_H_
#define KELPRA_TESTS_POWER_LOSS_H_

#include <functional>
#include <string>
#include <vector>

#include "common/model.h"
#include "testing/driver_files.h"
#include "testing/mem_file_ops.h"

namespace zt::fuzz {

/// The install root of the scenarios' driver files, and the files of the
/// model kv350e below it.
inline constexpr const char* kPowerLossRoot = "/r/";
inline const ModelFiles kPowerLossFiles = FilesOf(kPowerLossRoot, "kv350e");

/// How a run is stopped after a call.
enum class Stop {
  kPowerCut,  // only what was on disk stays
  kKill,      // the process ends: all that it did stays
};

struct PowerLossScenario {
  std::string name;
  /// Lays out the folders and files as they are on disk before the run.
  std::function<void(MemFileOps& fs)> lay_out;
  /// The run under test; returns its exit status.
  std::function<int(FileOps& ops)> run;
  /// The files that must each be old or new after any cut.
  std::vector<std::string> whole_files;
  /// Runs what comes after the machine has started again on `fs`, and
  /// checks the files: "" when all is well, else what is wrong. May be
  /// empty.
  std::function<std::string(MemFileOps& fs)> next_runs;
  /// Cuts the power after this call only (when the run makes that many);
  /// 0 after every call in turn.
  int only_cut = 0;
  /// How the runs are stopped.
  Stop stop = Stop::kPowerCut;
  /// When set, the run after the stop, itself stopped after each of its
  /// calls in turn (as `stop` says) before `next_runs` checks.
  std::function<int(FileOps& ops)> stopped_run;
  /// Stops `stopped_run` after this call only (when it makes that many); 0
  /// after every call in turn.
  int only_second_cut = 0;
};

/// "" when no stop in `scenario` breaks a rule above; else the first fault
/// found, with the call (or the two calls) after which the runs stopped.
std::string FindPowerLossFault(const PowerLossScenario& scenario);

/// A next run: the settings tool lists the settings of the kv350e model
/// below kPowerLossRoot, which must work ("" then; else what went wrong).
std::string ListsSettings(MemFileOps& fs);

/// Lays out the kv350e model's folders below kPowerLossRoot in `fs`, with
/// those of `files` that exist.
void InstallDriverFiles(const testing::DriverFiles& files, MemFileOps& fs);

}  // namespace zt::fuzz

#endif  // KELPRA_TESTS_POWER_LOSS_H_
