// SPDX-License-Identifier: Apache-2.0
#include "common/paper_request.h"

#include "common/label_format.h"

namespace zt {
namespace {

// The range from '\t' to '\r' takes in newline, vertical tab and form feed, so with the space
// these are the six characters that isspace accepts in the "C" locale.
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Checks `value` for `option` and stores it. False when it is refused.
bool StoreValue(int option, const std::string& value, PaperRequest* request) {
  if (option == kPrinterOption) {
    if (!IsPrinterName(value)) return false;
    request->szPrinter = value;
    return true;
  }
  if (option == kAddOption || option == kDeleteOption) {
    if (option == kAddOption ? !IsLabelName(value)
                             : !IsDeletableLabelName(value))
      return false;
    // Both options share this field, which is unambiguous because ParseCommandLine refuses a line
    // that gives both.
    request->szLabel = value;
    return true;
  }
  if (value.empty() || value.size() > kMaxSizeValueLength) return false;
  std::optional<std::int64_t> number = ReadSizeNumber(value);
  // Text without digits reads as 0, so "abc" and "0x1D" are refused here along with negative
  // sizes.
  if (!number || *number < 1) return false;
  if (option == kWidthOption) {
    if (*number > kMaxLabelWidth) return false;
    request->nWidth = *number;
  } else {
    // A height has no limit in mm of its own; its number of dots must fit 32 bits.
    if (HeightInDots(*number) > INT32_MAX) return false;
    request->nHeight = *number;
  }
  return true;
}

}  // namespace

// The index returned is also the PaperOption value, as the table follows the enum's order:
// "-height" gives 4, kHeightOption.
int FindPaperOption(std::string_view argument) {
  if (argument.size() < 2) return -1;
  for (int i = 0; i < kPaperOptionCount; ++i)
    if (argument.substr(0, 2) == kPaperToolOptions[i]) return i;
  return -1;
}

bool IsPrinterName(std::string_view value) {
  return !value.empty() && value.size() <= kMaxPrinterNameLength;
}

bool IsDeletableLabelName(std::string_view value) {
  return !value.empty() && value.size() <= kMaxLabelNameLength &&
         value.find('\n') == std::string_view::npos;
}

bool IsLabelName(std::string_view value) {
  return IsDeletableLabelName(value) &&
         value.find(kCustomTapeMarker) == std::string_view::npos;
}

std::optional<std::int64_t> ReadSizeNumber(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size() && IsSpace(text[pos])) ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-'))
    negative = text[pos++] == '-';
  std::int64_t magnitude = 0;
  for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
    magnitude = magnitude * 10 + (text[pos] - '0');
    // Stopping just past 2^31 keeps the 64-bit sum from overflowing on long digit strings. The one
    // extra lets "-2147483648" through, while the same digits without the sign fail the range
    // check below.
    if (magnitude > std::int64_t{INT32_MAX} + 1) return std::nullopt;
  }
  std::int64_t number = negative ? -magnitude : magnitude;
  if (number < INT32_MIN || number > INT32_MAX) return std::nullopt;
  return number;
}

PaperCommand ParseCommandLine(const std::vector<std::string>& args,
                              PaperRequest* request) {
  // The program name plus whole pairs makes an odd count, so an even one means an option without
  // its value, or no arguments at all.
  if (args.size() % 2 == 0) return PaperCommand::kUsage;
  bool given[kPaperOptionCount] = {};
  for (std::size_t i = 1; i + 1 < args.size(); i += 2) {
    int option = FindPaperOption(args[i]);
    // A repeated option overwrites the earlier value, but each value is checked: a bad first "-n"
    // fails the line even if a good one follows. Values stored before a refusal stay in `request`,
    // so it means nothing after kUsage.
    if (option < 0 || !StoreValue(option, args[i + 1], request))
      return PaperCommand::kUsage;
    given[option] = true;
  }
  if (!given[kPrinterOption] || (given[kAddOption] && given[kDeleteOption]))
    return PaperCommand::kUsage;
  if (given[kAddOption] && (!given[kWidthOption] || !given[kHeightOption]))
    return PaperCommand::kUsage;
  // A deletion needs no sizes, yet one that is given must still be valid: "-d Box -w 29" deletes,
  // "-d Box -w 0" gives the usage.
  if (given[kDeleteOption]) return PaperCommand::kDelete;
  if (given[kAddOption]) return PaperCommand::kAdd;
  return PaperCommand::kUsage;
}

}  // namespace zt
