// SPDX-License-Identifier: Apache-2.0
#include "completion/candidates.h"

#include <algorithm>
#include <optional>
#include <ostream>
#include <unordered_set>

#include "common/func_file.h"
#include "common/label_format.h"
#include "common/paper_request.h"
#include "common/printcap.h"
#include "common/printer_settings.h"
#include "common/ztfiletool.h"

namespace zt {
namespace {

// The length of the common beginning of `a` and `b`.
std::size_t CommonLength(std::string_view a, std::string_view b) {
  std::size_t n = 0;
  while (n < a.size() && n < b.size() && a[n] == b[n]) ++n;
  return n;
}

// Collects the candidates that begin with the prefix, each once, in the
// order they are added, at most kMaxCandidates of them (see there).
class Collector {
 public:
  explicit Collector(std::string_view prefix) : prefix_(prefix) {}

  void Add(std::string_view word) {
    if (!word.starts_with(prefix_)) return;
    if (words_.size() < kMaxCandidates) {
      if (!seen_.emplace(word).second) return;
      words_.emplace_back(word);
      common_ = std::min(common_, CommonLength(words_.front(), word));
      return;
    }
    // Full: only the match that shares the shortest beginning with the
    // first one counts, and only when it is shorter than the list's.
    std::size_t common = CommonLength(words_.front(), word);
    if (common < std::min(common_, spare_common_)) {
      spare_ = word;
      spare_common_ = common;
    }
  }
  std::vector<std::string> Take() {
    if (spare_common_ < common_) words_.back() = std::move(spare_);
    return std::move(words_);
  }

