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
#include <functional>
#include <string>
#include <string_view>
#include <vector>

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
  std::string szCustomMedia;  // a MediaSize value from the rc file that is
                              // no listed value
};

/// A custom label format of the list: its name and identifier, as views
/// into the list's text that stay valid until something is added to it.
struct CustomMedia {
  std::string_view szName;
  std::string_view szId;
};

/// Most entries that a custom media list holds.
inline constexpr int kMaxCustomMediaCount = 0xFFFFFE;

/// The custom label formats, in the order they were added. No two entries
/// share a name or an identifier.
///
/// The function file's text is handed over (AddCustomMediaSource), or a way
/// to read it, and its records are collected on the first look at the list:
/// a run that never needs the custom formats never pays for them. The entries
/// are views into the kept text, indexed by name and by identifier in hash
/// tables sized once for all the records found.
class CustomMediaList {
 public:
  int nSelect = -1;  // entry selected as the media size, -1 none

  int nCount() const;
  /// Entry `i`, 0 <= i < nCount().
  CustomMedia Entry(int i) const;
  /// The entry with this name or identifier, or -1.
  int FindName(std::string_view name) const;
  int FindId(std::string_view id) const;

 private:
  friend int AddCustomMedia(CustomMediaList*, std::string_view,
                            std::string_view);
  friend void AddCustomMediaSource(CustomMediaList*,
                                   std::function<std::string()>);

  // An entry: its identifier at `pos` of the text, followed by one
  // separator byte and its name.
  struct Span {
    std::uint32_t pos;
    std::uint8_t id_length;
    std::uint8_t name_length;
  };
  // An open-addressing hash table of entries; a slot holds 0 (empty), or
  // 8 bits of the text's hash above 24 bits of the entry's position + 1.
  using Slots = std::vector<std::uint32_t>;

  // The hashes of an entry's name and identifier.
  struct Hashes {
    std::uint64_t name;
    std::uint64_t id;
  };

  void Collect() const;
  void IndexCollected(std::size_t listed, std::size_t found) const;
  Hashes HashSpan(const Span& span) const;
  std::string_view Name(const Span& span) const;
  std::string_view Id(const Span& span) const;
  void Reserve(std::size_t count, std::size_t listed) const;
  bool Insert(const Span& span, std::size_t entry, const Hashes& hashes) const;
  template <typename Field>
  std::uint32_t* FindSlot(Slots& slots, std::string_view text,
                          std::uint64_t hash, Field field) const;

  // The text that the entries point into; records from `pending_` on are
  // not collected yet.
  mutable std::string text_;
  mutable std::size_t pending_ = 0;
  // Gives text to append to `text_` when the list is first looked at.
  mutable std::function<std::string()> source_;
  mutable std::vector<Span> entries_;
  mutable Slots names_;
  mutable Slots ids_;
};

/// Adds a format unless its name or identifier is listed already. Returns
/// the new or unchanged number of entries, or -1 when the name or the
/// identifier has more than 32 characters or the list is full.
int AddCustomMedia(CustomMediaList* list, std::string_view name,
                   std::string_view id);

/// Hands the function file's text to the list: each of its lines that holds
/// a record (ParseCustomTapeId) adds that format as AddCustomMedia does, in
/// file order, when the list is first looked at. A line ends at its newline
/// or its first NUL byte.
void AddCustomMediaSource(CustomMediaList* list, std::string text);
/// The same for the text that `read` gives, which is called only when the
/// list is first looked at (a run that never looks reads nothing).
void AddCustomMediaSource(CustomMediaList* list,
                          std::function<std::string()> read);

/// The kind of a row; PARAM_TYPE_INVALID for an index outside the table.
int GetParamType(int index, const RcInfo* pRcInfo);

/// Base-10 conversion as strtol does it, taken as its low 32 bits; a text
/// without leading digits gives 0.
std::int32_t ToNumber(std::string_view text);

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

/// Deletes every blank and tab of `line`, in place.
std::string& RemoveBlanks(std::string& line);

/// The source file that the module's assertion messages name. The messages
/// are fixed text that users and scripts know: each check passes the line
/// number that its message has always named, not a line of this source.
inline constexpr const char* kModuleSource = "../../common/ztfiletool";

/// Stops the process, in every build type, with the assertion message
/// "<kModuleSource>:<line>: <function>: Assertion `<expression>' failed.".
[[noreturn]] void AssertFail(const char* expression, unsigned line,
                             const char* function);

/// The trace function: takes printf arguments, writes nothing, returns 0.
int DebugTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace zt

#endif  // KELPRA_COMMON_ZTFILETOOL_H_
