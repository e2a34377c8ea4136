// SPDX-License-Identifier: Apache-2.0
// The printer models of the family and the driver file locations.
//
// Each program is installed once per model under a name that holds the
// model's three-digit token ("ztsettings_kv350e" holds "350"). The token found
// in argv[0] selects the model; the model's short name selects its folder
// below the install root and names its driver files.
#ifndef KELPRA_COMMON_MODEL_H_
#define KELPRA_COMMON_MODEL_H_

#include <string>
#include <string_view>
#include <vector>

namespace zt {

/// The tools' own names, as they name themselves in what they report.
inline constexpr const char* kSettingsToolName = "ztsettings";
inline constexpr const char* kPaperToolLprName = "ztpapertoollpr";

struct Model {
  const char* token;         // "350"
  const char* short_name;    // "kv350e"
  const char* display_name;  // "KV350E", or "" for the older models
};

/// The order in which each program looks for the tokens in its name.
enum class TokenOrder {
  kSettingsTool,  // 130 150 260 170 340 350 370
  kPaperTool,     // 130 150 170 260 340 350 370
};

/// The model whose token occurs first in `order` anywhere in `program_name`
/// (directory part included), or nullptr when none occurs.
const Model* FindModel(std::string_view program_name, TokenOrder order);

/// The model whose short name is `short_name` exactly, or nullptr.
const Model* FindModelByShortName(std::string_view short_name);

/// The display name for a model short name: the first of "kv340", "kv350e",
/// "kv370ecu" that occurs in it gives "KV340", "KV350E" or "KV370ECU";
/// otherwise "".
std::string DisplayName(std::string_view short_name);

/// The message for a program name without a model token.
std::string InvalidProgramNameMessage(std::string_view program_name);

/// The names of one model's files, built once where a run starts and passed
/// down, so that no unit below composes a path of its own. The driver files
/// lie in `inf_folder`, whose lock serialises the runs of both tools on the
/// model, beside the label format tool's record of a change of the label
/// format files that it has begun and not finished.
struct ModelFiles {
  std::string model;           // the model short name, "kv350e"
  std::string inf_folder;      // <root>kv350e/inf
  std::string func_file;       // <inf_folder>/ztkv350efunc
  std::string rc_file;         // <inf_folder>/ztkv350erc, the default one
  std::string paper_inf;       // <inf_folder>/paperinfkv350e
  std::string imaging_area;    // <inf_folder>/ImagingArea
  std::string pending_change;  // <inf_folder>/ztpapertoollpr.pending
  std::string paper_tool;      // <root>kv350e/lpd/ztpapertoolcups
};

/// The files of the model `model` (a short name) below the install root
/// `root`, which ends in "/".
ModelFiles FilesOf(std::string_view root, std::string_view model);

/// The temporary files that runs on the model write in its inf folder: one
/// per driver file there, and one for the label format tool's record of a
/// change in progress.
std::vector<std::string> ModelTempPaths(const ModelFiles& files);

}  // namespace zt

#endif  // KELPRA_COMMON_MODEL_H_
