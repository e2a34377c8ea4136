// SPDX-License-Identifier: Apache-2.0
#include "common/label_format.h"

#include <cstdio>

namespace zt {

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

}  // namespace zt
