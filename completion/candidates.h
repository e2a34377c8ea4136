// SPDX-License-Identifier: Apache-2.0
// What the tools accept at a place of their command lines: the candidates
// that completion offers, found by the tools' own code.
//
//   ztsettings_<model> -P <printer> [<option> <value>]...
//   ztpapertoollpr_<model> [<option> <value>]...
//
// Options come from the tools' option tables; a setting's values are those
// that the function file allows, read as the settings tool reads it; the
// names of custom label formats are those that "-media" selects and those
// that the label format tool's lookup finds for "-d"; printer names are the
// queues of the printcap file and the printer name of the rc file's section
// line. Candidates come in the tools' order, each once, and only those that
// begin with the text typed so far; no more than kMaxCandidates of them.
#ifndef KELPRA_COMPLETION_CANDIDATES_H_
#define KELPRA_COMPLETION_CANDIDATES_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/model.h"
#include "filesafety/file_ops.h"

namespace zt {

/// Which tool's command line is completed.
enum class Tool { kSettings, kPaperTool };

/// Where the candidates are read: the install root, below which the model's
/// files lie, and the printcap file.
struct CandidateSources {
  FileOps& ops;
  std::string root;
  std::string printcap;
};

struct Candidates {
  /// File names are to be completed (the rc file of "-rcfile"), by the
  /// shell's own file name completion.
  bool files = false;
  std::vector<std::string> words;
};

/// The candidates for the argument at `position` (1 for the first) of
/// `tool` serving the model of `files`, after the argument `previous`, that
/// begin with `prefix`.
Candidates FindCandidates(const CandidateSources& sources, Tool tool,
                          const ModelFiles& files, std::size_t position,
                          std::string_view previous, std::string_view prefix);

/// The values that "ztsettings -P <printer> <option> <value>" accepts for
/// a list setting, and for a range setting all its numbers when there are
/// at most kMaxListedNumbers, else its two bounds; for "-media" the allowed
/// sizes followed by the custom label formats that it selects by name.
std::vector<std::string> SettingValues(const CandidateSources& sources,
                                       const ModelFiles& files,
                                       std::string_view option,
                                       std::string_view prefix);

/// The names that "ztpapertoollpr -d <name>" takes and its lookup finds in
/// the function file.
std::vector<std::string> LookupNames(const CandidateSources& sources,
                                     const ModelFiles& files,
                                     std::string_view prefix);

/// The queues of the printcap file, then the printer name that the
/// settings tool reads from the model's rc file (its section line, when it
/// comes before any key line).
std::vector<std::string> PrinterNames(const CandidateSources& sources,
                                      const ModelFiles& files,
                                      std::string_view prefix);

/// Ranges of at most this many numbers are offered whole.
inline constexpr int kMaxListedNumbers = 16;

/// Most candidates offered at one place. A longer list is more than anyone
/// reads at a TAB, and the cap keeps one TAB's memory small however many
/// names the files hold. Where more match, the first ones are offered, the
/// last of them replaced, when needed, by a match that keeps their common
/// beginning that of all matches: readline inserts no more than it would
/// with the whole list.
inline constexpr std::size_t kMaxCandidates = 1000;

}  // namespace zt

#endif  // KELPRA_COMPLETION_CANDIDATES_H_
