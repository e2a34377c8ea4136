// SPDX-License-Identifier: Apache-2.0
#include "common/ztfiletool.h"

// The module's assertions hold in every build type, NDEBUG or not.
#undef NDEBUG
#include <assert.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

#include "common/label_format.h"
#include "filesafety/file_ops.h"

namespace zt {

// Keeps a record of fifteen settings and changes it from text. Each RcInfo starts as a copy of the
// constant table kRows, whose rows hold either a number with bounds or a list of values with
// allowed flags. SplitParamLine and FindCommandIndex turn text into a row index, and SetRangeValue
// and SetSelectValue store a value in that row. The media size takes its own path: ReadMediaSize
// accepts any text, SettleMediaSize then replaces one that is neither a listed size nor a custom
// identifier, and ChooseMediaSize picks a new one.
void AssertFail(const char* expression, unsigned line, const char* function) {
  __assert_fail(expression, kModuleSource, line, function);
}

namespace {

constexpr const char* kOffOnValues[] = {"OFF", "ON"};
// Shared by every two-value row, including Compress and Quality, so a change here reaches them as
// well.
constexpr std::int16_t kOffOnCodes[] = {0, 1};

constexpr const char* kLanguageValues[] = {"us", "canada", "other"};
constexpr const char* kLanguageDisplay[] = {"LANG_USA", "LANG_CANADA",
                                            "LANG_OTHER"};
// Here the code differs from the position: "us" stands at 0 with code 1, and "other" stands at 2
// with code 0. An nSelect value therefore cannot be used as the code.
constexpr std::int16_t kLanguageCodes[] = {1, 2, 0};

constexpr const char* kCompressDisplay[] = {
    "Immediately after starting to receive data.",
    "After one page of data is received"};

constexpr const char* kHalftoneValues[] = {"ERROR", "BINARY", "DITHER"};
constexpr const char* kHalftoneDisplay[] = {"Error Diffusion", "Binary",
                                            "Dither"};
constexpr std::int16_t kHalftoneCodes[] = {0, 1, 2};

constexpr const char* kQualityValues[] = {"SPEED", "QUALITY"};
constexpr const char* kQualityDisplay[] = {"Give priority to print speed",
                                           "Give priority to print quality"};

constexpr const char* kResolutionValues[] = {"300"};
constexpr const char* kResolutionDisplay[] = {"Normal(300 x 300 dpi)"};
constexpr std::int16_t kResolutionCodes[] = {0};

// The three media arrays run in parallel, and the order matters beyond them: kMediaSizeFallback is
// position 10, which has to stay "62x29". Entry 0 is the size that a new record starts with.
constexpr const char* kMediaValues[] = {
    "17x54", "17x87", "23x23", "29x42",  "29x90", "38x90", "39x48", "52x29",
    "54x29", "60x86", "62x29", "62x100", "12Dia", "24Dia", "58Dia", "12X1",
    "29X1",  "38X1",  "50X1",  "54X1",   "62X1",  "12X2",  "29X2",  "38X2",
    "50X2",  "54X2",  "62X2",  "12X3",   "29X3",  "38X3",  "50X3",  "54X3",
    "62X3",  "12X4",  "29X4",  "38X4",   "50X4",  "54X4",  "62X4"};
constexpr const char* kMediaDisplay[] = {
    "17mmx54mm", "17mmx87mm",  "23mmx23mm", "29mmx42mm", "29mmx90mm",
    "38mmx90mm", "39mmx48mm",  "52mmx29mm", "54mmx29mm", "60mmx86mm",
    "62mmx29mm", "62mmx100mm", "12mmDia",   "24mmDia",   "58mmDia",
    "12mm",      "29mm",       "38mm",      "50mm",      "54mm",
    "62mm",      "12mmx2",     "29mmx2",    "38mmx2",    "50mmx2",
    "54mmx2",    "62mmx2",     "12mmx3",    "29mmx3",    "38mmx3",
    "50mmx3",    "54mmx3",     "62mmx3",    "12mmx4",    "29mmx4",
    "38mmx4",    "50mmx4",     "54mmx4",    "62mmx4"};
constexpr std::int16_t kMediaCodes[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,
                                        10, 11, 12, 13, 14, 15, 16, 17, 18, 19,
                                        20, 21, 22, 23, 24, 25, 26, 27, 28, 29,
                                        30, 31, 32, 33, 34, 35, 36, 37, 38};
// This checks the lengths only; that the same position means the same size in each array is up to
// whoever edits them.
static_assert(std::size(kMediaValues) == 39 && std::size(kMediaDisplay) == 39 &&
              std::size(kMediaCodes) == 39);

// Both bounds start at 0, so a checked SetRangeValue accepts nothing but 0 until the row's nMin
// and nMax are set. The value lists stay null, which is harmless because nValueCount is 0 and
// FindListedValue then never reads them.
constexpr ParamItem Range(ParamIndex index, const char* name,
                          const char* command, std::int16_t value = 0,
                          std::int16_t select = 0) {
  return ParamItem{static_cast<std::int16_t>(index),
                   name,
                   command,
                   PARAM_TYPE_RANGE,
                   0,
                   nullptr,
                   nullptr,
                   nullptr,
                   {},
                   0,
                   0,
                   value,
                   select};
}

// N is deduced from all three arrays, so lists of different lengths do not compile. The flags of a
// row that is not fixed start at 0, which makes a checked selection refuse each of its values
// until a flag is set to 1.
template <std::size_t N>
constexpr ParamItem List(ParamIndex index, const char* name,
                         const char* command, const char* const (&values)[N],
                         const char* const (&display)[N],
                         const std::int16_t (&codes)[N],
                         ParamType type = PARAM_TYPE_SELECT) {
  // One allowed flag belongs to each value, so a longer list would write and read past nAllowed.
  static_assert(N <= kAllowedSlots);
  ParamItem item{static_cast<std::int16_t>(index),
                 name,
                 command,
                 type,
                 static_cast<std::int16_t>(N),
                 display,
                 values,
                 codes,
                 {},
                 0,
                 0,
                 0,
                 0};
  // Nothing changes a fixed row: all of its values count as allowed.
  if (type == PARAM_TYPE_FIXED)
    for (std::size_t i = 0; i < N; ++i) item.nAllowed[i] = 1;
  return item;
}

// The setting table in its initial state: every list row selects its first
// value; Copies starts at 1 with no selection.
constexpr ParamItem kRows[] = {
    Range(kCopiesIndex, "Copies", "-copy", 1, -1),
    List(kLanguageIndex, "Language", nullptr, kLanguageValues,
         kLanguageDisplay, kLanguageCodes, PARAM_TYPE_FIXED),
    Range(kCutLabelIndex, "CutLabel", "-cutlabel"),
    List(kCutAtEndIndex, "CutAtEnd", "-cutend", kOffOnValues, kOffOnValues,
         kOffOnCodes),
    List(kTrimtapeIndex, "Trimtape", "-trimtape", kOffOnValues, kOffOnValues,
         kOffOnCodes),
    List(kCompressIndex, "Compress", "-compress", kOffOnValues,
         kCompressDisplay, kOffOnCodes),
    Range(kBrightnessIndex, "Brightness", "-brit"),
    Range(kContrastIndex, "Contrast", "-cont"),
    List(kHalftoneIndex, "Halftone", "-half", kHalftoneValues,
         kHalftoneDisplay, kHalftoneCodes),
    List(kMirrorPrintingIndex, "MirrorPrinting", "-mirro", kOffOnValues,
         kOffOnValues, kOffOnCodes),
    List(kQualityIndex, "Quality", "-quality", kQualityValues,
         kQualityDisplay, kOffOnCodes),
    List(kResolutionIndex, "Resolution", "-reso", kResolutionValues,
         kResolutionDisplay, kResolutionCodes),
    Range(kFeedIndex, "Feed", "-feed"),
    List(kMediaSizeIndex, "MediaSize", "-media", kMediaValues, kMediaDisplay,
         kMediaCodes),
    List(kCollateIndex, "Collate", "-collate", kOffOnValues, kOffOnValues,
         kOffOnCodes),
};

// The rest of the module uses a ParamIndex directly as the position in pItems, so a row out of
// place would make one setting act on another.
constexpr bool RowsInIndexOrder() {
  for (int i = 0; i < kParamItemCount; ++i)
    if (kRows[i].nId != i) return false;
  return true;
}
static_assert(std::size(kRows) == kParamItemCount && RowsInIndexOrder(),
              "one row for each ParamIndex, in its order");

}  // namespace

// The copied rows point to constant arrays that live as long as the program, so records can be
// copied freely: the texts are shared, while flags, bounds and selections are separate.
RcInfo::RcInfo() : szMediaSize(kMediaValues[0]) {
  std::copy(std::begin(kRows), std::end(kRows), pItems.begin());
}


int GetParamType(int index, const RcInfo* pRcInfo) {
  // 561: fixed message text (see kModuleSource), not a line of this file.
  if (pRcInfo == nullptr) AssertFail("pRcInfo", 561, "GetParamType");
  // nItemCount is a plain field that can be changed, so the array's real size is tested too.
  if (index < 0 || index >= pRcInfo->nItemCount || index >= kParamItemCount)
    return PARAM_TYPE_INVALID;
  return pRcInfo->pItems[index].nType;
}

namespace {

// Where the first character from `i` on stands that is no blank or tab, or
// the text's size. A run of blanks is passed eight at a time: a value may
// hold one as long as the file.
std::size_t SkipBlanks(std::string_view text, std::size_t i) {
  // The position never passes the end, so substr cannot throw; near the end it returns fewer than
  // eight characters, which do not match. Ten blanks take one jump of eight and then single steps.
  constexpr std::string_view kEightBlanks = "        ";
  for (;;) {
    while (text.substr(i, kEightBlanks.size()) == kEightBlanks)
      i += kEightBlanks.size();
    if (i == text.size() || (text[i] != ' ' && text[i] != '\t')) return i;
    ++i;
  }
}

}  // namespace

std::int32_t ToNumber(std::string_view text, bool without_blanks) {
  // strtol's conversion, done on the text in place: a long text is not
  // copied to get its end mark.
  std::size_t i = 0;
  // Reading also moves `i` past blanks when they are to be ignored, so the `++i` after a call
  // steps over the character just seen. The end of the text reads as NUL, which ends each loop
  // below just as a real NUL byte does.
  auto at = [&]() -> char {
    if (without_blanks) i = SkipBlanks(text, i);
    return i < text.size() ? text[i] : '\0';
  };
  while (at() == ' ' || (at() >= '\t' && at() <= '\r')) ++i;
  // Just one sign is taken: "--7" finds no digit after the first and gives 0.
  bool negative = at() == '-';
  if (at() == '-' || at() == '+') ++i;
  // The magnitude stops where long does: at LONG_MAX, or -LONG_MIN.
  const std::uint64_t limit =
      negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
  std::uint64_t magnitude = 0;
  for (; at() >= '0' && at() <= '9'; ++i) {
    auto digit = static_cast<std::uint64_t>(at() - '0');
    // The test is made before multiplying, so the product cannot overflow. Once at the limit, the
    // magnitude stays there for each further digit, as the limit is above (limit - digit) / 10.
    magnitude =
        magnitude > (limit - digit) / 10 ? limit : magnitude * 10 + digit;
  }
  // Unsigned arithmetic keeps the negation defined even for 2^63. Keeping the low 32 bits turns
  // 4294967297 into 1, and a positive number cut off at LONG_MAX into -1.
  std::uint64_t number = negative ? 0 - magnitude : magnitude;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(number));
}

