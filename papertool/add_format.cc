// SPDX-License-Identifier: Apache-2.0
#include "papertool/add_format.h"

#include <sys/time.h>

#include <cerrno>
#include <cstdint>

#include "common/label_format.h"
#include "common/pending_change.h"
#include "filesafety/rewrite.h"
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
                   FileOps& ops, const Clock& clock,
                   const PaperToolRunner& run) {
  if (!IsRecordableLabelSize(request.nWidth, request.nHeight)) {
    errno = EINVAL;
    return kFormatFileFailed;
  }
  TimeOfDay now = clock();
  std::string id =
      BuildLabelFormatId(request.szLabel.size(), request.nWidth,
                         request.nHeight, now.seconds, now.microseconds);
  const LineAction func_action = InsertAfterLines(
      std::string(kCustomTapeMarker), FuncFileRecord(id, request.szLabel));
  const std::string paper_inf_record =
      PaperInfRecord(id, request.szLabel, request.nWidth, request.nHeight);
  const std::string imaging_record =
      ImagingAreaRecord(id, request.nWidth, request.nHeight);
  // An addition that a file dooms (one that cannot be opened, or that its
  // rewrite would make too large) registers nothing. Each rewrite is sized
  // exactly as it will be made: the function file gets a record after every
  // "[CustomTape]" line.
  if (CheckRoom(ops, files.func_file, func_action) != 0 ||
      CheckRoom(ops, files.paper_inf, CopyLines(), paper_inf_record) != 0 ||
      CheckRoom(ops, files.imaging_area, CopyLines(), imaging_record) != 0)
    return kFormatFileFailed;
  // Recorded before the paper tool's call: a run killed during it may leave
  // the format registered, and the next run then asks the paper tool to
  // delete it again.
  if (RecordPendingChange(ops, files.pending_change,
                          PendingChange{PendingChange::kAdd, request.szPrinter,
                                        request.szLabel, id, "",
                                        files.model}) != 0)
    return kFormatFileFailed;
  auto register_and_record = [&] {
    if (run(files.paper_tool, PaperToolAddArgs(request, id)) != 0)
      return kFormatPaperToolFailed;
    if (RewriteDriverFile(ops, files.func_file, func_action) != 0 ||
        RewriteDriverFile(ops, files.paper_inf, CopyLines(),
                          paper_inf_record) != 0 ||
        RewriteDriverFile(ops, files.imaging_area, CopyLines(),
                          imaging_record) != 0)
      return kFormatFileFailed;
    return kFormatDone;
  };
  return EndPendingChange(ops, files.pending_change, register_and_record());
}

}  // namespace zt
