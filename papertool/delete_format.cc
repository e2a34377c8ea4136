// SPDX-License-Identifier: Apache-2.0
#include "papertool/delete_format.h"

#include <cerrno>
#include <functional>

#include "common/label_format.h"
#include "common/pending_change.h"
#include "filesafety/rewrite.h"
#include "papertool/paper_tool.h"

namespace zt {
namespace {

// Told the identifier that a lookup found, before the lines that hold it
// are dropped; a result other than 0 fails the drop (errno set).
using BeforeDrop = std::function<int(const std::string& id)>;

// Looks `name` up in the driver file at `path` and drops every line that
// holds the identifier found, which is left in `id`.
int FindAndDrop(FileOps& ops, const std::string& path, std::string_view name,
                std::string* id, const BeforeDrop& before_drop);

// FindAndDrop where the identifier found will most likely be `*id`: one
// pass looks the name up while it drops that identifier's lines, and keeps
// the result only if the lookup agrees. Otherwise (or if that pass fails)
// FindAndDrop runs, as if the pass had never been.
int FindAndDropExpected(FileOps& ops, const std::string& path,
                        std::string_view name, std::string* id,
                        const BeforeDrop& before_drop);

}  // namespace

std::vector<std::string> PaperToolDeleteArgs(const PaperRequest& request) {
  return {"-P", request.szPrinter, "-d", request.szLabel, "-show", "1"};
}

namespace {

// Drops every line of `path` that holds `id`.
int Drop(FileOps& ops, const std::string& path, const std::string& id) {
  return RewriteDriverFile(ops, path, DropLines(id)) == 0 ? kFormatDone
                                                         : kFormatFileFailed;
}

int FindAndDrop(FileOps& ops, const std::string& path, std::string_view name,
                std::string* id, const BeforeDrop& before_drop) {
  switch (FindLabelFormatId(ops, path, name, id)) {
    case 1:
      break;
    case 0:
      return kFormatNotFound;
    default:
      return kFormatFileFailed;
  }
  if (before_drop(*id) != 0) return kFormatFileFailed;
  return Drop(ops, path, *id);
}

int FindAndDropExpected(FileOps& ops, const std::string& path,
                        std::string_view name, std::string* id,
                        const BeforeDrop& before_drop) {
  bool found = false;
  std::string found_id;
  RewriteCheck check{[&](std::string_view lines) {
                       if (!found) found = FindNamedRecord(lines, name, &found_id);
                     },
                     [&] { return found && found_id == *id; }};
  RewriteOutcome pass = RewriteDriverFileIf(ops, path, DropLines(*id), check);
  if (pass == RewriteOutcome::kReplaced) return kFormatDone;
  int saved = errno;
  int result = FindAndDrop(ops, path, name, id, before_drop);
  // A temporary file that the pass could not remove is gone only if the
  // drop replaced it; otherwise its removal failed the run.
  if (pass == RewriteOutcome::kKeptTempLeft && result == kFormatNotFound) {
    errno = saved;
    return kFormatFileFailed;
  }
  return result;
}

// Whether the rc file may be missing from a change: a deletion fails
// without it, while an addition never needed one.
enum class RcFile { kRequired, kMayBeMissing };

// The steps after the paper information file: the rc file's lines that
// select `id` select 29x90 instead, and the imaging-area file loses `id`.
int DropFromRcAndImaging(FileOps& ops, const ModelFiles& files,
                         const std::string& id, RcFile rc) {
  if (RewriteDriverFile(ops, files.rc_file,
                        ReplaceLines(id, std::string(kDefaultMediaSizeLine))) !=
          0 &&
      !(rc == RcFile::kMayBeMissing && errno == ENOENT))
    return kFormatFileFailed;
  return Drop(ops, files.imaging_area, id);
}

}  // namespace

int DeleteLabelFormat(const PaperRequest& request, const ModelFiles& files,
                      FileOps& ops, const PaperToolRunner& run) {
  if (run(files.paper_tool, PaperToolDeleteArgs(request)) != 0)
    return kFormatPaperToolFailed;
  std::string id;
  int found = FindLabelFormatId(ops, files.func_file, request.szLabel, &id);
  if (found != 1) return found < 0 ? kFormatFileFailed : kFormatNotFound;
  PendingChange change{PendingChange::kDelete, request.szPrinter,
                       request.szLabel, id, "", files.model};
  if (RecordPendingChange(ops, files.pending_change, change) != 0)
    return kFormatFileFailed;
  return EndPendingChange(
      ops, files.pending_change,
      DropLabelFormat(files, ops, &change, DropBy::kDeletion));
}

int DropLabelFormat(const ModelFiles& files, FileOps& ops,
                    PendingChange* change, DropBy by) {
  if (Drop(ops, files.func_file, change->id) != kFormatDone)
    return kFormatFileFailed;
  const std::string& path = files.paper_inf;
  std::string id = change->id;
  int result;
  if (change->kind == PendingChange::kAdd) {
    result = Drop(ops, path, id);
  } else if (!change->files_id.empty()) {
    id = change->files_id;
    result = Drop(ops, path, id);
  } else {
    result = FindAndDropExpected(
        ops, path, change->label, &id, [&](const std::string& found) {
          if (by == DropBy::kFinishing || found == change->id) return 0;
          change->files_id = found;
          return RecordPendingChange(ops, files.pending_change, *change);
        });
    // A name that the file no longer records (it was rewritten already) or
    // never did is no reason to stop finishing.
    if (result == kFormatNotFound && by == DropBy::kFinishing)
      result = Drop(ops, path, id);
  }
  if (result != kFormatDone) return result;
  return DropFromRcAndImaging(
      ops, files, id,
      change->kind == PendingChange::kAdd ? RcFile::kMayBeMissing
                                          : RcFile::kRequired);
}

}  // namespace zt