// `index` must be a row of the table and the record must not be null; neither is tested here.
int SetRangeValue(int index, std::string_view text, RcInfo* pRcInfo,
                  int check) {
  ParamItem& item = pRcInfo->pItems[index];
  std::int32_t number = ToNumber(text);
  // The comparison uses the 32-bit number, before it is narrowed, so 70000 cannot slip into the
  // bounds as 4464.
  if (check && (number < item.nMin || number > item.nMax)) return -3;
  // Without the check, the low 16 bits are kept: 70000 is stored as 70000 - 65536 = 4464.
  item.nValue = static_cast<std::int16_t>(static_cast<std::uint16_t>(number));
  return 0;
}

int SetSelectValue(int index, std::string_view text, RcInfo* pRcInfo,
                   int check) {
  ParamItem& item = pRcInfo->pItems[index];
  int i = FindListedValue(item, text);
  if (i < 0) return -1;
  // The two refusals differ: an unknown text leaves the earlier selection alone, while a listed
  // value that is not allowed clears it to -1. Callers must be ready for that position before
  // using it as an array index.
  if (check && item.nAllowed[i] != 1) {
    item.nSelect = -1;
    return -2;
  }
  item.nSelect = static_cast<std::int16_t>(i);
  return 0;
}

int FindListedValue(const ParamItem& item, std::string_view text) {
  for (int i = 0; i < item.nValueCount; ++i) {
    // The value's bytes up to its end mark, compared without measuring it
    // first: most values differ at once.
    const char* value = item.ppszValue[i];
    std::size_t k = 0;
    while (k < text.size() && value[k] != '\0' && value[k] == text[k]) ++k;
    // Both must end together, so neither "62x2" nor "62x290" matches "62x29". The comparison is
    // case-sensitive, and a text with a NUL byte inside matches nothing.
    if (k == text.size() && value[k] == '\0') return i;
  }
  return -1;
}

