#include "settings/func_file.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string_view>

#include "common/model.h"
#include "settings/report.h"

namespace zt {
namespace {

// Marks as allowed each value of the list `{a,b,...}` that the row lists.
// A text after the last "," that no "}" closes is no value.
void MarkAllowedValues(int index, std::string_view value, RcInfo* rc) {
  ParamItem& item = rc->pItems[index];
  std::size_t cursor = 1;  // after the "{"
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
      if (token == item.ppszValue[i]) {
        item.nAllowed[i] = 1;
        break;
      }
    }
    if (last) return;
    cursor = end + 1;
  }
}

// A key line inside the section.
void ReadKeyLine(const std::string& line, RcInfo* rc) {
  std::string value;
  int index = SplitParamLine(*rc, line, &value);
  switch (GetParamType(index, rc)) {
    case PARAM_TYPE_SELECT:
      if (!value.empty() && value[0] == '{')
        MarkAllowedValues(index, value, rc);
      break;
    case PARAM_TYPE_RANGE:
      EntrySelectRange(index, value, rc);
      break;
    default:
      break;
  }
}

// Whether a line can change the settings: after its blanks it is not empty
// and no comment, and it is a section line or lies inside the section.
// Most lines of a large function file are records outside the section, and
// this is all that is looked at for them.
bool MayMatter(std::string_view line, bool in_section) {
  std::size_t first = line.find_first_not_of(" \t");
  if (first == std::string_view::npos) return false;
  char c = line[first];
  return c != '\0' && c != '#' && (c == '[' || in_section);
}

// Drops a last line that a read error cut short.
void DropUnterminatedLine(std::string* content) {
  std::size_t newline = content->rfind('\n');
  content->resize(newline == std::string::npos ? 0 : newline + 1);
}

// Puts each line of the open file `fd` (without its newline) through
// `action`, reading it in blocks, so that a large file is never held whole.
// Returns the number of bytes of the lines handled: a read error (or growth
// past kMaxDriverFileSize) ends the reading like the end of the file, less
// the line that it cut short.
template <typename Action>
std::size_t StreamLines(FileOps& ops, int fd, Action action) {
  std::size_t length = 0;
  ReadLineBlocks(ops, fd, [&](std::string_view lines) {
    length += lines.size();
    LineReader reader(lines);
    std::string_view line;
    while (reader.ReadRawLine(&line)) action(line);
    return true;
  });
  return length;
}

// The open function file, kept for the custom list; closed with the list.
struct OpenFuncFile {
  OpenFuncFile(FileOps& file_ops, int file) : ops(file_ops), fd(file) {}
  OpenFuncFile(const OpenFuncFile&) = delete;
  OpenFuncFile& operator=(const OpenFuncFile&) = delete;
  // A descriptor opened for reading has nothing to lose on close.
  ~OpenFuncFile() { ops.Close(fd); }
  FileOps& ops;
  int fd;
};

// The first `length` bytes of the open function file, read again from its
// start when the custom list is first looked at (the model's lock keeps the
// file as it was). A failing read ends the text like the end of the file,
// less the line that it cut short, as in the first reading.
std::string ReadRecords(const OpenFuncFile& file, std::size_t length) {
  std::string text;
  if (file.ops.Seek(file.fd, 0) != 0) return text;
  text.reserve(length);
  ReadToEnd(file.ops, file.fd, &text);
  if (text.size() < length)
    DropUnterminatedLine(&text);
  else
    text.resize(length);
  return text;
}

}  // namespace

void EntrySelectRange(int index, const std::string& value, RcInfo* rc) {
  DebugTrace("EntrySelectRange: index(%d) param(%s)\n", index, value.c_str());
  if (value.empty() || value[0] != '{') return;
  std::size_t tilde = value.find('~', 1);
  std::size_t quote = tilde == std::string::npos ? std::string::npos
                                                 : value.find('"', tilde + 1);
  if (tilde == std::string::npos || value.size() < 2 || value[1] != '"' ||
      quote == std::string::npos) {
    DebugTrace("EntrySelectRange error: ([0]=%c) (~=%d) (\"=%d)\n",
               value.size() < 2 ? '\0' : value[1],
               tilde == std::string::npos ? 0 : static_cast<int>(tilde),
               quote == std::string::npos ? 0 : static_cast<int>(quote));
    return;
  }
  std::string lower = value.substr(2, tilde - 2);
  std::string upper = value.substr(tilde + 1, quote - tilde - 1);
  std::int32_t first = ToNumber(lower);
  std::int32_t second = ToNumber(upper);
  DebugTrace("EntrySelectRange: Min(%s) Max(%s)\n", lower.c_str(),
             upper.c_str());
  ParamItem& item = rc->pItems[index];
  // Each bound keeps its low 16 bits.
  item.nMax = static_cast<std::int16_t>(
      static_cast<std::uint16_t>(std::max(first, second)));
  item.nMin = static_cast<std::int16_t>(
      static_cast<std::uint16_t>(std::min(first, second)));
}

int LoadFuncFile(FileOps& ops, const std::string& root, RcInfo* rc,
                 CustomMediaList* media, std::ostream& err) {
  std::string path = FuncFilePath(root, rc->szName);
  int fd = OpenDriverFile(ops, path);
  if (fd < 0) return ReportError(err, ERR_OPEN_FILE, path);
  DebugTrace("LoadFuncFile: file(%s)\n", path.c_str());

  bool in_section = false;
  std::string line;
  std::size_t length = StreamLines(ops, fd, [&](std::string_view raw) {
    if (!MayMatter(raw, in_section)) return;
    // The line's text ends at its first NUL byte.
    line.assign(raw.substr(0, raw.find('\0')));
    RemoveBlanks(line);
    DebugTrace("get line (%s)\n", line.c_str());
    if (line[0] == '[' || !in_section) {
      in_section = line == kSelectionSection;
      if (in_section) DebugTrace("Section OK :%s\n", line.c_str());
      return;
    }
    ReadKeyLine(line, rc);
  });
  // The custom label format records are collected when the list is used:
  // most runs never look at it, and keeping a large file's text costs more
  // than reading it again.
  auto file = std::make_shared<OpenFuncFile>(ops, fd);
  AddCustomMediaSource(media,
                       [file, length] { return ReadRecords(*file, length); });
  return 0;
}

}  // namespace zt
