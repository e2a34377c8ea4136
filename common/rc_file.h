// SPDX-License-Identifier: Apache-2.0
// Reading and saving of the rc file, which holds a printer's current
// settings: a section line with the printer's name and one key line per
// setting.
#ifndef KELPRA_COMMON_RC_FILE_H_
#define KELPRA_COMMON_RC_FILE_H_

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "common/ztfiletool.h"
#include "filesafety/file_ops.h"

namespace zt {

/// Suffix of the backup that keeps the old rc file while it is replaced.
inline constexpr std::string_view kBackupSuffix = ".old";

/// The printer name of a section line "[name]" whose blanks were removed:
/// the text up to the first "]" or the end of the line; nullopt when it is
/// empty or longer than kMaxSectionNameLength.
std::optional<std::string> SectionLineName(std::string_view line);

/// Whether a run may use the rc file at `path`, which a user may have named:
/// no symbolic link on its way could have been put there by someone other
/// than root and `user` (CheckTrustedPath), and its folder is the one that
/// `ops` has bound, locked, for it. Returns 0, or ERR_OPEN_FILE after
/// reporting `path` to `err`, as for a file that cannot be opened.
int CheckRcFilePath(FileOps& ops, const std::string& path, uid_t user,
                    std::ostream& err);

/// Reads the rc file at `path` into `rc`: the section name into `szName`,
/// values without bounds or allowed tests, the MediaSize value as it stands
/// (ReadMediaSize). `access`, when given, gets the file's mode, owner and
/// group. Returns 0; ERR_OPEN_FILE when the file cannot be opened or read;
/// ERR_INVALID_PRINTER when a key line comes before the section line, or a
/// section line is repeated, empty or too long. Errors are reported to
/// `err`.
int LoadRcFile(FileOps& ops, const std::string& path, RcInfo* rc,
               std::ostream& err, FileAccess* access = nullptr);

/// The rc file's content as SaveRcFile writes it: the section line and one
/// line per setting but Language, in table order.
std::string FormatRcFile(const RcInfo& rc);

/// Replaces the rc file at `path` with the settings of `rc`, giving the new
/// file the mode, owner and group of `access` (0666 and the run's own by
/// default). A reader of the rc file finds the whole old or the whole new
/// file at any moment; the old one is kept under `path` + ".old" until the
/// new one is in place. Returns 0, or 1 after reporting ERR_OPEN_FILE (with
/// the backup path when the backup cannot be made, otherwise with `path`);
/// on failure the rc file holds its old content and no backup or temporary
/// file is left.
int SaveRcFile(FileOps& ops, const std::string& path, const RcInfo& rc,
               std::ostream& err, const FileAccess& access = {});

}  // namespace zt

#endif  // KELPRA_COMMON_RC_FILE_H_
