// SPDX-License-Identifier: Apache-2.0
// Adding a custom label format.
//
// The new format gets an identifier built from its name's length, its size
// and the time of day; the paper tool registers it under that identifier;
// then the function file gets its record after each "[CustomTape]" line, and
// the paper information file and the imaging-area file get theirs appended.
#ifndef KELPRA_PAPERTOOL_ADD_FORMAT_H_
#define KELPRA_PAPERTOOL_ADD_FORMAT_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/label_format.h"
#include "common/model.h"
#include "common/paper_request.h"
#include "filesafety/file_ops.h"
#include "papertool/paper_tool.h"

namespace zt {

/// A time of day: seconds since the epoch and microseconds within the second.
struct TimeOfDay {
  std::int64_t seconds = 0;
  std::int64_t microseconds = 0;
};
using Clock = std::function<TimeOfDay()>;

/// The system's time of day.
TimeOfDay CurrentTimeOfDay();

/// The paper tool's arguments for registering `request` under `id`.
std::vector<std::string> PaperToolAddArgs(const PaperRequest& request,
                                          const std::string& id);

/// Adds the format `request.szLabel` of `request.nWidth` by
/// `request.nHeight` mm to the model's `files`, reading the time of day from
/// `clock` and running the paper tool with `run`. The size must be recordable
/// (IsRecordableLabelSize); else kFormatFileFailed with EINVAL, nothing
/// done. A driver file that cannot be opened, or whose rewrite would be
/// larger than kMaxDriverFileSize (EFBIG; the function file gets a record
/// after each "[CustomTape]" line), fails the addition before the paper tool
/// is run. Returns kFormatDone, kFormatFileFailed (a driver file could not
/// be rewritten; errno tells why) or kFormatPaperToolFailed (no driver file
/// touched). A rewrite that fails once the paper tool has registered the
/// format (a file grown since its check, say) fails the addition as the
/// check would have: the files rewritten before it lose the new records and
/// the paper tool is asked to delete the name. Before the paper tool's call
/// it records the change (pending_change.h), and it removes the record
/// however it ends, unless that undoing fails: then the record stays, and
/// the next run undoes the addition. `kept_id`, when not null, is the
/// identifier of the function file's first record of the name ("" for none)
/// as a deletion of the name just before left it (DeleteLabelFormat), which
/// the record names; otherwise it is looked up.
int AddLabelFormat(const PaperRequest& request, const ModelFiles& files,
                   FileOps& ops, const Clock& clock,
                   const PaperToolRunner& run = RunPaperTool,
                   const std::string* kept_id = nullptr);

}  // namespace zt

#endif  // KELPRA_PAPERTOOL_ADD_FORMAT_H_
