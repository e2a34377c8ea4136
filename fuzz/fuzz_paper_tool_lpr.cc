// SPDX-License-Identifier: Apache-2.0
// The label format tool's driver run in-process on driver files and a
// command line from the input, with a stand-in paper tool that succeeds or
// fails as the input says: once as a reference on a file system that never
// fails, then again with a failing call and short reads and writes.
//
// Checks, for both runs: nothing is lost or left beside the files (no
// temporary file, unless the run failed because it could not remove one; no
// record of a change in progress, unless the run failed: the next run then
// finishes the change).
// Each file of a faulted run holds its old content or one that the
// reference run gave it on the way (or, when the run failed, one of those
// without the lines of the format that it added and then undid), and a
// faulted run that ends with 0
// gives the reference run's output and files, unless an open or fstat
// failed (a driver file that the lookup cannot open holds no format, so the
// run went another way).
#include "common/model.h"
#include "filesafety/file_ops.h"
#include "fuzz/fuzz_util.h"

ZT_FUZZ_TARGET(paper_tool_lpr) {
  using namespace zt::fuzz;
  FuzzedDataProvider in(data, size);
  const auto [files, args, now, failing_call] = ConsumeLabelRun(in);

  MemFileOps reference;
  InstallDriverFiles(files, reference);
  FileMap before = reference.Files();
  LabelRunOutcome expected = RunLabelTool(args, reference, now, failing_call);
  FileMap expected_files = reference.Files();
  CheckNothingLostOrLeft(before, reference);

  FaultPlan plan = ConsumeFaultPlan(in, reference.calls());
  MemFileOps fs;
  InstallDriverFiles(files, fs);
  ApplyFaultPlan(plan, fs);
  LabelRunOutcome outcome = RunLabelTool(args, fs, now, failing_call);
  // A failed run may leave the record of its change (and the record's
  // temporary file, if it could not remove that), never one that ends with
  // 0.
  const std::string& record = kFiles.pending_change;
  if (outcome.status != 0) {
    fs.Unlink(record.c_str());
    if (fs.failed() == "Unlink") fs.Unlink(zt::TempPathFor(record).c_str());
  }
  // A run that cannot remove a temporary file it no longer needs leaves it
  // and fails (the next run clears it).
  CheckNothingLostOrLeft(before, fs,
                         fs.failed() == "Unlink" && outcome.status != 0);
  // A driver file that the lookup cannot open holds no format: the run
  // then goes another way.
  bool open_failed = fs.failed() == "Open" || fs.failed() == "Fstat";
  // A failed addition may have undone the records it wrote.
  if (!open_failed)
    CheckStatesOf(before, fs, reference,
                  outcome.status != 0 ? AddedId(LabelRun{files, args, now,
                                                         failing_call})
                                      : "");
  if (outcome.status == 0 && !open_failed) {
    FUZZ_CHECK(outcome == expected);
    FUZZ_CHECK(fs.Files() == expected_files);
  }
  return 0;
}
