// Loading of the model's function file.
//
// The function file tells which listed values of each list setting the
// model allows and the bounds of each range setting (both in its
// "[SelectionItem]" section), and records the custom label formats (on any
// line). The settings tool only ever reads it.
#ifndef KELPRA_SETTINGS_FUNC_FILE_H_
#define KELPRA_SETTINGS_FUNC_FILE_H_

#include <ostream>
#include <string>

#include "common/file_ops.h"
#include "common/ztfiletool.h"

namespace zt {

/// The line that starts the section of allowed values and bounds.
inline constexpr std::string_view kSelectionSection = "[SelectionItem]";

/// Reads the function file of the model named by `rc->szName` below `root`:
/// marks allowed values, reads bounds and collects the custom label formats
/// into `media`. Returns 0, or ERR_OPEN_FILE after reporting the path to
/// `err` when the file cannot be opened (nothing changed then). A read
/// error ends the reading like the end of the file; a line that the error
/// cut short is dropped.
int LoadFuncFile(FileOps& ops, const std::string& root, RcInfo* rc,
                 CustomMediaList* media, std::ostream& err);

/// Reads the bounds of the range row `index` from a range line's value
/// `{"lower~upper"}` (either order). A malformed value leaves them as they
/// were.
void EntrySelectRange(int index, const std::string& value, RcInfo* rc);

}  // namespace zt

#endif  // KELPRA_SETTINGS_FUNC_FILE_H_
