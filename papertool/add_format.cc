// SPDX-License-Identifier: Apache-2.0
#include "papertool/add_format.h"

#include <sys/time.h>

#include <cerrno>
#include <cstdint>
#include <iterator>

#include "common/label_format.h"
#include "common/pending_change.h"
#include "filesafety/rewrite.h"
#include "papertool/delete_format.h"
#include "papertool/paper_tool.h"

namespace zt {
namespace {

// 0 when the driver file at `path` opens and its rewrite by `action` and
// `record` stays within kMaxDriverFileSize; else -1 with errno set (EFBIG
// when the file would become too large).
int CheckRoom(FileOps& ops, const std::string& path, const LineAction& action,
              std::string_view record = {}) {
  std::uint64_t size = 0;
  if (RewrittenSize(ops, path, action, record, &size) != 0) return -1;
  if (size > static_cast<std::uint64_t>(kMaxDriverFileSize)) {
    errno = EFBIG;
    return -1;
  }
  return 0;
}

// One driver file's rewrite that records a new format.
struct RecordingRewrite {
  const std::string& path;
  LineAction action;
  std::string_view record;
};

// Undoes an addition that the paper tool registered under `id` and whose
// first `recorded` rewrites were made: those files lose `id` again, and the
// paper tool is asked to delete the name. 0 when all of that worked.
int UndoRegistered(const PaperRequest& request, const std::string& id,
                   const RecordingRewrite* rewrites, std::size_t recorded,
                   const ModelFiles& files, FileOps& ops,
                   const PaperToolRunner& run) {
  for (std::size_t i = 0; i < recorded; ++i) {
    if (RewriteDriverFile(ops, rewrites[i].path, DropLines(id)) != 0)
      return -1;
  }
  return run(files.paper_tool, PaperToolDeleteArgs(request)) == 0 ? 0 : -1;
}

}  // namespace

TimeOfDay CurrentTimeOfDay() {
  struct timeval now;
  ::gettimeofday(&now, nullptr);
  return TimeOfDay{now.tv_sec, now.tv_usec};
}

std::vector<std::string> PaperToolAddArgs(const PaperRequest& request,
                                          const std::string& id) {
  return {"-P",      request.szPrinter,
          "-n",      request.szLabel,
          "-w",      std::to_string(request.nWidth),
          "-h",      std::to_string(request.nHeight),
          "-specid", id,
          "-show",   "1"};
}

int AddLabelFormat(const PaperRequest& request, const ModelFiles& files,
                   FileOps& ops, const Clock& clock, const PaperToolRunner& run,
                   const std::string* known_kept_id) {
  if (!IsRecordableLabelSize(request.nWidth, request.nHeight)) {
    errno = EINVAL;
    return kFormatFileFailed;
  }
  TimeOfDay now = clock();
  std::string id =
      BuildLabelFormatId(request.szLabel.size(), request.nWidth,
                         request.nHeight, now.seconds, now.microseconds);
  const std::string paper_inf_record =
      PaperInfRecord(id, request.szLabel, request.nWidth, request.nHeight);
  const std::string imaging_record =
      ImagingAreaRecord(id, request.nWidth, request.nHeight);
  const RecordingRewrite rewrites[] = {
      {files.func_file,
       InsertAfterLines(std::string(kCustomTapeMarker),
                        FuncFileRecord(id, request.szLabel)),
       {}},
      {files.paper_inf, CopyLines(), paper_inf_record},
      {files.imaging_area, CopyLines(), imaging_record},
  };
  // An addition that a file dooms (one that cannot be opened, or that its
  // rewrite would make too large) registers nothing. Each rewrite is sized
  // exactly as it will be made: the function file gets a record after every
  // "[CustomTape]" line.
  for (const RecordingRewrite& rewrite : rewrites) {
    if (CheckRoom(ops, rewrite.path, rewrite.action, rewrite.record) != 0)
      return kFormatFileFailed;
  }
  // A record of the name that the function file holds already (the
  // deletion before the addition drops the first one only) stays its first
  // until the new one goes in: the record tells the run that finishes the
  // change that it may find it there.
  std::string kept_id;
  if (known_kept_id != nullptr)
    kept_id = *known_kept_id;
  else if (FindKeptLabelFormatId(ops, files.func_file, request.szLabel, id,
                                 &kept_id) < 0)
    return kFormatFileFailed;
  // Recorded before the paper tool's call: a run killed during it may leave
  // the format registered, and the next run then asks the paper tool to
  // delete it again.
  if (RecordPendingChange(ops, files.pending_change,
                          PendingChange{PendingChange::kAdd, request.szPrinter,
                                        request.szLabel, id, "", files.model,
                                        kept_id}) != 0)
    return kFormatFileFailed;
  if (run(files.paper_tool, PaperToolAddArgs(request, id)) != 0)
    return EndPendingChange(ops, files.pending_change, kFormatPaperToolFailed);
  std::size_t recorded = 0;
  for (const RecordingRewrite& rewrite : rewrites) {
    if (RewriteDriverFile(ops, rewrite.path, rewrite.action, rewrite.record) !=
        0)
      break;
    ++recorded;
  }
  if (recorded == std::size(rewrites))
    return EndPendingChange(ops, files.pending_change, kFormatDone);
  // A file that fails its rewrite now (one grown since its check, say)
  // fails the addition as a doomed one: the format leaves the files that
  // got it, and the paper tool, again, so that none of them keeps a format
  // that the others lack. Should that fail too, the record stays, and the
  // next run undoes the addition.
  int saved = errno;
  bool undone =
      UndoRegistered(request, id, rewrites, recorded, files, ops, run) == 0;
  errno = saved;
  return undone ? EndPendingChange(ops, files.pending_change, kFormatFileFailed)
                : kFormatFileFailed;
}

}  // namespace zt
