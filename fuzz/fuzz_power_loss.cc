// SPDX-License-Identifier: Apache-2.0
// A power cut at a call of a settings change or a label format change
// drawn from the input: driver files, a command line (settings, perhaps with
// -rcfile, with the leftovers of a killed run beside the rc file; or an
// addition or deletion of a label format, perhaps of one the files record,
// with a paper tool that succeeds or fails), and the call after which the
// power goes. A label format change may be killed there instead, and the
// next run of its command stopped in turn after a call of its own.
//
// Checks, through FindPowerLossFault: after a cut at any call, the files the
// change rewrites are old or new (or, for a replacement, as its deletion
// left them); a change that ended with 0 survives a cut right after it. After
// a settings change the next listing gives what it gives on the old files or
// on the new ones. After a label format change the same command runs again
// (its paper tool succeeding): it ends with 0 when, without a cut, the
// command and a second run of it did (and a third, after two stops), and
// when it ends with 0 it has finished what the stopped ones began and left
// no record of a change and no temporary file.
#include <sstream>

#include "common/model.h"
#include "filesafety/file_ops.h"
#include "fuzz/fuzz_util.h"
#include "settings/settings_tool.h"
#include "tests/power_loss.h"

namespace zt::fuzz {
namespace {

constexpr const char* kOtherRc = "/r/etc/rc";

// Stops with the fault that a power cut in `scenario` shows, if any.
void CheckNoFault(const PowerLossScenario& scenario) {
  std::string fault = FindPowerLossFault(scenario);
  if (!fault.empty()) std::fprintf(stderr, "%s\n", fault.c_str());
  FUZZ_CHECK(fault.empty());
}

std::vector<std::string> ConsumeSettingsChange(FuzzedDataProvider& in) {
  static const char* const kOptions[] = {
      "-copy", "-cutlabel", "-cutend", "-trimtape", "-compress",
      "-brit", "-cont",     "-half",   "-mirro",    "-quality",
      "-reso", "-feed",     "-media",  "-collate"};
  static const char* const kValues[] = {"1",   "3",      "-2",  "127", "ON",
                                        "OFF", "62x100", "29x90", "DITHER",
                                        "QUALITY", "300"};
  std::vector<std::string> args = {"ztsettings_kv350e", "-P", "KV350E"};
  if (in.ConsumeBool()) {
    args.push_back("-rcfile");
    args.push_back(kOtherRc);
  }
  int pairs = in.ConsumeIntegralInRange(1, 4);
  for (int i = 0; i < pairs; ++i) {
    args.push_back(in.PickValueInArray(kOptions));
    args.push_back(in.ConsumeBool() ? std::string(in.PickValueInArray(kValues))
                                    : ConsumeArgument(in, 16));
  }
  return args;
}

// The listing's status and output, as one text.
std::string Listing(MemFileOps& fs) {
  std::ostringstream out, err;
  int status = RunSettingsTool({"ztsettings_kv350e", "-P", "KV350E"},
                               kPowerLossRoot, fs, out, err);
  return std::to_string(status) + "\n" + out.str() + err.str();
}

void CheckSettingsPowerCuts(FuzzedDataProvider& in) {
  DriverFiles files = ConsumeDriverFiles(in);
  std::vector<std::string> args = ConsumeSettingsChange(in);
  const std::string& rc = kFiles.rc_file;
  bool stale_temp = in.ConsumeBool();
  bool stale_backup = in.ConsumeBool();
  // One cut per input: the inputs try the calls in turn.
  int cut = in.ConsumeIntegralInRange(1, 64);

  PowerLossScenario scenario;
  scenario.name = "settings change";
  scenario.lay_out = [&](MemFileOps& fs) {
    InstallDriverFiles(files, fs);
    fs.AddDir("/r/etc");
    if (files.rc) fs.AddFile(kOtherRc, *files.rc);
    if (stale_temp) fs.AddFile(rc + ".$$$", "half");
    if (stale_backup) fs.AddFile(rc + ".old", "older");
  };
  scenario.run = [&](FileOps& ops) {
    std::ostringstream out, err;
    return RunSettingsTool(args, kPowerLossRoot, ops, out, err);
  };
  scenario.whole_files = {rc, kOtherRc};
  scenario.only_cut = cut;

  MemFileOps old_files, new_files;
  scenario.lay_out(old_files);
  scenario.lay_out(new_files);
  scenario.run(new_files);
  const std::string old_listing = Listing(old_files);
  const std::string new_listing = Listing(new_files);
  scenario.next_runs = [&](MemFileOps& fs) -> std::string {
    std::string listing = Listing(fs);
    if (listing == old_listing || listing == new_listing) return "";
    return "the listing gives\n" + listing;
  };
  CheckNoFault(scenario);
}

void CheckLabelPowerCuts(FuzzedDataProvider& in) {
  const LabelRun run = ConsumeLabelRun(in);
  int cut = in.ConsumeIntegralInRange(1, 64);
  // Drawn last, so that an input that ends before them cuts the power once.
  const Stop stop = in.ConsumeBool() ? Stop::kKill : Stop::kPowerCut;
  const int second_cut =
      in.ConsumeBool() ? in.ConsumeIntegralInRange(1, 160) : 0;

  PowerLossScenario scenario;
  scenario.name = "label format change";
  scenario.lay_out = [&](MemFileOps& fs) { InstallDriverFiles(run.files, fs); };
  scenario.run = [&](FileOps& ops) {
    return RunLabelTool(run.args, ops, run.now, run.failing_call).status;
  };
  for (const auto& entry : testing::DriverFilePaths(run.files, kRoot))
    scenario.whole_files.push_back(entry.first);
  scenario.only_cut = cut;
  scenario.stop = stop;
  if (second_cut > 0) {
    scenario.stopped_run = [&](FileOps& ops) {
      return RunLabelTool(run.args, ops, run.now, 0).status;
    };
    scenario.only_second_cut = second_cut;
  }
  // Without a cut: the run, then the same command again (once more after a
  // second stop), which finds what the first one did (an addition becomes a
  // replacement).
  MemFileOps uncut;
  scenario.lay_out(uncut);
  const FileMap before = uncut.Files();
  bool uncut_runs_work = scenario.run(uncut) == 0;
  for (int again = second_cut > 0 ? 2 : 1; again > 0; --again)
    uncut_runs_work = uncut_runs_work &&
                      RunLabelTool(run.args, uncut, run.now, 0).status == 0;
  scenario.next_runs = [&](MemFileOps& fs) -> std::string {
    int status = RunLabelTool(run.args, fs, run.now, 0).status;
    // Whether it finds the cut run's change undone, finished or never
    // begun, the next run can do what those two runs could.
    if (status != 0 && uncut_runs_work)
      return "the next run ended with " + std::to_string(status);
    if (status != 0) return "";
    for (const auto& entry : fs.Files()) {
      if (!before.contains(entry.first))
        return "the next run left " + entry.first;
    }
    return "";
  };
  CheckNoFault(scenario);
}

}  // namespace
}  // namespace zt::fuzz

ZT_FUZZ_TARGET(power_loss) {
  FuzzedDataProvider in(data, size);
  if (in.ConsumeBool())
    zt::fuzz::CheckLabelPowerCuts(in);
  else
    zt::fuzz::CheckSettingsPowerCuts(in);
  return 0;
}
