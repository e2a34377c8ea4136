// SPDX-License-Identifier: Apache-2.0
// The settings tool's driver: checks the program name and the command line,
// reads the function file and the rc file, then prints the usage text or
// applies the option pairs and writes the rc file back.
#ifndef KELPRA_SETTINGS_SETTINGS_TOOL_H_
#define KELPRA_SETTINGS_SETTINGS_TOOL_H_

#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/custom_media.h"
#include "common/file_ops.h"
#include "common/model.h"
#include "common/ztfiletool.h"

namespace zt {

/// The switch before the printer name, the first argument.
inline constexpr std::string_view kPrinterSwitch = "-P";

/// Runs the tool once with the argument vector `args` (program name first)
/// on the driver files below `root` (ending in "/"). Usage texts go to
/// `out`, the one report of a failure to `err`. Returns the exit status: 0,
/// or the error code that ended the run.
int RunSettingsTool(const std::vector<std::string>& args,
                    const std::string& root, FileOps& ops, std::ostream& out,
                    std::ostream& err);

/// Reads a printer's settings as the settings tool does, for a run that
/// holds the model's lock: opens the function file, checks the path of the
/// rc file at `rc_path` (CheckRcFilePath) and reads it into `rc`, then reads
/// the function file once, with its custom label formats into `formats`
/// when `all_formats` is set or the option pairs `pairs` need them
/// (NeedsCustomFormats), and settles the media size. `access`, when given,
/// gets the rc file's mode, owner and group. Returns 0, or the error code
/// after reporting it to `err`.
int ReadPrinterSettings(FileOps& ops, const ModelFiles& files,
                        const std::string& rc_path, bool all_formats,
                        std::span<const std::string> pairs, RcInfo* rc,
                        CustomMediaList* formats, FileAccess* access,
                        std::ostream& err);

}  // namespace zt

#endif  // KELPRA_SETTINGS_SETTINGS_TOOL_H_
