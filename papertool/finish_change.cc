// SPDX-License-Identifier: Apache-2.0
#include "papertool/finish_change.h"

#include <cerrno>
#include <cstring>

#include "common/paper_request.h"
#include "common/pending_change.h"
#include "papertool/delete_format.h"

namespace zt {
namespace {

// Undoes the addition `change` that a run began: its identifier leaves
// every file (an rc file may have selected it meanwhile; a missing one
// selects nothing), and the paper tool is asked to delete the name, as a
// deletion would ask it.
int UndoAddition(const PendingChange& change, const ModelFiles& files,
                 FileOps& ops, const PaperToolRunner& run) {
  if (DropLabelFormat(files, ops, change) != kFormatDone)
    return kFormatFileFailed;
  PaperRequest request;
  request.szPrinter = change.printer;
  request.szLabel = change.label;
  if (run(files.paper_tool, PaperToolDeleteArgs(request)) != 0)
    return kFormatPaperToolFailed;
  return kFormatDone;
}

}  // namespace

int FinishPendingChange(const ModelFiles& files, FileOps& ops,
                        const PaperToolRunner& run, std::string* refusal) {
  PendingRecord record = ReviewPendingChange(ops, files);
  if (record.status == PendingRecord::kNone) return kFormatDone;
  if (record.status == PendingRecord::kLookupFailed) return kFormatFileFailed;
  std::string reason = record.reason;
  if (record.status == PendingRecord::kFailed) reason = std::strerror(errno);
  PendingChange& change = record.change;
  if (!reason.empty()) {
    if (refusal != nullptr) *refusal = reason;
    return kFormatRecordRefused;
  }
  int result;
  if (change.kind == PendingChange::kAdd) {
    result = UndoAddition(change, files, ops, run);
  } else {
    // A deletion whose paper information file recorded no such name ends
    // after the function file, as it did when it was not stopped.
    result = DropLabelFormat(files, ops, change);
    if (result == kFormatNotFound) result = kFormatDone;
  }
  return EndPendingChange(ops, files.pending_change, result);
}

}  // namespace zt