int ApplySelectValue(int index, std::string_view text, RcInfo* pRcInfo) {
  return SetSelectValue(index, text, pRcInfo, 1);
}

// The allowed flags are not consulted, and the text may remain unknown until SettleMediaSize has
// run.
void ReadMediaSize(RcInfo* rc, std::string value) {
  const ParamItem& sizes = rc->pItems[kMediaSizeIndex];
  int listed = FindListedValue(sizes, value);
  if (listed >= 0)
    rc->szMediaSize = sizes.ppszValue[listed];  // releases a long text at once
  else
    rc->szMediaSize = std::move(value);
}

bool NeedsCustomFormats(const RcInfo& rc, std::span<const std::string> pairs) {
  const ParamItem& sizes = rc.pItems[kMediaSizeIndex];
  if (FindListedValue(sizes, rc.szMediaSize) < 0) return true;
  // Stepping by two looks at options only, so a value that happens to read "-media" is not taken
  // for one. Writing `i + 1 < size` skips an option without a value and copes with an empty list.
  for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
    if (pairs[i] == sizes.pszCommand &&
        FindListedValue(sizes, pairs[i + 1]) < 0)
      return true;
  }
  return false;
}

// Has to run after the last ReadMediaSize and once `formats` is filled; with an empty list, a
// custom identifier would be replaced by "62x29".
void SettleMediaSize(RcInfo* rc, const CustomMediaList& formats) {
  const ParamItem& sizes = rc->pItems[kMediaSizeIndex];
  if (FindListedValue(sizes, rc->szMediaSize) >= 0 ||
      formats.FindId(rc->szMediaSize) >= 0)
    return;
  rc->szMediaSize = sizes.ppszValue[kMediaSizeFallback];
}

