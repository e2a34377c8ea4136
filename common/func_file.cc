// SPDX-License-Identifier: Apache-2.0
#include "common/func_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "common/report.h"

namespace zt {
namespace {

// A line is judged without its blanks and tabs. They are skipped where the
// line stands, never deleted in a copy: a line may be as long as the file.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Whether `raw` without its blanks and tabs is `text`.
bool SameWithoutBlanks(std::string_view raw, std::string_view text) {
  std::size_t matched = 0;
  for (char c : raw) {
    if (IsBlank(c)) continue;
    if (matched == text.size() || c != text[matched]) return false;
    ++matched;
  }
  return matched == text.size();
}

// Where the first character that is no blank or tab stands, or npos.
std::size_t FirstNonBlank(std::string_view raw, std::size_t from = 0) {
  return raw.find_first_not_of(" \t", from);
}

// A text for a trace line: `raw` without its blanks and tabs, cut to the
// 1023 characters of a line buffer (a long line is not copied whole for a
// trace line).
std::string TraceText(std::string_view raw) {
  constexpr std::size_t kTraceLength = 1023;
  std::string text;
  for (std::size_t i = 0; i < raw.size() && text.size() < kTraceLength; ++i) {
    if (!IsBlank(raw[i])) text.push_back(raw[i]);
  }
  return text;
}

// Marks as allowed each value of the list `{a,b,...}` that the row lists;
// `value` starts, after any blanks, with the "{". A text after the last ","
// that no "}" closes is no value.
void MarkAllowedValues(int index, std::string_view value, RcInfo* rc) {
  ParamItem& item = rc->pItems[index];
  std::size_t cursor = value.find('{') + 1;
  for (;;) {
    bool last = false;
    std::size_t end = value.find(',', cursor);
    if (end == std::string_view::npos) {
      end = value.find('}', cursor);
      if (end == std::string_view::npos) return;
      last = true;
    }
    std::string_view token = value.substr(cursor, end - cursor);
    for (int i = 0; i < item.nValueCount; ++i) {
      if (SameWithoutBlanks(token, item.ppszValue[i])) {
        item.nAllowed[i] = 1;
        break;
      }
    }
    if (last) return;
    cursor = end + 1;
  }
}

// The row whose key is `key` without its blanks and tabs, or -1.
int KeyRow(const RcInfo& rc, std::string_view key) {
  for (int i = 0; i < rc.nItemCount && i < kParamItemCount; ++i) {
    if (SameWithoutBlanks(key, rc.pItems[i].pszName)) return i;
  }
  return -1;
}

// A key line inside the section: "key=value".
void ReadKeyLine(std::string_view line, RcInfo* rc) {
  std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return;
  int index = KeyRow(*rc, line.substr(0, equals));
  std::string_view value = line.substr(equals + 1);
  switch (GetParamType(index, rc)) {
    case PARAM_TYPE_SELECT: {
      std::size_t first = FirstNonBlank(value);
      if (first != std::string_view::npos && value[first] == '{')
        MarkAllowedValues(index, value, rc);
      break;
    }
    case PARAM_TYPE_RANGE:
      EntrySelectRange(index, value, rc);
      break;
    default:
      break;
  }
}

// Reads the lines of a function file, block by block, into the settings
// record. Most lines of a large function file are records outside the
// section, and their first character is all that is looked at.
class SettingsReader {
 public:
  explicit SettingsReader(RcInfo* rc) : rc_(rc) {}

  void ReadLines(std::string_view lines) {
    std::size_t start = 0;
    while (start < lines.size()) {
      if (!in_section_) {
        start = NextSectionLine(lines, start);
        if (start == std::string_view::npos) return;
      }
      std::size_t newline = lines.find('\n', start);
      std::size_t end =
          newline == std::string_view::npos ? lines.size() : newline;
      ReadLine(lines.substr(start, end - start));
      start = end + 1;
    }
  }

 private:
  // Where the next line from `start` (a line's start) on begins whose first
  // character after its blanks is "[", or npos: outside the section no
  // other line matters, and one search for "[" passes over all of them.
  static std::size_t NextSectionLine(std::string_view lines, std::size_t start) {
    for (std::size_t at = start;; ++at) {
      at = lines.find('[', at);
      if (at == std::string_view::npos) return at;
      std::size_t line = at;
      while (line > start && IsBlank(lines[line - 1])) --line;
      if (line == start || lines[line - 1] == '\n') return line;
    }
  }

  void ReadLine(std::string_view raw) {
    std::size_t first = FirstNonBlank(raw);
    if (first == std::string_view::npos) return;
    char c = raw[first];
    if (c == '\0' || c == '#' || (c != '[' && !in_section_)) return;
    // The line's text ends at its first NUL byte (after `first`).
    std::string_view line = raw.substr(0, raw.find('\0'));
    if (kTraceWrites) DebugTrace("get line (%s)\n", TraceText(line).c_str());
    if (c == '[' || !in_section_) {
      in_section_ = SameWithoutBlanks(line, kSelectionSection);
      if (kTraceWrites && in_section_)
        DebugTrace("Section OK :%s\n", std::string(kSelectionSection).c_str());
      return;
    }
    ReadKeyLine(line, rc_);
  }

