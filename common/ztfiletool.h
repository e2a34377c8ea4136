// SPDX-License-Identifier: Apache-2.0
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
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/custom_media.h"

namespace zt {

/// The rows of the setting table, in table order. A new setting is a name
/// here and its row in ztfiletool.cc, which a compile-time check keeps in
/// this order.
enum ParamIndex : int {
  kCopiesIndex,
  kLanguageIndex,
  kCutLabelIndex,
  kCutAtEndIndex,
  kTrimtapeIndex,
  kCompressIndex,
  kBrightnessIndex,
  kContrastIndex,
  kHalftoneIndex,
  kMirrorPrintingIndex,
  kQualityIndex,
  kResolutionIndex,
  kFeedIndex,
  kMediaSizeIndex,
  kCollateIndex,
  kParamItemCount,  // the number of rows
};

/// Slots of allowed flags in a row; the longest list has 39 values.
inline constexpr int kAllowedSlots = 40;
/// Longest printer name in an rc file's section line.
inline constexpr std::size_t kMaxSectionNameLength = 31;

/// The media size "62x29", to which an unknown MediaSize value falls back.
inline constexpr int kMediaSizeFallback = 10;

enum ParamType {
  PARAM_TYPE_SELECT = 0,  // one value out of the row's list
  PARAM_TYPE_RANGE = 1,   // a whole number within the row's bounds
  PARAM_TYPE_FIXED = 2,   // a listed value that nothing changes
  PARAM_TYPE_INVALID = 3,
};

/// One setting. Texts, codes and the kind are constant; the flags, bounds
/// and current values change while the tool runs.
struct ParamItem {
  std::int16_t nId;
  const char* pszName;     // key in the function file and the rc file
  const char* pszCommand;  // command-line option, or nullptr
  ParamType nType;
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
  // The media size, held here alone and set only by the media size
  // operations below: the MediaSize value that the rc file gets, a listed
  // size or a custom label format's identifier. Right after the rc file is
  // read it may be any text, until SettleMediaSize. The MediaSize row's
  // nSelect is not used.
  std::string szMediaSize;
};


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

/// The position of the row's listed value equal to `text`, or -1.
int FindListedValue(const ParamItem& item, std::string_view text);

/// SetSelectValue with the allowed test.
int ApplySelectValue(int index, std::string_view text, RcInfo* pRcInfo);

/// The rc file's MediaSize value, blanks removed (a later line's value
/// replaces an earlier one): a listed size is chosen whether or not the
/// function file allows it; any other text waits for SettleMediaSize. The
/// text may be as long as the file, and is taken over, not copied.
void ReadMediaSize(RcInfo* rc, std::string value);

/// Whether the run has to look among the custom label formats for the media
/// size: to settle the rc file's value, or for a -media value among the
/// option pairs `pairs` (option, value, option, value, ...) that is no
/// listed size.
bool NeedsCustomFormats(const RcInfo& rc, std::span<const std::string> pairs);

/// Settles the rc file's value once the custom formats are known: a value
/// that is no listed size stays when it is a format's identifier, and
/// falls back to "62x29" otherwise.
void SettleMediaSize(RcInfo* rc, const CustomMediaList& formats);

/// A -media value: a listed size that the function file allows, or else the
/// name of a custom format that -media can select. 0 when chosen; -2 for a
/// listed size that is not allowed; -1 when the value is neither. A refused
/// value leaves the media size as it was.
int ChooseMediaSize(RcInfo* rc, std::string_view value,
                    const CustomMediaList& formats);

/// Whether -media can select entry `i` of the list by its name: its
/// identifier holds no blank or tab, which reading the rc file back would
/// drop.
bool IsSelectableMedia(const CustomMediaList& formats, int i);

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

/// The source file that the module's assertion messages name. The messages
/// are fixed text that users and scripts know: each check passes the fixed
/// line number of its message, not a line of this source.
inline constexpr const char* kModuleSource = "../../common/ztfiletool";

/// Stops the process, in every build type, with the assertion message
/// "<kModuleSource>:<line>: <function>: Assertion `<expression>' failed.".
[[noreturn]] void AssertFail(const char* expression, unsigned line,
                             const char* function);

/// The trace function: takes printf arguments, writes nothing, returns 0.
int DebugTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));

/// Whether DebugTrace writes anywhere. Callers build the arguments of a
/// trace line only when it does: a traced text may be as long as the file,
/// and work for a trace that goes nowhere would be spent for nothing.
inline constexpr bool kTraceWrites = false;

}  // namespace zt

#endif  // KELPRA_COMMON_ZTFILETOOL_H_
