// SPDX-License-Identifier: Apache-2.0
// A stand-in for the print system's paper tool, ztpapertoolcups.
//
// It takes the two calls that the label format tool makes:
//
//   ztpapertoolcups -P <printer> -n <name> -w <mm> -h <mm> -specid <id> -show 1
//   ztpapertoolcups -P <printer> -d <name> -show 1
//
// and keeps the formats registered for each printer in a formats file, one
// line per format: identifier, width, height, printer and name, separated by
// tabs, with backslash, tab and newline in the printer and the name written
// as "\\", "\t" and "\n". Registering a name again replaces the format of
// that name; deleting a name it does not know succeeds.
#ifndef KELPRA_STANDIN_PAPER_REGISTRY_H_
#define KELPRA_STANDIN_PAPER_REGISTRY_H_

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace zt::standin {

/// The formats file's name, in the folder of the program.
inline constexpr std::string_view kFormatsFileName = "ztpapertoolcups.formats";

// Exit statuses.
inline constexpr int kExitDone = 0;
inline constexpr int kExitFileError = 1;  // formats file unreadable or damaged
inline constexpr int kExitBadCall = 2;    // arguments of no known form

/// A registered label format.
struct PaperFormat {
  std::string id;
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::string printer;
  std::string name;

  bool operator==(const PaperFormat&) const = default;
};

/// A call: add `format`, or delete the format `format.name` of
/// `format.printer`.
struct PaperCall {
  bool add = false;
  PaperFormat format;
};

/// Reads the arguments after the program name. On a malformed call returns
/// nullopt and says why in `error`.
std::optional<PaperCall> ParseCall(const std::vector<std::string>& args,
                                   std::string* error);

/// The formats file's content for `formats`.
std::string FormatFormats(const std::vector<PaperFormat>& formats);
/// Reads a formats file's content; false when a line is damaged.
bool ParseFormats(std::string_view text, std::vector<PaperFormat>* formats);

/// Applies `call` to `formats`.
void ApplyCall(const PaperCall& call, std::vector<PaperFormat>* formats);

/// The formats file beside the program at `program_path`.
std::string FormatsPathBeside(std::string_view program_path);

/// Runs one call (`args` after the program name) on the formats file at
/// `formats_path`, which is replaced whole. Quiet on success; otherwise a
/// message on `err`. Returns the exit status.
int RunPaperRegistry(const std::vector<std::string>& args,
                     const std::string& formats_path, std::ostream& err);

}  // namespace zt::standin

#endif  // KELPRA_STANDIN_PAPER_REGISTRY_H_
