// SPDX-License-Identifier: Apache-2.0
// A printer's settings as the settings tool reads them, and the words of its
// command line that other readers (completion, ztstate) share.
#ifndef KELPRA_COMMON_PRINTER_SETTINGS_H_
#define KELPRA_COMMON_PRINTER_SETTINGS_H_

#include <chrono>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "common/custom_media.h"
#include "common/model.h"
#include "common/rc_file.h"
#include "common/ztfiletool.h"
#include "filesafety/file_ops.h"
#include "filesafety/folder_lock.h"

namespace zt {

/// The switch before the printer name, the first argument.
inline constexpr std::string_view kPrinterSwitch = "-P";
/// The option whose pair chooses the rc file; passed over when the pairs
/// are applied.
inline constexpr std::string_view kRcFileOption = "-rcfile";
/// Position of the first option pair in the argument vector.
inline constexpr std::size_t kFirstPairPosition = 3;

/// Reads a printer's settings as the settings tool does, for a run that
/// holds the model's lock and that of the rc file's folder: opens the
/// function file, checks the way to the rc file (RcFilePlace::Check) and
/// reads it into `rc`, then reads the function file once, with its custom
/// label formats into `formats` when `all_formats` is set or the option
/// pairs `pairs` need them (NeedsCustomFormats), and settles the media
/// size. `access`, when given, gets the rc file's mode, owner and group.
/// Returns 0, or the error code after reporting it to `err`.
int ReadPrinterSettings(FileOps& ops, const ModelFiles& files,
                        RcFilePlace& rc_file, bool all_formats,
                        std::span<const std::string> pairs, RcInfo* rc,
                        CustomMediaList* formats, FileAccess* access,
                        std::ostream& err);

/// Locks, for reading or changing a printer's settings, the model's "inf"
/// folder and the folder of `rc_file` (when its walk found one), waiting
/// at most `wait`; a run that waits says so through `notice`. Returns 0, or
/// the error code after reporting it to `err`: ERR_LOCK_TIMEOUT with the
/// folder still locked past the bound, ERR_OPEN_FILE with a folder that
/// cannot be opened or locked.
int LockPrinterFiles(FolderLock& lock, const ModelFiles& files,
                     RcFilePlace& rc_file, FolderLock::Mode mode,
                     const FolderLock::WaitNotice& notice,
                     std::chrono::milliseconds wait, std::ostream& err);

}  // namespace zt

#endif  // KELPRA_COMMON_PRINTER_SETTINGS_H_
