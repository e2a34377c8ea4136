// SPDX-License-Identifier: Apache-2.0
#include "common/label_format.h"

#include <cerrno>
#include <cstdio>

#include "filesafety/rewrite.h"

namespace zt {
namespace {

// The driver's units: its millimetres to the inch, and the dots and the
// points to the inch.
constexpr double kMmPerInch = 25.43859649;
constexpr double kDotsPerInch = 300.0;
constexpr double kPointsPerInch = 72.0;

// A label's margins: the millimetres of its width and of its height that
// hold no dot (at its two sides, at its two ends), and the edges of its
// printable area in points, the left one from the label's left edge, the
// bottom one from its bottom, the top one below its top.
struct Margins {
  std::int64_t sides_mm;
  std::int64_t ends_mm;
  double left;
  double bottom;
  double top;
};
constexpr Margins kMargins = {3, 6, 4.32, 8.4, 8.4};

// The label width whose margins are its own: a fixed number of dots across,
// and another left edge.
constexpr std::int64_t kWideMarginWidth = 54;
constexpr std::int64_t kWideMarginWidthInDots = 590;
constexpr double kWideMarginLeftEdge = 5.76;

// The conversion of the driver: the whole number of mm, divided by the mm to
// the inch, times the dots to the inch, truncated toward zero.
std::int64_t MmToDots(std::int64_t mm) {
  return static_cast<std::int64_t>(static_cast<double>(mm) / kMmPerInch *
                                   kDotsPerInch);
}

double MmToPoints(std::int64_t mm) {
  return static_cast<double>(mm) / kMmPerInch * kPointsPerInch;
}

// snprintf into a string of any length.
template <typename... Args>
std::string Format(const char* format, Args... args) {
  int length = std::snprintf(nullptr, 0, format, args...);
  std::string text(static_cast<std::size_t>(length), '\0');
  std::snprintf(text.data(), text.size() + 1, format, args...);
  return text;
}

}  // namespace

std::int64_t WidthInDots(std::int64_t width_mm) {
  if (width_mm == kWideMarginWidth) return kWideMarginWidthInDots;
  return MmToDots(width_mm - kMargins.sides_mm);
}

std::int64_t HeightInDots(std::int64_t height_mm) {
  return MmToDots(height_mm - kMargins.ends_mm);
}

ImagingArea ImagingAreaOf(std::int64_t width_mm, std::int64_t height_mm) {
  double left =
      width_mm == kWideMarginWidth ? kWideMarginLeftEdge : kMargins.left;
  return ImagingArea{left, kMargins.bottom, MmToPoints(width_mm) - left,
                     MmToPoints(height_mm) - kMargins.top};
}

bool IsRecordableLabelSize(std::int64_t width_mm, std::int64_t height_mm) {
  return width_mm >= 1 && width_mm <= kMaxLabelWidth && height_mm >= 1 &&
         height_mm <= kMaxLabelSize && HeightInDots(height_mm) <= INT32_MAX;
}

// Length 5, 62 by 29 mm, second 18 and microsecond 70000 give "ZtL" 05 3E 01D 2 1170, 15
// characters in all. Name length and width are not masked: a value above 255 takes a third digit
// and shifts every later field, so callers must keep to the limits.
std::string BuildLabelFormatId(std::size_t name_length, long width_mm,
                               long height_mm, std::int64_t seconds,
                               std::int64_t microseconds) {
  char buffer[100];
  std::snprintf(buffer, sizeof buffer, "%s%02X%02X%03X%01X%04X", "ZtL",
                static_cast<unsigned>(name_length),
                static_cast<unsigned>(width_mm),
                static_cast<unsigned>(height_mm & 0xFFF),
                static_cast<unsigned>(seconds & 0xF),
                static_cast<unsigned>(microseconds & 0xFFFF));
  return buffer;
}

std::string FuncFileRecord(const std::string& id, const std::string& name) {
  return id + "/" + name + "\n";
}

std::string PaperInfRecord(const std::string& id, const std::string& name,
                           std::int64_t width_mm, std::int64_t height_mm) {
  return id + "/" + name +
         Format(":\t%d\t%d\n", static_cast<int>(WidthInDots(width_mm)),
                static_cast<int>(HeightInDots(height_mm)));
}

std::string ImagingAreaRecord(const std::string& id, std::int64_t width_mm,
                              std::int64_t height_mm) {
  ImagingArea area = ImagingAreaOf(width_mm, height_mm);
  return Format("%s:\t%.2f\t%.2f\t%.2f\t%.2f\n", id.c_str(), area.left,
                area.bottom, area.right, area.top);
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Accepts both letter cases but no sign, blank or "0x". "3E" gives 3 * 16 + 14 = 62.
std::optional<int> ReadHexField(std::string_view record, std::size_t pos,
                                std::size_t digits) {
  if (record.size() < pos + digits) return std::nullopt;
  int value = 0;
  for (std::size_t i = pos; i < pos + digits; ++i) {
    int digit = HexDigitValue(record[i]);
    if (digit < 0) return std::nullopt;
    value = value * 16 + digit;
  }
  return value;
}

// The views in the result point into `line`, whose characters must outlive it. Unreadable sizes
// leave only their own fields empty; they do not reject the record.
std::optional<LabelRecord> ParseLabelRecord(std::string_view line) {
  std::size_t start = line.find(kLabelFormatIdPrefix);
  if (start == std::string_view::npos) return std::nullopt;
  std::string_view text = line.substr(start);
  std::optional<int> length = ReadHexField(text, kNameLengthPos, 2);
  if (!length) return std::nullopt;
  std::string_view name;
  // substr throws when its start lies past the end, so a short line keeps an empty name.
  if (text.size() > kRecordNamePos)
    name = text.substr(kRecordNamePos, static_cast<std::size_t>(*length));
  return LabelRecord{text,
                     text.substr(0, kLabelFormatIdLength),
                     *length,
                     name,
                     ReadHexField(text, kWidthPos, kWidthDigits),
                     ReadHexField(text, kHeightPos, kHeightDigits),
                     text.size() > kRecordSeparatorPos &&
                         text[kRecordSeparatorPos] == '/'};
}

std::optional<CustomTapeRecord> FindCustomTapeRecord(std::string_view text) {
  std::optional<LabelRecord> record = ParseLabelRecord(text);
  // The limit applies to the characters present, not to the declared length, which may be larger.
  if (!record || !record->separated ||
      record->name.size() > kMaxLabelNameLength)
    return std::nullopt;
  return CustomTapeRecord{record->name, record->id};
}

int ParseCustomTapeId(std::string_view text, std::string* name,
                      std::string* id) {
  if (text.empty()) return -1;
  std::optional<CustomTapeRecord> record = FindCustomTapeRecord(text);
  if (!record) return 0;
  name->assign(record->name);
  id->assign(record->id);
  return 1;
}

std::optional<int> IdWidth(std::string_view id) {
  return ReadHexField(id, kWidthPos, kWidthDigits);
}

std::optional<int> IdHeight(std::string_view id) {
  return ReadHexField(id, kHeightPos, kHeightDigits);
}

namespace {

// Whether `line` holds a record of `name`; if so stores its identifier.
bool MatchRecord(std::string_view line, std::string_view name,
                 std::string* id) {
  std::optional<CustomTapeRecord> record = LookupRecord(line);
  if (!record || record->name != name) return false;
  id->assign(record->id);
  return true;
}

}  // namespace

std::optional<CustomTapeRecord> LookupRecord(std::string_view line) {
  std::size_t start =
      line.substr(0, line.find('\0')).find(kLabelFormatIdPrefix);
  if (start == std::string_view::npos) return std::nullopt;
  std::optional<LabelRecord> record = ParseLabelRecord(line.substr(start));
  if (!record || record->text.size() <= kRecordNamePos) return std::nullopt;
  // The drop sees a line only up to its first NUL byte: an identifier that
  // holds one could never be dropped, so it makes no record.
  if (record->id.find('\0') != std::string_view::npos) return std::nullopt;
  return CustomTapeRecord{record->name, record->id};
}

// Only the lines where the name occurs can hold a record of it.
bool FindNamedRecord(std::string_view lines, std::string_view name,
                     std::string* id, std::string_view beside) {
  std::size_t pos = 0;
  // (An empty name is found at every line start, and at the end: no line.)
  for (std::size_t at; (at = FindText(lines, name, pos)) < lines.size();) {
    LineSpan span = LineAround(lines, at);
    std::string_view line = lines.substr(span.start, span.end - span.start);
    pos = span.end;
    if (!beside.empty() &&
        FindText(line.substr(0, line.find('\0')), beside, 0) !=
            std::string_view::npos)
      continue;
    if (MatchRecord(line, name, id)) return true;
  }
  return false;
}

namespace {

// FindLabelFormatId, passing over the lines that hold `beside` (when not
// empty); a file that cannot be opened gives 0 with `missing_is_none`, and
// -1 otherwise.
int FindRecordOf(FileOps& ops, const std::string& path, std::string_view name,
                 std::string_view beside, bool missing_is_none,
                 std::string* id) {
  int fd = OpenDriverFile(ops, path);
  // A file too large to read might hold the record: that is no "not found".
  if (fd < 0) return missing_is_none && errno != EFBIG ? 0 : -1;
  bool found = false;
  int result = ReadLineBlocks(ops, fd, [&](std::string_view lines) {
    found = FindNamedRecord(lines, name, id, beside);
    return !found;
  });
  int saved = errno;
  ops.Close(fd);
  errno = saved;
  if (result != 0) return -1;
  return found ? 1 : 0;
}

}  // namespace

int FindLabelFormatId(FileOps& ops, const std::string& path,
                      std::string_view name, std::string* id) {
  return FindRecordOf(ops, path, name, {}, true, id);
}

int FindKeptLabelFormatId(FileOps& ops, const std::string& path,
                          std::string_view name, std::string_view beside,
                          std::string* id) {
  return FindRecordOf(ops, path, name, beside, false, id);
}

bool HoldsCustomTapeLine(std::string_view text) {
  for (std::size_t at = text.find(kCustomTapeMarker);
       at != std::string_view::npos;
       at = text.find(kCustomTapeMarker, at + 1)) {
    std::size_t line_start = text.rfind('\n', at);
    line_start = line_start == std::string_view::npos ? 0 : line_start + 1;
    if (text.substr(line_start, at - line_start).find('\0') ==
        std::string_view::npos)
      return true;
  }
  return false;
}

}  // namespace zt
