// A power cut at a call of a settings change drawn from the input: driver
// files, a command line of settings (perhaps with -rcfile), the leftovers of
// a killed run beside the rc file, and the call after which the power goes.
//
// Checks, through FindPowerLossFault: after a cut at any call, the rc files
// are old or new and the next listing gives what it gives on the old files
// or on the new ones; a change that ended with 0 survives a cut right after
// it.
#include <sstream>

#include "common/model.h"
#include "fuzz/fuzz_util.h"
#include "fuzz/power_loss.h"
#include "settings/settings_tool.h"

namespace zt::fuzz {
namespace {

constexpr const char* kOtherRc = "/r/etc/rc";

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

void CheckPowerCuts(FuzzedDataProvider& in) {
  DriverFiles files = ConsumeDriverFiles(in);
  std::vector<std::string> args = ConsumeSettingsChange(in);
  const std::string rc = RcFilePath(kPowerLossRoot, kModel);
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
  std::string fault = FindPowerLossFault(scenario);
  if (!fault.empty()) std::fprintf(stderr, "%s\n", fault.c_str());
  FUZZ_CHECK(fault.empty());
}

}  // namespace
}  // namespace zt::fuzz

ZT_FUZZ_TARGET(power_loss) {
  FuzzedDataProvider in(data, size);
  zt::fuzz::CheckPowerCuts(in);
  return 0;
}
