// SPDX-License-Identifier: Apache-2.0
#include "papertool/delete_format.h"

#include <cerrno>
#include <functional>

#include "common/label_format.h"
#include "papertool/paper_tool.h"
#include "papertool/pending_change.h"
#include "papertool/rewrite.h"

namespace zt {
namespace {

// Whether `line` holds a record of `name`; if so stores its identifier.
bool MatchRecord(std::string_view line, std::string_view name,
                 std::string* id) {
  std::optional<CustomTapeRecord> record = LookupRecord(line);
  if (!record || record->name != name) return false;
  id->assign(record->id);
  return true;
}

// Whether a line of `lines` holds a record of `name`; the first one stores
// its identifier. Only the lines where the name occurs can hold one.
bool FindRecordIn(std::string_view lines, std::string_view name,
                  std::string* id) {
  std::size_t pos = 0;
  // (An empty name is found at every line start, and at the end: no line.)
  for (std::size_t at; (at = FindText(lines, name, pos)) < lines.size();) {
    LineSpan line = LineAround(lines, at);
    if (MatchRecord(lines.substr(line.start, line.end - line.start), name, id))
      return true;
    pos = line.end;
  }
  return false;
}

// What the lookup of a name in a driver file came to.
enum class Lookup {
  kFound,       // the identifier is in `id`
  kNotFound,    // no record of the name, or the file cannot be opened
  kReadFailed,  // errno tells why (EFBIG: too large to be read)
};

// FindLabelFormatId's lookup.
Lookup LookUpName(FileOps& ops, const std::string& path, std::string_view name,
                  std::string* id) {
  int fd = OpenDriverFile(ops, path);
  // A file too large to read might hold the record: that is no "not found".
  if (fd < 0) return errno == EFBIG ? Lookup::kReadFailed : Lookup::kNotFound;
  bool found = false;
  int result = ReadLineBlocks(ops, fd, [&](std::string_view lines) {
    found = FindRecordIn(lines, name, id);
    return !found;
  });
  int saved = errno;
  ops.Close(fd);
  errno = saved;
  if (result != 0) return Lookup::kReadFailed;
  return found ? Lookup::kFound : Lookup::kNotFound;
}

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

std::optional<CustomTapeRecord> LookupRecord(std::string_view line) {
  std::size_t start =
      line.substr(0, line.find('\0')).find(kLabelFormatIdPrefix);
  if (start == std::string_view::npos) return std::nullopt;
  std::optional<LabelRecord> record = ParseLabelRecord(line.substr(start));
  if (!record || record->text.size() <= kRecordNamePos) return std::nullopt;
  // The drop sees a line only up to its first NUL byte: an identifier that
  // holds one could never be dropped, so it makes no record.
  if (record->id.find('\0') != std::string_view::npos) return std::nullopt;
  return CustomTapeRecord{record->name, record->id};
}

std::vector<std::string> PaperToolDeleteArgs(const PaperRequest& request) {
  return {"-P", request.szPrinter, "-d", request.szLabel, "-show", "1"};
}

int FindLabelFormatId(FileOps& ops, const std::string& path,
                      std::string_view name, std::string* id) {
  switch (LookUpName(ops, path, name, id)) {
    case Lookup::kFound:
      return 1;
    case Lookup::kNotFound:
      return 0;
    case Lookup::kReadFailed:
      break;
  }
  return -1;
}

namespace {

// Drops every line of `path` that holds `id`.
int Drop(FileOps& ops, const std::string& path, const std::string& id) {
  return RewriteDriverFile(ops, path, DropLines(id)) == 0 ? kFormatDone
                                                         : kFormatFileFailed;
}

int FindAndDrop(FileOps& ops, const std::string& path, std::string_view name,
                std::string* id, const BeforeDrop& before_drop) {
  switch (LookUpName(ops, path, name, id)) {
    case Lookup::kFound:
      break;
    case Lookup::kNotFound:
      return kFormatNotFound;
    case Lookup::kReadFailed:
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
                       if (!found) found = FindRecordIn(lines, name, &found_id);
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
