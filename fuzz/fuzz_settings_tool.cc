// SPDX-License-Identifier: Apache-2.0
// The settings tool's driver run in-process on driver files and a command
// line from the input: once as a reference on a file system that never
// fails, then again with a failing call and short reads and writes.
//
// Checks, for both runs: a run that fails changes no file; nothing is lost
// or left beside the files; a device node named by -rcfile is never
// written or replaced; an rc file that a run wrote reads back to what it
// holds. A faulted run that ends with 0 gives the reference run's output
// and files, unless a read failed (the function file then counts as read
// up to the failure).
#include <sstream>

#include "common/model.h"
#include "fuzz/fuzz_util.h"
#include "settings/settings_tool.h"

namespace zt::fuzz {
namespace {

constexpr const char* kDevice = "/r/dev";

struct SettingsRunOutcome {
  int status;
  std::string out, err;
  bool operator==(const SettingsRunOutcome&) const = default;
};

// The options of the setting table, then "-rcfile" and "-P".
std::vector<std::string> Options() {
  std::vector<std::string> options;
  for (const ParamItem& item : RcInfo().pItems)
    if (item.pszCommand != nullptr) options.push_back(item.pszCommand);
  options.insert(options.end(), {"-rcfile", "-P"});
  return options;
}

std::vector<std::string> ConsumeSettingsArgs(FuzzedDataProvider& in) {
  static const std::vector<std::string> kOptions = Options();
  static const std::string kRcPaths[] = {kFiles.rc_file, kDevice,
                                         "/r/kv350e/inf", "/r/missing/rc"};
  std::vector<std::string> args = {"ztsettings_kv350e"};
  int words = in.ConsumeIntegralInRange(0, 9);
  for (int i = 0; i < words; ++i) {
    bool pick = in.ConsumeBool();
    if (i == 0) {
      args.push_back(pick ? "-P" : ConsumeArgument(in, 8));
    } else if (i % 2 == 0 && pick) {
      args.push_back(kOptions[in.ConsumeIntegralInRange<std::size_t>(
          0, kOptions.size() - 1)]);
    } else if (args.back() == "-rcfile" && pick) {
      args.push_back(in.PickValueInArray(kRcPaths));
    } else {
      args.push_back(ConsumeArgument(in, 24));
    }
  }
  return args;
}

void Install(const DriverFiles& files, MemFileOps& fs) {
  InstallDriverFiles(files, fs);
  fs.AddFile(kDevice, "[dev]\nCopies=3\n", S_IFCHR | 0666);
}

SettingsRunOutcome Run(const std::vector<std::string>& args, MemFileOps& fs) {
  std::ostringstream out, err;
  int status = RunSettingsTool(args, kRoot, fs, out, err);
  return SettingsRunOutcome{status, out.str(), err.str()};
}

// What holds after any run.
void CheckRun(const SettingsRunOutcome& outcome, const FileMap& before, MemFileOps& fs) {
  CheckNothingLostOrLeft(before, fs);
  FileMap after = fs.Files();
  FUZZ_CHECK(fs.special_writes() == 0);
  FUZZ_CHECK(after[kDevice] == before.at(kDevice));
  if (outcome.status != 0) FUZZ_CHECK(after == before);
  for (const auto& [path, state] : after) {
    if (state != before.at(path)) CheckRcReadsBack(fs, path);
  }
}

}  // namespace
}  // namespace zt::fuzz

ZT_FUZZ_TARGET(settings_tool) {
  using namespace zt::fuzz;
  FuzzedDataProvider in(data, size);
  DriverFiles files = ConsumeDriverFiles(in);
  std::vector<std::string> args = ConsumeSettingsArgs(in);

  MemFileOps reference;
  Install(files, reference);
  FileMap before = reference.Files();
  SettingsRunOutcome expected = Run(args, reference);
  FileMap expected_files = reference.Files();
  CheckRun(expected, before, reference);

  FaultPlan plan = ConsumeFaultPlan(in, reference.calls());
  MemFileOps fs;
  Install(files, fs);
  ApplyFaultPlan(plan, fs);
  SettingsRunOutcome outcome = Run(args, fs);
  std::string failed = fs.failed();
  CheckRun(outcome, before, fs);
  // The function file counts as read up to a failing read (or a failing
  // return to its start, when its records are read again).
  bool partial_read =
      (failed == "Read" && plan.error != EINTR) || failed == "Seek";
  if (!partial_read) CheckStatesOf(before, fs, reference);
  if (outcome.status == 0 && !partial_read) {
    FUZZ_CHECK(outcome == expected);
    FUZZ_CHECK(fs.Files() == expected_files);
  }
  return 0;
}
