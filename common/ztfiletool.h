// The settings module: the settings record of the settings tool, its table of
// fifteen settings, the list of custom label formats, and the operations on
// which every phase of the tool rests.
//
// Results inside the module: 0 success, -1 not found, -2 listed but not
// allowed, -3 outside the bounds. A null record or buffer handed to the
// operations that assert on it stops the process with an assertion message.
#ifndef KELPRA_COMMON_ZTFILETOOL_H_
#define KELPRA_COMMON_ZTFILETOOL_H_

#include <array>
#include <cstdarg>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/custom_media.h"

namespace zt {

inline constexpr int kParamItemCount = 15;
/// Slots of allowed flags in a row; the longest list has 39 values.
inline constexpr int kAllowedSlots = 40;
/// Longest printer name in an rc file's section line.
inline constexpr std::size_t kMaxSectionNameLength = 31;

// Row indices that the phases name.
inline constexpr int kCopiesIndex = 0;
inline constexpr int kLanguageIndex = 1;
inline constexpr int kMediaSizeIndex = 13;
/// The media size "62x29", to which an unknown MediaSize value falls back.
inline constexpr int kMediaSizeFallback = 10;

enum ParamType {
  PARAM_TYPE_SELECT = 0,
  PARAM_TYPE_RANGE = 1,
  PARAM_TYPE_FIXED = 2,
  PARAM_TYPE_INVALID = 3,
};

/// One setting. Texts and codes are constant; the flags, bounds and current
/// values change while the tool runs.
struct ParamItem {
  std::int16_t nId;
  const char* pszName;     // key in the function file and the rc file
  const char* pszCommand;  // command-line option, or nullptr
  std::int16_t nValueCount;
  const char* const* ppszDisplay;
  const char* const* ppszValue;
  const std::int16_t* pnCode;
  std::int16_t nAllowed[kAllowedSlots];
  std::int16_t nMax;
  std::int16_t nMin;
  std::int16_t nValue;
  std::int16_t nSelect;  // position of the selected listed value, -1 none
};

/// The settings record, holding its own copy of the setting table in its
/// initial state.
struct RcInfo {
  RcInfo();
  std::string szName;  // printer name: the rc file's section name
  int nItemCount = kParamItemCount;
  std::array<ParamItem, kParamItemCount> pItems;
  std::string szCustomMedia;  // a MediaSize value from the rc file that is
                              // no listed value
};

/// Whether a row index is one of the range rows or one of the list rows.
bool IsRangeRow(int index);
bool IsListRow(int index);

/// The kind of a row; PARAM_TYPE_INVALID for an index outside the table.
int GetParamType(int index, const RcInfo* pRcInfo);

/// Base-10 conversion as strtol does it, taken as its low 32 bits; a text
/// without leading digits gives 0. With `without_blanks`, the text is read
/// as if its blanks and tabs were deleted.
std::int32_t ToNumber(std::string_view text, bool without_blanks = false);

/// Stores the number of `text` as the row's value. With `check`, a number
/// outside the row's bounds gives -3 and changes nothing.
int SetRangeValue(int index, std::string_view text, RcInfo* pRcInfo, int check);

/// Selects the listed value equal to `text`: -1 when none is, -2 (and no
/// selection) when `check` is set and the value is not allowed.
int SetSelectValue(int index, std::string_view text, RcInfo* pRcInfo,
                   int check);

/// SetSelectValue with the allowed test.
int ApplySelectValue(int index, std::string_view text, RcInfo* pRcInfo);

/// The first row whose option equals `text`, or -1.
int FindCommandIndex(const RcInfo& rc, std::string_view text);

/// Splits `line` at its first "=": the rest goes to `value`, and the result
/// is the row whose key is the part before it (-1 none). -2 without "=".
int SplitParamLine(const RcInfo& rc, std::string_view line, std::string* value);
/// The same with the value as a view into `line`.
int SplitParamLine(const RcInfo& rc, std::string_view line,
                   std::string_view* value);

/// Deletes every blank and tab of `line`, in place.
std::string& RemoveBlanks(std::string& line);

/// Reads a text line by line. A line comes back whole, without its newline
/// and up to its first NUL byte, if any; the last line may lack a newline.
class LineReader {
 public:
  /// The text must outlive the reader.
  explicit LineReader(std::string_view text) : rest_(text) {}
  explicit LineReader(std::string&& text) = delete;
  /// False at the end of the text.
  bool ReadLine(std::string* line);
  /// The next line as it stands in the text, without its newline but with
  /// any NUL bytes; false at the end of the text.
  bool ReadRawLine(std::string_view* line);

 private:
  std::string_view rest_;
};

/// The text of a row's current value, copied to `pszBuf` when it has fewer
/// than `nSize` - 1 characters. 0, or -1 (no value, or too long).
int GetParamItemValue(int index, const RcInfo* pRcInfo, std::string* pszBuf,
                      std::size_t nSize);

/// The code of a row's current value as an unsigned 16-bit number, or -1.
int GetParamItemCode(int index, const RcInfo* pRcInfo);

/// Whether `value` lies in the "{...}" list `list`: kinds 0 and 2 compare
/// texts, kind 1 numbers and "lo~hi" ranges (and then overwrites the list's
/// separators with NUL bytes). 1 or 0.
int IsParamValueInList(int kind, const std::string* value, std::string* list);

/// The trace function: takes printf arguments, writes nothing, returns 0.
int DebugTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));

/// Appends to the log file "/tmp/rederiza_lprng_debuglog.txt", which it
/// opens on the first call. Ends the process with status 1 when the file
/// cannot be opened or written.
int DebugLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

/// DebugLog on a log file of the caller's choice (for tests).
int DebugLogAt(const char* path, const char* format, va_list args);

inline constexpr const char* kDebugLogPath = "/tmp/rederiza_lprng_debuglog.txt";

}  // namespace zt

#endif  // KELPRA_COMMON_ZTFILETOOL_H_
