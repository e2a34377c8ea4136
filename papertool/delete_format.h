// SPDX-License-Identifier: Apache-2.0
// Deleting a custom label format by its name.
//
// The paper tool is asked to delete the format first; then the format's
// identifier is looked up by name, its records are dropped from the function
// file, the paper information file and the imaging-area file, and every line
// of the default rc file that selects it becomes "MediaSize=29x90".
#ifndef KELPRA_PAPERTOOL_DELETE_FORMAT_H_
#define KELPRA_PAPERTOOL_DELETE_FORMAT_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/label_format.h"
#include "common/model.h"
#include "common/paper_request.h"
#include "common/pending_change.h"
#include "filesafety/file_ops.h"
#include "papertool/paper_tool.h"

namespace zt {

/// What replaces an rc file line that selects a deleted format.
inline constexpr std::string_view kDefaultMediaSizeLine = "MediaSize=29x90\n";

/// The paper tool's arguments for deleting `request.szLabel`.
std::vector<std::string> PaperToolDeleteArgs(const PaperRequest& request);

/// Deletes the format `request.szLabel` from the model's `files`, running
/// the paper tool with `run`. Returns kFormatDone,
/// kFormatNotFound (no record in the function file or the paper information
/// file), kFormatFileFailed (a driver file could not be rewritten; errno tells
/// why; files rewritten before it stay rewritten) or kFormatPaperToolFailed (no
/// driver file touched). Before its first rewrite it records the change
/// (pending_change.h), and it removes the record however it ends. On
/// kFormatDone and kFormatNotFound, `kept_id` (if not null) gets the
/// identifier of the function file's first record of the name as the
/// deletion leaves it, or "" when it holds none.
int DeleteLabelFormat(const PaperRequest& request, const ModelFiles& files,
                      FileOps& ops, const PaperToolRunner& run = RunPaperTool,
                      std::string* kept_id = nullptr);

/// Drops the format of `change` from the model's `files`, one file after
/// the other: the function file loses `change.id`; the paper information
/// file, the rc file (whose lines that select it select 29x90 instead) and
/// the imaging-area file lose the identifier that the paper information
/// file recorded for the name. For an addition (only ever undone) that is
/// `change.id`, and a missing rc file selects nothing; for a deletion it is
/// `change.files_id`, and when that is empty (the paper information file
/// recorded no such name) the drop ends after the function file with
/// kFormatNotFound. Returns kFormatDone, kFormatNotFound or
/// kFormatFileFailed (errno tells why; files rewritten before it stay
/// rewritten).
int DropLabelFormat(const ModelFiles& files, FileOps& ops,
                    const PendingChange& change);

}  // namespace zt

#endif  // KELPRA_PAPERTOOL_DELETE_FORMAT_H_
