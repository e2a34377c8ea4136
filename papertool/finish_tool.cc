// SPDX-License-Identifier: Apache-2.0
#include "papertool/finish_tool.h"

#include <cerrno>
#include <cstring>

#include "common/model.h"
#include "common/paper_request.h"
#include "common/pending_change.h"
#include "filesafety/folder_lock.h"
#include "papertool/finish_change.h"

namespace zt {
namespace {

// Turns a command line into one replay of the model's change record and an exit status.
// RunFinishTool checks the arguments, looks up the model, takes an exclusive lock on its inf
// folder and only then calls FinishPendingChange, whose result it maps to a kFinish status.
// Messages go to err and are flushed before the return.
constexpr std::size_t kModelArg = 1;
constexpr std::size_t kArgCount = 2;
constexpr std::string_view kUsage = "Usage: ztfinish <model>\n";

int Report(std::ostream& err, int status, const std::string& text) {
  err << kFinishToolName << ": " << text << "\n";
  err.flush();
  return status;
}

}  // namespace

int RunFinishTool(const std::vector<std::string>& args, const std::string& root,
                  FileOps& ops, const PaperToolRunner& run, std::ostream& err,
                  std::chrono::milliseconds lock_wait) {
  // The count includes the program name, so "ztfinish kv350e" gives 2. It is checked before
  // args[kModelArg] is read, which a shorter list would not hold.
  if (args.size() != kArgCount) {
    err << kUsage;
    err.flush();
    return kFinishUsage;
  }
  const Model* model = FindModelByShortName(args[kModelArg]);
  if (model == nullptr)
    return Report(err, kFinishUsage, "no such model: " + args[kModelArg]);
  const ModelFiles files = FilesOf(root, model->short_name);
  // Exclusive, as the label format tool holds it across a change.
  FolderLock lock(ops);
  // A nonzero result covers two cases that timed_out() tells apart: a system error, reported with
  // errno's text, and a wait that reached lock_wait, which has its own status.
  if (lock.Acquire({files.inf_folder}, FolderLock::kExclusive,
                   WaitingNotice(kFinishToolName, files.model, err),
                   lock_wait) != 0) {
    if (!lock.timed_out())
      return Report(err, kFinishFileFailed,
                    files.inf_folder + ": " + std::strerror(errno));
    WriteLockTimeout(kFinishToolName, files.model, lock.failed_folder(),
                     lock_wait, err);
    return kFinishLockTimeout;
  }
  std::string refusal;
  switch (FinishPendingChange(files, ops, run, &refusal)) {
    case kFormatDone:
      return kFinishDone;
    case kFormatRecordRefused:
      // Written without Report, so this message starts with the record's path and not with
      // "ztfinish: ".
      err << RefusedRecordMessage(files.pending_change, refusal);
      err.flush();
      return kFinishRefused;
    case kFormatFileFailed:
      return Report(err, kFinishFileFailed,
                    "finishing the change of " + files.pending_change + ": " +
                        std::strerror(errno));
    // Whatever status is not named above counts as a failure of the paper tool.
    default:
      return Report(err, kFinishPaperToolFailed,
                    "the paper tool " + files.paper_tool + " failed");
  }
}

}  // namespace zt
