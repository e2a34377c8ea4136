// SPDX-License-Identifier: Apache-2.0
// The request record of the label format tool and the reading of its command
// line.
//
// The command line is the program name followed by pairs of an option and its
// value. An option is known by its first two characters ("-P", "-n", "-d",
// "-w", "-h"); whatever stands in a value's place is the value.
#ifndef KELPRA_COMMON_PAPER_REQUEST_H_
#define KELPRA_COMMON_PAPER_REQUEST_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zt {

/// Longest printer name, in bytes.
inline constexpr std::size_t kMaxPrinterNameLength = 1024;
/// Longest value of "-w" or "-h", in bytes.
inline constexpr std::size_t kMaxSizeValueLength = 32;

// Results of DeleteLabelFormat and AddLabelFormat.
inline constexpr int kFormatDone = 0;
inline constexpr int kFormatNotFound = 1;     // delete only
inline constexpr int kFormatFileFailed = -1;  // errno tells why
inline constexpr int kFormatPaperToolFailed = -2;
// Finishing only: the change record is not to be replayed, and stays.
inline constexpr int kFormatRecordRefused = -3;

/// One run's request.
struct PaperRequest {
  std::string szModel;       // model short name
  std::string szPrinter;     // from -P
  std::string szLabel;       // from -n or -d
  std::int64_t nWidth = 0;   // mm, from -w
  std::int64_t nHeight = 0;  // mm, from -h
};

/// The options, in the order the usage names them; each is known by its
/// first two characters ("-Printer" is "-P").
enum PaperOption {
  kPrinterOption,
  kAddOption,
  kDeleteOption,
  kWidthOption,
  kHeightOption,
  kPaperOptionCount
};
inline constexpr std::string_view kPaperToolOptions[kPaperOptionCount] = {
    "-P", "-n", "-d", "-w", "-h"};

/// The option that `argument` names, or -1.
int FindPaperOption(std::string_view argument);

/// Whether the command line takes `value` as a printer name: 1 to 1024
/// bytes.
bool IsPrinterName(std::string_view value);

/// Whether the command line takes `value` as the name of a label format to
/// delete: 1 to 32 bytes, no newline, as a function file record holds it.
bool IsDeletableLabelName(std::string_view value);

/// Whether the command line takes `value` as the name of a label format to
/// add: a name to delete without "[CustomTape]", as a record of such a name
/// would count as the marker line after which records go.
bool IsLabelName(std::string_view value);

/// What the command line asks for.
enum class PaperCommand { kUsage, kDelete, kAdd };

/// Reads the number of a "-w" or "-h" value as strtol does in base 10:
/// leading white space, a sign, the digits up to the first other character;
/// no digits read as 0. Returns nullopt when the number does not fit a signed
/// 32-bit integer.
std::optional<std::int64_t> ReadSizeNumber(std::string_view text);

/// Reads the option pairs of `args` (the program name first) into `request`
/// and decides the command. Any fault of the command line gives kUsage.
PaperCommand ParseCommandLine(const std::vector<std::string>& args,
                              PaperRequest* request);

}  // namespace zt

#endif  // KELPRA_COMMON_PAPER_REQUEST_H_
