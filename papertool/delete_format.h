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

#include "common/file_ops.h"
#include "common/label_format.h"
#include "common/model.h"
#include "papertool/paper_request.h"
#include "papertool/paper_tool.h"

namespace zt {

/// What replaces an rc file line that selects a deleted format.
inline constexpr std::string_view kDefaultMediaSizeLine = "MediaSize=29x90\n";

/// The paper tool's arguments for deleting `request.szLabel`.
std::vector<std::string> PaperToolDeleteArgs(const PaperRequest& request);

/// The record that the lookup reads in `line` (a line of the function file
/// or the paper information file, its newline included), from the line's
/// first "ZtL" before any NUL byte: the name is the number of bytes that the
/// length digits state from position 16 on, fewer where the line ends
/// sooner (so it may hold the newline). nullopt when the line holds no
/// record, or one whose identifier holds a NUL byte.
std::optional<CustomTapeRecord> LookupRecord(std::string_view line);

/// Looks up the identifier of the format `name` in the function file or the
/// paper information file at `path`: the first line whose first "ZtL" starts
/// a record of that name (compared whole, byte for byte) gives it; a record
/// whose identifier holds a NUL byte is none. Returns 1 with the 15-character
/// identifier in `id`; 0 when there is none or the file cannot be opened (see
/// OpenDriverFile); -1 when a read fails or the file is larger than
/// kMaxDriverFileSize (EFBIG), with errno set. On 0 and -1 `id` is
/// unchanged.
int FindLabelFormatId(FileOps& ops, const std::string& path,
                      std::string_view name, std::string* id);

/// Deletes the format `request.szLabel` from the model's `files`, running
/// the paper tool with `run`. Returns kFormatDone,
/// kFormatNotFound (no record in the function file or the paper information
/// file), kFormatFileFailed (a driver file could not be rewritten; errno tells
/// why; files rewritten before it stay rewritten) or kFormatPaperToolFailed (no
/// driver file touched). Before its first rewrite it records the change
/// (pending_change.h), and it removes the record however it ends.
int DeleteLabelFormat(const PaperRequest& request, const ModelFiles& files,
                      FileOps& ops, const PaperToolRunner& run = RunPaperTool);

/// Finishes a label format change of the model's `files` that a run began and
/// did not end (its record is still there): a deletion is completed, the
/// identifier leaving every file (if the paper information file records the
/// name under another identifier, that one leaves the files after the function
/// file, as in the deletion itself); an addition is undone, its identifier
/// leaving every file, and the paper tool asked to delete the name, since the
/// format was never reported added. Then the record goes, also when finishing
/// fails. Returns kFormatDone (also when there was nothing to finish),
/// kFormatFileFailed (errno tells why: a driver file could not be rewritten, or
/// the record could not be read, EINVAL when it is damaged) or
/// kFormatPaperToolFailed. For a run that holds the model's lock, before it
/// changes anything itself.
int FinishPendingChange(const ModelFiles& files, FileOps& ops,
                        const PaperToolRunner& run = RunPaperTool);

}  // namespace zt

#endif  // KELPRA_PAPERTOOL_DELETE_FORMAT_H_
