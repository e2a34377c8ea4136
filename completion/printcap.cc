/*
 * Collects queue names from printcap text in two steps: physical lines are joined at trailing
 * backslashes, then each logical line is sorted by its first characters and, if it carries names,
 * cut at the first ":" and split at "|". One set of seen names spans the whole text, so a repeated
 * name keeps its first position.
 */
#include "completion/printcap.h"

#include <unordered_set>

#include "common/ztfiletool.h"

namespace zt {
namespace {

constexpr std::string_view kBlanks = " \t\r";
constexpr std::string_view kInclude = "include";

std::string_view Trim(std::string_view text) {
  std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// The logical lines of the text: a line that ends in a backslash goes on
// with the next one (the backslash and the newline dropped).
std::vector<std::string> JoinContinuedLines(std::string_view text) {
  std::vector<std::string> lines;
  std::string joined;
  LineReader reader(text);
  std::string_view line;
  while (reader.ReadRawLine(&line)) {
    std::string_view content = line;
    // Dropped only to find a backslash before a CRLF; a line that ends here keeps its "\r" until
    // Trim.
    if (content.ends_with('\r')) content.remove_suffix(1);
    if (content.ends_with('\\')) {
      joined.append(content.substr(0, content.size() - 1));
      continue;
    }
    joined.append(line);
    lines.push_back(std::move(joined));
    joined.clear();
  }
  if (!joined.empty()) lines.push_back(std::move(joined));
  return lines;
}

bool IsIncludeLine(std::string_view line) {
  // The size test guards the index below and leaves a bare "include" to count as a name.
  return line.starts_with(kInclude) && line.size() > kInclude.size() &&
         (line[kInclude.size()] == ' ' || line[kInclude.size()] == '\t');
}

// Adds the "|"-separated names of `names` that are new.
void AddNames(std::string_view names, std::vector<std::string>* out,
              std::unordered_set<std::string>* seen) {
  while (!names.empty()) {
    std::size_t bar = names.find('|');
    std::string_view name = Trim(names.substr(0, bar));
    if (!name.empty() && seen->emplace(name).second) out->emplace_back(name);
    // Going on would wrap npos + 1 to 0 and loop forever.
    if (bar == std::string_view::npos) break;
    names.remove_prefix(bar + 1);
  }
}

}  // namespace

std::vector<std::string> PrintcapQueueNames(std::string_view text) {
  std::vector<std::string> names;
  std::unordered_set<std::string> seen;
  for (const std::string& line : JoinContinuedLines(text)) {
    std::string_view content = line;
    content = content.substr(0, content.find('\0'));
    std::string_view trimmed = Trim(content);
    if (trimmed.empty() || trimmed[0] == '#' || trimmed[0] == ':') continue;
    // Looks at the untrimmed text, as Trim has removed the leading blank from the other view.
    bool continued = content[0] == ' ' || content[0] == '\t';
    // Tested before `continued`, so that " |alias1|alias2" adds two names instead of being skipped
    // as fields.
    if (trimmed[0] == '|') {
      trimmed.remove_prefix(1);
    } else if (continued || IsIncludeLine(trimmed)) {
      continue;  // the fields of an entry, or another file
    }
    AddNames(trimmed.substr(0, trimmed.find(':')), &names, &seen);
  }
  return names;
}

std::vector<std::string> ReadPrintcapQueueNames(FileOps& ops,
                                                const std::string& path) {
  std::string text;
  if (ReadFile(ops, path, &text) == ReadStatus::kOpenFailed) return {};
  return PrintcapQueueNames(text);
}

}  // namespace zt