  RcInfo* rc_;
  bool in_section_ = false;
};

// Drops a last line that a read error cut short: the length of what stays.
std::size_t WithoutUnterminatedLine(const char* text, std::size_t length) {
  std::string_view read(text, length);
  std::size_t newline = read.rfind('\n');
  return newline == std::string_view::npos ? 0 : newline + 1;
}

// Reads what is left of the open file `fd`, of `size` bytes when it was
// opened, into memory of its own; `*length` gets the bytes that count. A
// read error, or growth past kMaxDriverFileSize, ends the text like the end
// of the file, less the line that it cut short.
LargeMemory ReadWhole(FileOps& ops, int fd, std::size_t size,
                      std::size_t* length) {
  constexpr auto kLimit = static_cast<std::size_t>(kMaxDriverFileSize);
  // One byte more than the file holds, so that its end is a read of 0.
  LargeMemory text(size + 1, /*zeroed=*/false);
  std::size_t filled = 0;
  for (;;) {
    if (filled == text.size()) {
      if (filled > kLimit) break;
      text.Grow(std::min(2 * filled, kLimit + 1));
    }
    ssize_t got = ReadSome(ops, fd, text.data() + filled, text.size() - filled);
    if (got == 0) {
      *length = filled;
      return text;
    }
    if (got < 0) break;
    filled += static_cast<std::size_t>(got);
  }
  *length = WithoutUnterminatedLine(text.data(), std::min(filled, kLimit));
  return text;
}

}  // namespace

void EntrySelectRange(int index, std::string_view value, RcInfo* rc) {
  if (kTraceWrites)
    DebugTrace("EntrySelectRange: index(%d) param(%s)\n", index,
               TraceText(value).c_str());
  std::size_t first = FirstNonBlank(value);
  if (first == std::string_view::npos || value[first] != '{') return;
  std::size_t second = FirstNonBlank(value, first + 1);
  std::size_t tilde = value.find('~', first + 1);
  std::size_t quote = tilde == std::string_view::npos
                          ? std::string_view::npos
                          : value.find('"', tilde + 1);
  if (tilde == std::string_view::npos || second == std::string_view::npos ||
      value[second] != '"' || quote == std::string_view::npos) {
    if (kTraceWrites)
      DebugTrace("EntrySelectRange error: ([0]=%c) (~=%d) (\"=%d)\n",
                 second == std::string_view::npos ? '\0' : value[second],
                 tilde == std::string_view::npos ? 0 : static_cast<int>(tilde),
                 quote == std::string_view::npos ? 0 : static_cast<int>(quote));
    return;
  }
  std::string_view lower = value.substr(second + 1, tilde - second - 1);
  std::string_view upper = value.substr(tilde + 1, quote - tilde - 1);
  std::int32_t one = ToNumber(lower, /*without_blanks=*/true);
  std::int32_t other = ToNumber(upper, /*without_blanks=*/true);
  if (kTraceWrites)
    DebugTrace("EntrySelectRange: Min(%s) Max(%s)\n", TraceText(lower).c_str(),
               TraceText(upper).c_str());
  ParamItem& item = rc->pItems[index];
  // Each bound keeps its low 16 bits.
  item.nMax =
      static_cast<std::int16_t>(static_cast<std::uint16_t>(std::max(one, other)));
  item.nMin =
      static_cast<std::int16_t>(static_cast<std::uint16_t>(std::min(one, other)));
}

int FuncFile::Open(const std::string& path, std::ostream& err) {
  fd_ = OpenDriverFile(ops_, path, &size_);
  if (fd_ < 0) return ReportError(err, ERR_OPEN_FILE, path);
  if (kTraceWrites) DebugTrace("LoadFuncFile: file(%s)\n", path.c_str());
  return 0;
}

void FuncFile::Read(RcInfo* rc, CustomMediaList* media) {
  SettingsReader reader(rc);
  if (media == nullptr) {
    // A read error ends the reading like the end of the file.
    ReadLineBlocks(ops_, fd_, [&](std::string_view lines) {
      reader.ReadLines(lines);
      return true;
    });
  } else {
    std::size_t length = 0;
    LargeMemory text =
        ReadWhole(ops_, fd_, static_cast<std::size_t>(size_), &length);
    reader.ReadLines(std::string_view(text.data(), length));
    AddCustomMediaRecords(media, std::move(text), length);
  }
  Close();
}

void FuncFile::Close() {
  // A descriptor opened for reading has nothing to lose on close.
  if (fd_ >= 0) ops_.Close(fd_);
  fd_ = -1;
}

int LoadFuncFile(FileOps& ops, const std::string& path, RcInfo* rc,
                 CustomMediaList* media, std::ostream& err) {
  FuncFile file(ops);
  if (int result = file.Open(path, err); result != 0) return result;
  file.Read(rc, media);
  return 0;
}

}  // namespace zt
