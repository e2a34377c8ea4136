// The label format tool's driver run in-process on driver files and a
// command line from the input, with a stand-in paper tool that succeeds or
// fails as the input says: once as a reference on a file system that never
// fails, then again with a failing call and short reads and writes.
//
// Checks, for both runs: nothing is lost or left beside the files (no
// temporary file), and each file holds its old content or one that the
// reference run gave it on the way. A faulted run that ends with 0 gives
// the reference run's output and files, unless the failing call was an
// open or fstat (a driver file that cannot be opened means "not found" to
// the lookup).
#include <sstream>

#include "fuzz/fuzz_util.h"
#include "papertool/paper_tool_lpr.h"

namespace zt::fuzz {
namespace {

struct Outcome {
  int status;
  std::string out;
  bool operator==(const Outcome&) const = default;
};

std::string ConsumeName(FuzzedDataProvider& in) {
  static const char* const kNames[] = {"Shelf", "New Label Format", "Box",
                                       "[CustomTape]"};
  return in.ConsumeBool() ? in.PickValueInArray(kNames)
                          : ConsumeArgument(in, 40);
}

std::string ConsumeSize(FuzzedDataProvider& in) {
  return in.ConsumeBool() ? std::to_string(in.ConsumeIntegralInRange(-2, 300))
                          : ConsumeArgument(in, 12);
}

std::vector<std::string> ConsumeArgs(FuzzedDataProvider& in) {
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
      for (int i = in.ConsumeIntegralInRange(0, 6); i > 0; --i)
        args.push_back(ConsumeArgument(in, 24));
  }
  return args;
}

Outcome Run(const std::vector<std::string>& args, MemFileOps& fs,
            zt::TimeOfDay now, std::uint8_t paper_tool_failures) {
  int calls = 0;
  zt::PaperToolEnv env{kRoot, fs, [now] { return now; }};
  env.run = [&](const std::string&, const std::vector<std::string>&) {
    return (paper_tool_failures >> (calls++ % 8)) & 1 ? -1 : 0;
  };
  std::ostringstream out;
  int status = RunPaperToolLpr(args, env, out);
  return Outcome{status, out.str()};
}

}  // namespace
}  // namespace zt::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zt::fuzz;
  FuzzedDataProvider in(data, size);
  DriverFiles files = ConsumeDriverFiles(in);
  std::vector<std::string> args = ConsumeArgs(in);
  zt::TimeOfDay now{in.ConsumeIntegral<std::int64_t>(),
                    in.ConsumeIntegralInRange<std::int64_t>(0, 999999)};
  // Mostly a paper tool that succeeds.
  std::uint8_t failures = in.ConsumeIntegral<std::uint8_t>() & 0x81;

  MemFileOps reference;
  InstallDriverFiles(files, reference);
  FileMap before = reference.Files();
  Outcome expected = Run(args, reference, now, failures);
  FileMap expected_files = reference.Files();
  CheckFilesWhole(before, reference, reference);

  FaultPlan plan = ConsumeFaultPlan(in, reference.calls());
  MemFileOps fs;
  InstallDriverFiles(files, fs);
  ApplyFaultPlan(plan, fs);
  Outcome outcome = Run(args, fs, now, failures);
  CheckFilesWhole(before, fs, reference);
  bool open_failed = fs.failed() == "Open" || fs.failed() == "Fstat";
  if (outcome.status == 0 && !open_failed) {
    FUZZ_CHECK(outcome == expected);
    FUZZ_CHECK(fs.Files() == expected_files);
  }
  return 0;
}
