// SPDX-License-Identifier: Apache-2.0
// Custom label formats in the three label files: identifiers, the record
// lines that record a format, their reading and lookup, and a label's sizes.
//
// A custom label format is known in every driver file by a 15-character
// identifier: "ZtL", the name's length (2 hex digits), the width in mm
// (2), the height in mm modulo 4096 (3), the creation second modulo 16 (1)
// and the creation microsecond modulo 65536 (4), upper-case hex throughout.
// The function file records a format as "<identifier>/<name>", the paper
// information file as "<identifier>/<name>:\t<width>\t<height>" in printer
// dots, the imaging-area file as "<identifier>:\t" and the four edges of the
// printable area in points, tab-separated.
#ifndef KELPRA_COMMON_LABEL_FORMAT_H_
#define KELPRA_COMMON_LABEL_FORMAT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "filesafety/file_ops.h"

namespace zt {

// Identifiers and record lines.

/// Length of an identifier whose width fits its two-digit field.
inline constexpr std::size_t kLabelFormatIdLength = 15;
inline constexpr std::string_view kLabelFormatIdPrefix = "ZtL";
/// The function file line after which a new format's record goes; no
/// format's name may hold it, or its record would count as that line.
inline constexpr std::string_view kCustomTapeMarker = "[CustomTape]";
/// Longest label format name, in bytes.
inline constexpr std::size_t kMaxLabelNameLength = 32;
/// Widest label, in mm, whose width fits the identifier's width field.
inline constexpr long kMaxLabelWidth = 255;
/// Positions of the name length, width and height fields within a record,
/// and their hexadecimal digits.
inline constexpr std::size_t kNameLengthPos = 3;
inline constexpr std::size_t kWidthPos = 5;
inline constexpr std::size_t kWidthDigits = 2;
inline constexpr std::size_t kHeightPos = 7;
inline constexpr std::size_t kHeightDigits = 3;
/// Position of the "/" separator and of the name within a record.
inline constexpr std::size_t kRecordSeparatorPos = 15;
inline constexpr std::size_t kRecordNamePos = 16;

// Sizes.

/// Largest width or height, in mm, that a label can have: the largest
/// signed 32-bit number, as the command line reads its numbers.
inline constexpr std::int64_t kMaxLabelSize = INT32_MAX;

/// The printable area of a label, in points from its lower left corner.
struct ImagingArea {
  double left;
  double bottom;
  double right;
  double top;
};

/// The width in dots, truncated toward zero. `width_mm` lies within the
/// signed 32-bit range.
std::int64_t WidthInDots(std::int64_t width_mm);
/// The height in dots, truncated toward zero. `height_mm` lies within the
/// signed 32-bit range.
std::int64_t HeightInDots(std::int64_t height_mm);
ImagingArea ImagingAreaOf(std::int64_t width_mm, std::int64_t height_mm);

/// Whether a label can be recorded: a width from 1 to 255 mm (it fills the
/// identifier's two-digit field) and a height from 1 mm whose number of dots
/// fits a signed 32-bit integer.
bool IsRecordableLabelSize(std::int64_t width_mm, std::int64_t height_mm);

// Building.

/// Builds the identifier of a new format. `seconds` and `microseconds` are
/// the time of day of its creation.
std::string BuildLabelFormatId(std::size_t name_length, long width_mm,
                               long height_mm, std::int64_t seconds,
                               std::int64_t microseconds);

/// The record lines of a new format, newline included: the function file's,
/// the paper information file's (the size in dots) and the imaging-area
/// file's (the printable area in points, two decimals). The size must be
/// recordable (IsRecordableLabelSize).
std::string FuncFileRecord(const std::string& id, const std::string& name);
std::string PaperInfRecord(const std::string& id, const std::string& name,
                           std::int64_t width_mm, std::int64_t height_mm);
std::string ImagingAreaRecord(const std::string& id, std::int64_t width_mm,
                              std::int64_t height_mm);

// Parsing.

/// A record taken apart from its "ZtL" on, the positions below counting
/// from its "Z". Every reader of records is a filter over it, and each one
/// needs the two hexadecimal digits of the name's length:
///
/// | reader (user)         | line read       | "/" at 15 | name        | sizes |
/// |-----------------------|-----------------|-----------|-------------|-------|
/// | FindCustomTapeRecord  | to its first    | required  | 32 bytes at | not   |
/// | (settings tool)       | NUL byte        |           | the most    | read  |
/// | LookupRecord (label   | "ZtL" before    | not read  | any; its    | not   |
/// | format tool lookup)   | the first NUL   |           | identifier  | read  |
/// |                       |                 |           | has no NUL  |       |
/// | ListPageSize (PPD     | "*PageSize"     | not read  | any, even   | hex   |
/// | routines)             | lines, to a NUL |           | empty       |       |
struct LabelRecord {
  std::string_view text;  // from the "ZtL" to the end of the line
  std::string_view id;    // positions 0 to 14, fewer if the line ends sooner
  /// The name's length (positions 3 and 4) and its characters from
  /// position 16 on, fewer if the line ends sooner.
  int name_length;
  std::string_view name;
  std::optional<int> width;   // positions 5 and 6, if hexadecimal
  std::optional<int> height;  // positions 7 to 9, if hexadecimal
  bool separated;             // "/" at position 15
};

/// The record that starts at the first "ZtL" of `line`; nullopt when there
/// is none, or its name length is not two hexadecimal digits.
std::optional<LabelRecord> ParseLabelRecord(std::string_view line);

/// Where a function file record lies in a line of text.
struct CustomTapeRecord {
  std::string_view name;
  std::string_view id;
};

/// The record of a function file line (without its newline), read from its
/// first "ZtL" as ParseCustomTapeId reads it; nullopt when it holds none.
std::optional<CustomTapeRecord> FindCustomTapeRecord(std::string_view text);

/// Reads a function file line (without its newline) as a record, starting at
/// its first "ZtL". Returns 1 and stores the name and identifier when the
/// line holds a record, 0 when it holds none (outputs untouched), -1 when
/// the line is empty.
int ParseCustomTapeId(std::string_view text, std::string* name,
                      std::string* id);

/// The value of a hex digit, or -1.
int HexDigitValue(char c);

/// The hexadecimal number of `digits` characters at `pos` of `record`, or
/// nullopt when the record is shorter or holds another character there.
std::optional<int> ReadHexField(std::string_view record, std::size_t pos,
                                std::size_t digits);

/// The width and the height in mm that identifier `id` holds (the height
/// modulo 4096), or nullopt when its field holds no hexadecimal number.
std::optional<int> IdWidth(std::string_view id);
std::optional<int> IdHeight(std::string_view id);

// Finding by name.

/// The record that the lookup reads in `line` (a line of the function file
/// or the paper information file, its newline included), from the line's
/// first "ZtL" before any NUL byte: the name is the number of bytes that the
/// length digits state from position 16 on, fewer where the line ends
/// sooner (so it may hold the newline). nullopt when the line holds no
/// record, or one whose identifier holds a NUL byte.
std::optional<CustomTapeRecord> LookupRecord(std::string_view line);

/// Looks up the identifier of the format `name` in the function file or the
/// paper information file at `path`: the first line whose first "ZtL" starts
/// a record of that name (compared whole, byte for byte) gives it; a record
/// whose identifier holds a NUL byte is none. Returns 1 with the 15-character
/// identifier in `id`; 0 when there is none or the file cannot be opened (see
/// OpenDriverFile); -1 when a read fails or the file is larger than
/// kMaxDriverFileSize (EFBIG), with errno set. On 0 and -1 `id` is
/// unchanged.
int FindLabelFormatId(FileOps& ops, const std::string& path,
                      std::string_view name, std::string* id);

/// Whether a line of `text` holds the "[CustomTape]" marker before any NUL
/// byte: a line after which the label format tool records an added format
/// (InsertAfterLines). A function file without one takes no format.
bool HoldsCustomTapeLine(std::string_view text);

/// FindLabelFormatId in the function file that a change has just read, for
/// the record of `name` that a drop of `beside` keeps: lines that hold that
/// text before any NUL byte (those that the drop drops) are passed over. A
/// file that cannot be opened is a failure here too: -1 with errno set.
int FindKeptLabelFormatId(FileOps& ops, const std::string& path,
                          std::string_view name, std::string_view beside,
                          std::string* id);

/// Whether a line of `lines` (whole lines, newlines included) holds a
/// record of `name`, as LookupRecord reads it, on a line that does not hold
/// `beside` (when it is not empty) before any NUL byte; the first one's
/// identifier goes to `id`.
bool FindNamedRecord(std::string_view lines, std::string_view name,
                     std::string* id, std::string_view beside = {});

}  // namespace zt

#endif  // KELPRA_COMMON_LABEL_FORMAT_H_
