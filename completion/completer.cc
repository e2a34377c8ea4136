// SPDX-License-Identifier: Apache-2.0
#include "completion/completer.h"

#include <optional>

#include "completion/shell_words.h"

namespace zt {
namespace {

// Resolves the tool name first, since a bad one ends the run with nothing printed. The line is
// then read into words, the model looked up by the first word, and each candidate found is quoted
// for the spot where it goes. A line that cannot be read or a model that is not found still ends
// in the "words" record and status 0.
constexpr int kUsageStatus = 2;

std::optional<Tool> ToolNamed(std::string_view name) {
  if (name == "settings") return Tool::kSettings;
  if (name == "papertool") return Tool::kPaperTool;
  return std::nullopt;
}

TokenOrder OrderOf(Tool tool) {
  return tool == Tool::kSettings ? TokenOrder::kSettingsTool
                                 : TokenOrder::kPaperTool;
}

// The candidates at the end of `line`; none where the command's name or
// the word before holds an expansion, or the model is unknown.
Candidates CandidatesAt(const CompletionLine& line, Tool tool,
                        const CandidateSources& sources) {
  const auto& words = line.words;
  if (words.empty() || !words[0] || !words.back()) return {};
  const Model* model = FindModel(*words[0], OrderOf(tool));
  if (model == nullptr) return {};
  // The word being completed is not in `words`, so the size is its index: 2 for "cmd -d ".
  return FindCandidates(sources, tool, FilesOf(sources.root, model->short_name),
                        words.size(), *words.back(), line.current);
}

void Record(std::ostream& out, std::string_view text) {
  out << text << kRecordEnd;
}

}  // namespace

int RunCompleter(const std::vector<std::string>& args,
                 const CandidateSources& sources, std::ostream& out) {
  std::optional<Tool> tool =
      args.size() == 4 ? ToolNamed(args[1]) : std::nullopt;
  if (!tool) return kUsageStatus;
  std::optional<CompletionLine> line = ReadCompletionLine(args[3], args[2]);
  Candidates candidates;
  if (line) candidates = CandidatesAt(*line, *tool, sources);
  if (candidates.files) {
    Record(out, kFilesRecord);
  } else {
    // There are words here only if the line was read, so `*line` holds a value.
    for (const std::string& candidate : candidates.words)
      if (std::optional<std::string> text = Replacement(*line, candidate))
        Record(out, *text);
    Record(out, kWordsRecord);
  }
  out.flush();
  return 0;
}

}  // namespace zt
