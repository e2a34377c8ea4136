#include "common/ztfiletool.h"

// The module's assertions hold in every build type, NDEBUG or not.
#undef NDEBUG
#include <assert.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "common/file_ops.h"
#include "common/label_format.h"

namespace zt {

void AssertFail(const char* expression, unsigned line, const char* function) {
  __assert_fail(expression, kModuleSource, line, function);
}

namespace {

constexpr const char* kOffOnValues[] = {"OFF", "ON"};
constexpr std::int16_t kOffOnCodes[] = {0, 1};

constexpr const char* kLanguageValues[] = {"us", "canada", "other"};
constexpr const char* kLanguageDisplay[] = {"LANG_USA", "LANG_CANADA",
                                            "LANG_OTHER"};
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
static_assert(std::size(kMediaValues) == 39 && std::size(kMediaDisplay) == 39 &&
              std::size(kMediaCodes) == 39);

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

template <std::size_t N>
constexpr ParamItem List(ParamIndex index, const char* name,
                         const char* command, const char* const (&values)[N],
                         const char* const (&display)[N],
                         const std::int16_t (&codes)[N],
                         ParamType type = PARAM_TYPE_SELECT) {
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

constexpr bool RowsInIndexOrder() {
  for (int i = 0; i < kParamItemCount; ++i)
    if (kRows[i].nId != i) return false;
  return true;
}
static_assert(std::size(kRows) == kParamItemCount && RowsInIndexOrder(),
              "one row for each ParamIndex, in its order");

}  // namespace

RcInfo::RcInfo() { std::copy(std::begin(kRows), std::end(kRows), pItems.begin()); }


namespace {

std::uint64_t Load64(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

std::uint64_t Load32(const char* p) {
  std::uint32_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

std::uint64_t Mix(std::uint64_t hash, std::uint64_t word) {
  __uint128_t product =
      static_cast<__uint128_t>(hash ^ word) * 0x9E3779B97F4A7C15ULL;
  return static_cast<std::uint64_t>(product) ^
         static_cast<std::uint64_t>(product >> 64);
}

// A hash of a short text (names and identifiers have at most 32 bytes),
// read in words without passing its end.
std::uint64_t HashText(std::string_view text) {
  const char* p = text.data();
  std::size_t n = text.size();
  std::uint64_t hash = Mix(0x243F6A8885A308D3ULL, n);
  if (n >= 8) {
    for (; n > 8; p += 8, n -= 8) hash = Mix(hash, Load64(p));
    return Mix(hash, Load64(p + n - 8));  // the last word may overlap
  }
  if (n >= 4) return Mix(hash, Load32(p) | Load32(p + n - 4) << 32);
  if (n > 0)
    return Mix(hash, static_cast<unsigned char>(p[0]) |
                         static_cast<unsigned char>(p[n / 2]) << 8 |
                         static_cast<unsigned char>(p[n - 1]) << 16);
  return hash;
}

constexpr std::uint32_t kSlotEntryMask = 0xFFFFFF;

std::uint32_t SlotTag(std::uint64_t hash) {
  return static_cast<std::uint32_t>(hash >> 56) << 24;
}

// Where the search for a hash starts in a table of `size` slots.
std::size_t SlotIndex(std::uint64_t hash, std::size_t size) {
  return static_cast<std::size_t>(
      (static_cast<std::uint64_t>(static_cast<std::uint32_t>(hash)) * size) >>
      32);
}

// How many records ahead the collection computes hashes and prefetches
// their slots, so that the slots' cache misses overlap.
constexpr std::size_t kHashAhead = 8;

}  // namespace

std::string_view CustomMediaList::Id(const Span& span) const {
  return std::string_view(text_).substr(span.pos, span.id_length);
}

std::string_view CustomMediaList::Name(const Span& span) const {
  return std::string_view(text_).substr(span.pos + span.id_length + 1,
                                        span.name_length);
}

// The slot that holds `text`, or the empty slot where it belongs.
template <typename Field>
std::uint32_t* CustomMediaList::FindSlot(Slots& slots, std::string_view text,
                                         std::uint64_t hash,
                                         Field field) const {
  std::uint32_t tag = SlotTag(hash);
  std::size_t size = slots.size();
  std::size_t i = SlotIndex(hash, size);
  for (;; i = i + 1 == size ? 0 : i + 1) {
    std::uint32_t& slot = slots[i];
    if (slot == 0 ||
        ((slot & ~kSlotEntryMask) == tag &&
         (this->*field)(entries_[(slot & kSlotEntryMask) - 1]) == text))
      return &slot;
  }
}

CustomMediaList::Hashes CustomMediaList::HashSpan(const Span& span) const {
  return Hashes{HashText(Name(span)), HashText(Id(span))};
}

// Adds `span` as entry `entry` to both indexes unless its name or its
// identifier is there already.
bool CustomMediaList::Insert(const Span& span, std::size_t entry,
                             const Hashes& hashes) const {
  std::uint32_t* name_slot =
      FindSlot(names_, Name(span), hashes.name, &CustomMediaList::Name);
  std::uint32_t* id_slot =
      FindSlot(ids_, Id(span), hashes.id, &CustomMediaList::Id);
  if (*name_slot != 0 || *id_slot != 0) return false;
  *name_slot = SlotTag(hashes.name) | static_cast<std::uint32_t>(entry + 1);
  *id_slot = SlotTag(hashes.id) | static_cast<std::uint32_t>(entry + 1);
  return true;
}

// Gives the indexes room for `count` entries, at most two thirds full; the
// first `listed` entries are indexed again if they must grow.
void CustomMediaList::Reserve(std::size_t count, std::size_t listed) const {
  if (count * 3 <= names_.size() * 2) return;
  std::size_t size = std::max<std::size_t>(16, count + count / 2 + 1);
  names_.assign(size, 0);
  ids_.assign(size, 0);
  for (std::size_t e = 0; e < listed; ++e)
    Insert(entries_[e], e, HashSpan(entries_[e]));
}

// Collects the records of the pending text: first every line's record in
// file order, then, with the indexes sized for all of them, the ones whose
// name and identifier are new, kept in place.
void CustomMediaList::Collect() const {
  if (source_) {
    std::function<std::string()> read = std::move(source_);
    source_ = nullptr;
    std::string text = read();
    if (text_.empty())
      text_ = std::move(text);
    else
      text_.append(text);
  }
  if (pending_ == text_.size()) return;
  std::string_view text = std::string_view(text_).substr(pending_);
  std::size_t listed = entries_.size();
  // A record takes at least 16 bytes; what is reserved but not used is never
  // touched, so it costs no memory.
  entries_.reserve(listed + text.size() / kRecordNamePos + 1);
  LineReader reader(text);
  std::string_view line;
  while (reader.ReadRawLine(&line)) {
    std::optional<CustomTapeRecord> record =
        FindCustomTapeRecord(line.substr(0, line.find('\0')));
    if (!record || record->id.data() - text_.data() > UINT32_MAX) continue;
    entries_.push_back(
        Span{static_cast<std::uint32_t>(record->id.data() - text_.data()),
             static_cast<std::uint8_t>(record->id.size()),
             static_cast<std::uint8_t>(record->name.size())});
  }
  pending_ = text_.size();
  IndexCollected(listed,
                 std::min<std::size_t>(entries_.size(), kMaxCustomMediaCount));
}

// Indexes the records collected at entries `listed` to `found`, keeping
// those that are new. The hashes are computed a few records ahead, with
// their slots prefetched.
void CustomMediaList::IndexCollected(std::size_t listed,
                                     std::size_t found) const {
  Reserve(found, listed);
  Hashes ahead[kHashAhead];
  auto hash_ahead = [&](std::size_t e) {
    Hashes hashes = HashSpan(entries_[e]);
    __builtin_prefetch(&names_[SlotIndex(hashes.name, names_.size())]);
    __builtin_prefetch(&ids_[SlotIndex(hashes.id, ids_.size())]);
    ahead[e % kHashAhead] = hashes;
  };
  for (std::size_t e = listed; e < found && e < listed + kHashAhead; ++e)
    hash_ahead(e);
  std::size_t kept = listed;
  for (std::size_t e = listed; e < found; ++e) {
    Hashes hashes = ahead[e % kHashAhead];
    if (e + kHashAhead < found) hash_ahead(e + kHashAhead);
    if (Insert(entries_[e], kept, hashes)) entries_[kept++] = entries_[e];
  }
  entries_.resize(kept);
}

int CustomMediaList::nCount() const {
  Collect();
  return static_cast<int>(entries_.size());
}

CustomMedia CustomMediaList::Entry(int i) const {
  Collect();
  const Span& span = entries_[static_cast<std::size_t>(i)];
  return CustomMedia{Name(span), Id(span)};
}

int CustomMediaList::FindName(std::string_view name) const {
  if (nCount() == 0) return -1;
  std::uint32_t slot =
      *FindSlot(names_, name, HashText(name), &CustomMediaList::Name);
  return static_cast<int>(slot & kSlotEntryMask) - 1;
}

int CustomMediaList::FindId(std::string_view id) const {
  if (nCount() == 0) return -1;
  std::uint32_t slot = *FindSlot(ids_, id, HashText(id), &CustomMediaList::Id);
  return static_cast<int>(slot & kSlotEntryMask) - 1;
}

int AddCustomMedia(CustomMediaList* list, std::string_view name,
                   std::string_view id) {
  if (name.size() > kMaxLabelNameLength || id.size() > kMaxLabelNameLength)
    return -1;
  if (list->FindName(name) >= 0 || list->FindId(id) >= 0) return list->nCount();
  std::string& text = list->text_;
  if (list->entries_.size() >= kMaxCustomMediaCount || text.size() > UINT32_MAX)
    return -1;
  CustomMediaList::Span span{static_cast<std::uint32_t>(text.size()),
                             static_cast<std::uint8_t>(id.size()),
                             static_cast<std::uint8_t>(name.size())};
  text.append(id).append("/").append(name);
  list->pending_ = text.size();
  std::size_t count = list->entries_.size();
  // Grown (rarely: a loaded list is sized for its file) with room to spare.
  if ((count + 1) * 3 > list->names_.size() * 2)
    list->Reserve(2 * (count + 1), count);
  list->Insert(span, count, list->HashSpan(span));
  list->entries_.push_back(span);
  return list->nCount();
}

void AddCustomMediaSource(CustomMediaList* list,
                          std::function<std::string()> read) {
  list->Collect();
  list->source_ = std::move(read);
}

void AddCustomMediaSource(CustomMediaList* list, std::string text) {
  AddCustomMediaSource(
      list, [text = std::move(text)]() mutable { return std::move(text); });
}

int GetParamType(int index, const RcInfo* pRcInfo) {
  if (pRcInfo == nullptr) AssertFail("pRcInfo", 561, "GetParamType");
  if (index < 0 || index >= pRcInfo->nItemCount || index >= kParamItemCount)
    return PARAM_TYPE_INVALID;
  return pRcInfo->pItems[index].nType;
}

std::int32_t ToNumber(std::string_view text) {
  std::string copy(text);
  long number = std::strtol(copy.c_str(), nullptr, 10);
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(number));
}

int SetRangeValue(int index, std::string_view text, RcInfo* pRcInfo,
                  int check) {
  ParamItem& item = pRcInfo->pItems[index];
  std::int32_t number = ToNumber(text);
  if (check && (number < item.nMin || number > item.nMax)) return -3;
  item.nValue = static_cast<std::int16_t>(static_cast<std::uint16_t>(number));
  return 0;
}

int SetSelectValue(int index, std::string_view text, RcInfo* pRcInfo,
                   int check) {
  ParamItem& item = pRcInfo->pItems[index];
  for (int i = 0; i < item.nValueCount; ++i) {
    if (text != item.ppszValue[i]) continue;
    if (check && item.nAllowed[i] != 1) {
      item.nSelect = -1;
      return -2;
    }
    item.nSelect = static_cast<std::int16_t>(i);
    return 0;
  }
  return -1;
}

int ApplySelectValue(int index, std::string_view text, RcInfo* pRcInfo) {
  return SetSelectValue(index, text, pRcInfo, 1);
}

int FindCommandIndex(const RcInfo& rc, std::string_view text) {
  for (int i = 0; i < rc.nItemCount && i < kParamItemCount; ++i) {
    const char* command = rc.pItems[i].pszCommand;
    if (command != nullptr && text == command) return i;
  }
  return -1;
}

int SplitParamLine(const RcInfo& rc, std::string_view line,
                   std::string* value) {
  std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return -2;
  value->assign(line.substr(equals + 1));
  std::string_view key = line.substr(0, equals);
  for (int i = 0; i < rc.nItemCount && i < kParamItemCount; ++i) {
    if (key == rc.pItems[i].pszName) return i;
  }
  return -1;
}

std::string& RemoveBlanks(std::string& line) {
  std::erase_if(line, [](char c) { return c == ' ' || c == '\t'; });
  return line;
}

int DebugTrace(const char* /*format*/, ...) { return 0; }

}  // namespace zt