// Listed sizes go first, so a custom format named "29x90" cannot be reached by that name; a
// forbidden listed size gives -2 without trying the formats.
int ChooseMediaSize(RcInfo* rc, std::string_view value,
                    const CustomMediaList& formats) {
  const ParamItem& sizes = rc->pItems[kMediaSizeIndex];
  int listed = FindListedValue(sizes, value);
  if (listed >= 0) {
    if (sizes.nAllowed[listed] != 1) return -2;
    rc->szMediaSize = sizes.ppszValue[listed];
    return 0;
  }
  int found = formats.FindName(value);
  if (found < 0 || !IsSelectableMedia(formats, found)) return -1;
  // The identifier is stored, not the name, because SettleMediaSize recognizes a custom format by
  // its identifier alone.
  rc->szMediaSize = formats.Entry(found).szId;
  return 0;
}

bool IsSelectableMedia(const CustomMediaList& formats, int i) {
  for (char c : formats.Entry(i).szId)
    if (c == ' ' || c == '\t') return false;
  return true;
}

int FindCommandIndex(const RcInfo& rc, std::string_view text) {
  for (int i = 0; i < rc.nItemCount && i < kParamItemCount; ++i) {
    const char* command = rc.pItems[i].pszCommand;
    // The Language row has no option, and comparing a string_view with a null pointer is
    // undefined, so null is tested first.
    if (command != nullptr && text == command) return i;
  }
  return -1;
}

int SplitParamLine(const RcInfo& rc, std::string_view line,
                   std::string* value) {
  std::string_view rest;
  int index = SplitParamLine(rc, line, &rest);
  // `value` is left untouched when there is no "="; an unknown key still delivers its value.
  if (index != -2) value->assign(rest);
  return index;
}

int SplitParamLine(const RcInfo& rc, std::string_view line,
                   std::string_view* value) {
  // Only the first "=" splits, so "Feed=3=4" gives the Feed row and "3=4". Blanks are not trimmed:
  // "Feed =3" matches no key unless RemoveBlanks ran before.
  std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return -2;
  *value = line.substr(equals + 1);
  std::string_view key = line.substr(0, equals);
  for (int i = 0; i < rc.nItemCount && i < kParamItemCount; ++i) {
    if (key == rc.pItems[i].pszName) return i;
  }
  return -1;
}

// A carriage return is kept, so a line ending in "\r" still carries it in its value.
std::string& RemoveBlanks(std::string& line) {
  std::erase_if(line, [](char c) { return c == ' ' || c == '\t'; });
  return line;
}

int DebugTrace(const char* /*format*/, ...) { return 0; }

}  // namespace zt
