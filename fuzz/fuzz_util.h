// SPDX-License-Identifier: Apache-2.0
// What the fuzz targets share: the check that stops on a broken invariant,
// the fault plan that an input chooses, and the model's driver files in a
// MemFileOps.
#ifndef KELPRA_FUZZ_FUZZ_UTIL_H_
#define KELPRA_FUZZ_FUZZ_UTIL_H_

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/ztfiletool.h"
#include "papertool/add_format.h"
#include "testing/driver_files.h"
#include "testing/mem_file_ops.h"
#include "tests/power_loss.h"

/// Stops the run with a message when `cond` is false, so that libFuzzer
/// keeps the input.
#define FUZZ_CHECK(cond) \
  ((cond) ? (void)0 : ::zt::fuzz::CheckFailed(#cond, __FILE__, __LINE__))

/// Defines the fuzz target `name`, whose body reads `data` and `size` as
/// libFuzzer's LLVMFuzzerTestOneInput does and returns 0. The fuzz targets
/// are one binary, which runs the target that its name gives: it is started
/// through a link fuzz_<name> (fuzz_main.cc).
#define ZT_FUZZ_TARGET(name)                                              \
  static int ZtFuzzTarget_##name(const std::uint8_t* data,                 \
                                 std::size_t size);                        \
  [[maybe_unused]] static const bool kZtFuzzTargetRegistered_##name =      \
      ::zt::fuzz::RegisterFuzzTarget(#name, ZtFuzzTarget_##name);          \
  static int ZtFuzzTarget_##name(const std::uint8_t* data, std::size_t size)

namespace zt::fuzz {

using FuzzTargetFunction = int (*)(const std::uint8_t* data, std::size_t size);
/// Makes `run` the fuzz target `name`; returns true.
bool RegisterFuzzTarget(const char* name, FuzzTargetFunction run);

[[noreturn]] void CheckFailed(const char* what, const char* file, int line);

/// The lines of `text`, each with its newline (the last may lack one).
std::vector<std::string_view> SplitLines(std::string_view text);

/// `line` without its newline.
std::string_view WithoutNewline(std::string_view line);

/// A text without NUL bytes, as a command-line argument is.
std::string ConsumeArgument(FuzzedDataProvider& in, std::size_t max_length);

/// Which call fails, with which error, and how reads and writes are cut.
struct FaultPlan {
  int call = 0;  // from 1; 0 none
  int error = 0;
  std::string chunks;
};

/// A fault plan whose failing call is one of the first `calls` calls, or
/// none.
FaultPlan ConsumeFaultPlan(FuzzedDataProvider& in, int calls);

/// Sets `fs` up to follow `plan`.
void ApplyFaultPlan(const FaultPlan& plan, MemFileOps& fs);

/// The install root and model of the driver files the targets work on, and
/// that model's files.
inline constexpr const char* kRoot = kPowerLossRoot;
inline constexpr const char* kModel = "kv350e";
inline const ModelFiles& kFiles = kPowerLossFiles;

using testing::DriverFiles;

/// Driver files from the input: four texts, and which of them exist.
DriverFiles ConsumeDriverFiles(FuzzedDataProvider& in);

/// A label format tool run drawn from the input (driver files, command line,
/// time of day, paper tool).
struct LabelRun {
  /// Perhaps recording a format of the name that `args` add or delete.
  DriverFiles files;
  /// An addition (-n NAME -w WIDTH -h HEIGHT) or a deletion (-d NAME),
  /// mostly of a few names, or any arguments.
  std::vector<std::string> args;
  TimeOfDay now;
  /// The paper tool's call that fails, from 1 (mostly none: 0).
  int failing_call;
};
LabelRun ConsumeLabelRun(FuzzedDataProvider& in);

struct LabelRunOutcome {
  int status;
  std::string out;
  bool operator==(const LabelRunOutcome&) const = default;
};

/// Runs the label format tool in-process on `ops` with `args`, at the time
/// `now`, with a paper tool that fails its call number `failing_call` (from
/// 1; 0 none).
LabelRunOutcome RunLabelTool(const std::vector<std::string>& args, FileOps& ops,
                             TimeOfDay now, int failing_call);

/// Checks that a run on `fs` lost no file and left none beside them (no
/// temporary file or backup), and no file descriptor open. With
/// `temp_allowed`, temporary files ("<file>.$$$" of a file) may remain.
void CheckNothingLostOrLeft(const FileMap& before, const MemFileOps& fs,
                            bool temp_allowed = false);

/// Checks that each file of `fs` holds either its state of `before` or one
/// that a rename put there in the `reference` run. With `undone_id`, a run
/// that undid an addition under that identifier may also leave one of those
/// states without the lines that hold it.
void CheckStatesOf(const FileMap& before, const MemFileOps& fs,
                   const MemFileOps& reference,
                   const std::string& undone_id = "");

/// The identifier that an addition by the label format tool run `run`
/// gives its format, or "" when the run adds nothing.
std::string AddedId(const LabelRun& run);

/// Loads the model's function file and then the rc file at `rc_path` as
/// the settings tool does, the media size settled among the custom label
/// formats. Returns 0, or the error code of the file that failed.
int LoadSettings(FileOps& fs, const std::string& rc_path, RcInfo* rc);

/// Checks that the rc file at `rc_path` reads back (after the function
/// file) to settings that are written as the file's very content.
void CheckRcReadsBack(MemFileOps& fs, const std::string& rc_path);

}  // namespace zt::fuzz

#endif  // KELPRA_FUZZ_FUZZ_UTIL_H_
