// SPDX-License-Identifier: Apache-2.0
#include "papertool/finish_change.h"

#include <cerrno>
#include <cstring>

#include "common/paper_request.h"
#include "common/pending_change.h"
#include "papertool/delete_format.h"

namespace zt {
namespace {

constexpr const char* kIdentifierMismatch =
    "an identifier that the function file does not hold for its name";

// Undoes the addition `change` that a run began: its identifier leaves
// every file (an rc file may have selected it meanwhile; a missing one
// selects nothing), and the paper tool is asked to delete the name, as a
// deletion would ask it.
int UndoAddition(PendingChange* change, const ModelFiles& files, FileOps& ops,
                 const PaperToolRunner& run) {
  if (DropLabelFormat(files, ops, change, DropBy::kFinishing) != kFormatDone)
    return kFormatFileFailed;
  PaperRequest request;
  request.szPrinter = change->printer;
  request.szLabel = change->label;
  if (run(files.paper_tool, PaperToolDeleteArgs(request)) != 0)
    return kFormatPaperToolFailed;
  return kFormatDone;
}

}  // namespace

int FinishPendingChange(const ModelFiles& files, FileOps& ops,
                        const PaperToolRunner& run, std::string* refusal) {
  PendingRecord record =
      ReadPendingChange(ops, files.pending_change, files.model);
  if (record.status == PendingRecord::kNone) return kFormatDone;
  std::string reason = record.reason;
  if (record.status == PendingRecord::kFailed) reason = std::strerror(errno);
  PendingChange& change = record.change;
  if (record.status == PendingRecord::kFound) {
    // A record whose identifier is not the one that the function file holds
    // for its name would leave the files disagreeing; one whose name the
    // function file no longer holds has nothing left there to disagree with.
    std::string id;
    int found = FindLabelFormatId(ops, files.func_file, change.label, &id);
    if (found < 0) return kFormatFileFailed;
    if (found == 1 && id != change.id) reason = kIdentifierMismatch;
  }
  if (!reason.empty()) {
    if (refusal != nullptr) *refusal = reason;
    return kFormatRecordRefused;
  }
  int result = change.kind == PendingChange::kDelete
                   ? DropLabelFormat(files, ops, &change, DropBy::kFinishing)
                   : UndoAddition(&change, files, ops, run);
  return EndPendingChange(ops, files.pending_change, result);
}

}  // namespace zt