 private:
  std::string_view prefix_;
  std::unordered_set<std::string> seen_;
  std::vector<std::string> words_;
  // The common beginning of the words kept, and of the first with spare_.
  std::size_t common_ = std::string_view::npos;
  std::string spare_;
  std::size_t spare_common_ = std::string_view::npos;
};

// The numbers of a range setting: all of a narrow range, the bounds of a
// wide one.
void AddRangeNumbers(const ParamItem& item, Collector* out) {
  int low = item.nMin;
  int high = item.nMax;
  if (high - low < kMaxListedNumbers) {
    for (int n = low; n <= high; ++n) out->Add(std::to_string(n));
  } else {
    out->Add(std::to_string(low));
    out->Add(std::to_string(high));
  }
}

// The custom label formats that "-media" selects by name: not those named
// like a listed size, which it takes first.
void AddSelectableMedia(const ParamItem& item, const CustomMediaList& media,
                        Collector* out) {
  // Each name stands once in the list, so entry i is what `-media` would
  // look up by its name: no lookup per entry, which would make a TAB cost
  // the square of the number of formats.
  for (int i = 0, count = media.nCount(); i < count; ++i) {
    std::string_view name = media.Entry(i).szName;
    if (FindListedValue(item, name) < 0 && IsSelectableMedia(media, i))
      out->Add(name);
  }
}

bool IsGiven(std::span<const std::string> given, std::string_view option) {
  return std::find(given.begin(), given.end(), option) != given.end();
}

std::vector<std::string> SettingsOptions(std::string_view prefix,
                                         std::span<const std::string> given) {
  Collector out(prefix);
  RcInfo rc;
  for (const ParamItem& item : rc.pItems)
    if (item.pszCommand != nullptr && !IsGiven(given, item.pszCommand))
      out.Add(item.pszCommand);
  if (!IsGiven(given, kRcFileOption)) out.Add(kRcFileOption);
  return out.Take();
}

Candidates SettingsCandidates(const CandidateSources& sources,
                              const ModelFiles& files, std::size_t position,
                              std::string_view previous,
                              std::string_view prefix,
                              std::span<const std::string> given) {
  if (position == 1) {
    Collector out(prefix);
    out.Add(kPrinterSwitch);
    return {false, out.Take()};
  }
  if (position == 2) return {false, PrinterNames(sources, files, prefix)};
  if (position % 2 == 1) return {false, SettingsOptions(prefix, given)};
  if (previous == kRcFileOption) return {true, {}};
  return {false, SettingValues(sources, files, previous, prefix)};
}

Candidates PaperToolCandidates(const CandidateSources& sources,
                               const ModelFiles& files, std::size_t position,
                               std::string_view previous,
                               std::string_view prefix,
                               std::span<const std::string> given) {
  if (position % 2 == 1) {
    bool named[kPaperOptionCount] = {};
    for (const std::string& option : given)
      if (int index = FindPaperOption(option); index >= 0) named[index] = true;
    Collector out(prefix);
    for (int i = 0; i < kPaperOptionCount; ++i)
      if (!named[i]) out.Add(kPaperToolOptions[i]);
    return {false, out.Take()};
  }
  switch (FindPaperOption(previous)) {
    case kPrinterOption:
      return {false, PrinterNames(sources, files, prefix)};
    case kDeleteOption:
      return {false, LookupNames(sources, files, prefix)};
    default:
      return {};
  }
}

// Passes each line of `lines` (its newline included) to `visit`.
template <typename Visit>
void ForEachLine(std::string_view lines, Visit visit) {
  while (!lines.empty()) {
    std::size_t newline = lines.find('\n');
    std::size_t end =
        newline == std::string_view::npos ? lines.size() : newline + 1;
    visit(lines.substr(0, end));
    lines.remove_prefix(end);
  }
}

// The printer name of a section line after its "[": up to the first "]" or
// the end, blanks and tabs deleted; none when it is empty or too long.
std::optional<std::string> SectionName(std::string_view rest) {
  std::string name;
  for (char c : rest.substr(0, rest.find(']'))) {
    if (c == ' ' || c == '\t') continue;
    if (name.size() == kMaxSectionNameLength) return std::nullopt;
    name += c;
  }
  if (name.empty()) return std::nullopt;
  return name;
}

// The printer name of the rc file's section line, read as the settings tool
// reads it: the first line that is neither empty nor a comment, once its
// blanks and tabs are deleted. None when that line is no section line or
// its name is not one the tool takes. The file is read only up to there.
std::optional<std::string> RcPrinterName(FileOps& ops,
                                         const std::string& path) {
  int fd = OpenDriverFile(ops, path);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> name;
  ReadLineBlocks(ops, fd, [&](std::string_view lines) {
    bool more = true;
    ForEachLine(lines, [&](std::string_view line) {
      if (!more) return;
      line = line.substr(0, line.find_first_of(std::string_view("\n\0", 2)));
      std::size_t first = line.find_first_not_of(" \t");
      if (first == std::string_view::npos || line[first] == '#') return;
      more = false;
      if (line[first] == '[') name = SectionName(line.substr(first + 1));
    });
    return more;
  });
  ops.Close(fd);
  return name;
}

}  // namespace

Candidates FindCandidates(const CandidateSources& sources, Tool tool,
                          const ModelFiles& files, std::size_t position,
                          std::string_view previous, std::string_view prefix,
                          std::span<const std::string> given) {
  if (position == 0) return {};
  if (tool == Tool::kSettings)
    return SettingsCandidates(sources, files, position, previous, prefix,
                              given);
  return PaperToolCandidates(sources, files, position, previous, prefix,
                             given);
}

std::vector<std::string> SettingValues(const CandidateSources& sources,
                                       const ModelFiles& files,
                                       std::string_view option,
                                       std::string_view prefix) {
  RcInfo rc;
  CustomMediaList media;
  rc.szName = files.model;
  int index = FindCommandIndex(rc, option);
  std::ostream no_report(nullptr);
  if (index < 0 ||
      LoadFuncFile(sources.ops, files.func_file, &rc, &media, no_report) != 0)
    return {};
  const ParamItem& item = rc.pItems[index];
  Collector out(prefix);
  if (GetParamType(index, &rc) == PARAM_TYPE_RANGE) {
    AddRangeNumbers(item, &out);
    return out.Take();
  }
  for (int i = 0; i < item.nValueCount; ++i)
    if (item.nAllowed[i] == 1) out.Add(item.ppszValue[i]);
  if (index == kMediaSizeIndex) AddSelectableMedia(item, media, &out);
  return out.Take();
}

std::vector<std::string> LookupNames(const CandidateSources& sources,
                                     const ModelFiles& files,
                                     std::string_view prefix) {
  int fd = OpenDriverFile(sources.ops, files.func_file);
  if (fd < 0) return {};
  Collector out(prefix);
  // A read error ends the names like the end of the file.
  ReadLineBlocks(sources.ops, fd, [&](std::string_view lines) {
    ForEachLine(lines, [&](std::string_view line) {
      std::optional<CustomTapeRecord> record = LookupRecord(line);
      if (record && IsDeletableLabelName(record->name)) out.Add(record->name);
    });
    return true;
  });
  sources.ops.Close(fd);
  return out.Take();
}

std::vector<std::string> PrinterNames(const CandidateSources& sources,
                                      const ModelFiles& files,
                                      std::string_view prefix) {
  Collector out(prefix);
  ReadPrintcapQueueNames(sources.ops, sources.printcap,
                         [&](std::string_view name) { out.Add(name); });
  if (std::optional<std::string> name =
          RcPrinterName(sources.ops, files.rc_file))
    out.Add(*name);
  return out.Take();
}

}  // namespace zt
