// SPDX-License-Identifier: Apache-2.0
// Custom label format identifiers and the function file's record lines.
//
// A custom label format is known in every driver file by a 15-character
// identifier: "ZtL", the name's length (2 hex digits), the width in mm
// (2), the height in mm modulo 4096 (3), the creation second modulo 16 (1)
// and the creation microsecond modulo 65536 (4), upper-case hex throughout.
// The function file records a format as "<identifier>/<name>".
#ifndef KELPRA_COMMON_LABEL_FORMAT_H_
#define KELPRA_COMMON_LABEL_FORMAT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "filesafety/file_ops.h"

namespace zt {

inline constexpr std::string_view kLabelFormatIdPrefix = "ZtL";
/// The function file line after which a new format's record goes; no
/// format's name may hold it, or its record would count as that line.
inline constexpr std::string_view kCustomTapeMarker = "[CustomTape]";
/// Length of an identifier whose width fits its two-digit field.
inline constexpr std::size_t kLabelFormatIdLength = 15;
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

/// Builds the identifier of a new format. `seconds` and `microseconds` are
/// the time of day of its creation.
std::string BuildLabelFormatId(std::size_t name_length, long width_mm,
                               long height_mm, std::int64_t seconds,
                               std::int64_t microseconds);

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

/// Whether a line of `lines` (whole lines, newlines included) holds a
/// record of `name`, as LookupRecord reads it; the first one's identifier
/// goes to `id`.
bool FindNamedRecord(std::string_view lines, std::string_view name,
                     std::string* id);

}  // namespace zt

#endif  // KELPRA_COMMON_LABEL_FORMAT_H_
