// SPDX-License-Identifier: Apache-2.0
#include "papertool/delete_format.h"

#include <cerrno>

#include "common/label_format.h"
#include "common/pending_change.h"
#include "filesafety/rewrite.h"
#include "papertool/paper_tool.h"

namespace zt {

std::vector<std::string> PaperToolDeleteArgs(const PaperRequest& request) {
  return {"-P", request.szPrinter, "-d", request.szLabel, "-show", "1"};
}

namespace {

// Drops every line of `path` that holds `id`.
int Drop(FileOps& ops, const std::string& path, const std::string& id) {
  return RewriteDriverFile(ops, path, DropLines(id)) == 0 ? kFormatDone
                                                         : kFormatFileFailed;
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
                      FileOps& ops, const PaperToolRunner& run,
                      std::string* kept) {
  if (run(files.paper_tool, PaperToolDeleteArgs(request)) != 0)
    return kFormatPaperToolFailed;
  const std::string& name = request.szLabel;
  std::string id, files_id, kept_id;
  int found = FindLabelFormatId(ops, files.func_file, name, &id);
  if (found != 1) {
    if (kept != nullptr) kept->clear();
    return found < 0 ? kFormatFileFailed : kFormatNotFound;
  }
  // Every identifier that the deletion drops, and the record of the name
  // that it keeps, is known before its first rewrite, and so recorded: the
  // run that finishes the change needs no lookup, which could find what the
  // deletion keeps once the file lost what it drops. A second record of the
  // name is the function file's first once that file has lost `id`; the
  // paper information file's record of the name gives the identifier that it
  // and the rc and imaging-area files lose.
  if (FindKeptLabelFormatId(ops, files.func_file, name, id, &kept_id) < 0 ||
      FindLabelFormatId(ops, files.paper_inf, name, &files_id) < 0)
    return kFormatFileFailed;
  PendingChange change{PendingChange::kDelete, request.szPrinter, name, id,
                       files_id, files.model, kept_id};
  if (RecordPendingChange(ops, files.pending_change, change) != 0)
    return kFormatFileFailed;
  if (kept != nullptr) *kept = kept_id;
  return EndPendingChange(ops, files.pending_change,
                          DropLabelFormat(files, ops, change));
}

int DropLabelFormat(const ModelFiles& files, FileOps& ops,
                    const PendingChange& change) {
  if (Drop(ops, files.func_file, change.id) != kFormatDone)
    return kFormatFileFailed;
  const bool addition = change.kind == PendingChange::kAdd;
  const std::string& id = addition ? change.id : change.files_id;
  if (id.empty()) return kFormatNotFound;
  if (Drop(ops, files.paper_inf, id) != kFormatDone) return kFormatFileFailed;
  return DropFromRcAndImaging(
      ops, files, id, addition ? RcFile::kMayBeMissing : RcFile::kRequired);
}

}  // namespace zt
