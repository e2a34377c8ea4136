// SPDX-License-Identifier: Apache-2.0
#include "common/custom_media.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "common/label_format.h"

namespace zt {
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
// read in words without passing its end. Names and identifiers start from
// different seeds, so that a name equal to an identifier hashes apart.
std::uint64_t HashText(std::string_view text, std::uint64_t seed) {
  const char* p = text.data();
  std::size_t n = text.size();
  std::uint64_t hash = Mix(seed, n);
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

constexpr std::uint64_t kNameSeed = 0x243F6A8885A308D3ULL;
constexpr std::uint64_t kIdSeed = 0x13198A2E03707344ULL;

// A Bloom filter of hashes, 8 bits for each text it is sized for, in
// blocks of 512 bits: the three bits of a hash lie in one block, one cache
// line. It tells for sure that a text was not seen.
class SeenFilter {
 public:
  explicit SeenFilter(std::size_t texts)
      : blocks_(texts / 64 + 1),
        bits_(blocks_ * kBlockBytes, /*zeroed=*/true) {}

  void Prefetch(std::uint64_t hash) const { __builtin_prefetch(Block(hash)); }

  /// Marks the hash as seen; true when it may have been seen before.
  bool Insert(std::uint64_t hash) {
    std::uint64_t* words = Block(hash);
    bool seen = true;
    for (int i = 0; i < 3; ++i) {
      unsigned bit = static_cast<unsigned>(hash >> (9 * i)) & 511;
      std::uint64_t mask = std::uint64_t{1} << (bit & 63);
      seen = seen && (words[bit >> 6] & mask) != 0;
      words[bit >> 6] |= mask;
    }
    return seen;
  }

 private:
  std::uint64_t* Block(std::uint64_t hash) const {
    auto block = static_cast<std::size_t>(
        (static_cast<__uint128_t>(hash) * blocks_) >> 64);
    return reinterpret_cast<std::uint64_t*>(bits_.data() + block * kBlockBytes);
  }

  static constexpr std::size_t kBlockBytes = 64;
  std::size_t blocks_;
  LargeMemory bits_;
};

// The texts of a kind (names or identifiers) that entries repeat: an
// open-addressing hash table whose slots hold 7 bits of the text's hash,
// whether an entry kept so far has the text, and the number + 1 of an entry
// that has it. Most texts looked up are not in it; the tags spare comparing
// them, and the free slots end the look. A table of a few texts for many
// entries (the filter's false alarms in a list without repeats) is kept at
// most half full, so that a miss looks at few slots; a large one (a list
// of many repeats) at most four fifths full, for the memory.
class RepeatedTexts {
 public:
  /// Room for about `texts` texts, of `entries` entries, before the table
  /// grows.
  RepeatedTexts(std::size_t texts, std::size_t entries)
      : roomy_(texts <= entries / 8) {
    Allocate(texts);
  }

  void Prefetch(std::uint64_t hash) const {
    __builtin_prefetch(Slots() + Start(hash));
  }

  /// Adds the text `text` (of hash `hash`) of `entry` unless it is there.
  template <typename TextOf>
  void Add(std::uint64_t hash, std::string_view text, std::uint32_t entry,
           TextOf text_of) {
    if (Find(hash, text, text_of) != nullptr) return;
    if ((roomy_ ? 2 : 5) * (used_ + 1) > (roomy_ ? 1 : 4) * size_)
      Grow(text_of);
    *FreeSlot(hash) = Tag(hash) | (entry + 1);
    ++used_;
  }

  /// The slot of the text `text` (of hash `hash`), or null when it is not
  /// there.
  template <typename TextOf>
  std::uint32_t* Find(std::uint64_t hash, std::string_view text,
                      TextOf text_of) {
    std::uint32_t tag = Tag(hash);
    std::uint32_t* slots = Slots();
    for (std::size_t i = Start(hash);; i = i + 1 == size_ ? 0 : i + 1) {
      std::uint32_t slot = slots[i];
      if (slot == 0) return nullptr;
      if ((slot & kTagMask) == tag && text_of((slot & kEntryMask) - 1) == text)
        return &slots[i];
    }
  }

  bool empty() const { return used_ == 0; }

  /// Whether the text of `slot` belongs to a kept entry.
  static bool Kept(std::uint32_t slot) { return (slot & kKeptBit) != 0; }
  static void MarkKept(std::uint32_t* slot) { *slot |= kKeptBit; }

 private:
  static constexpr std::uint32_t kEntryMask = 0xFFFFFF;
  static constexpr std::uint32_t kKeptBit = 0x1000000;
  static constexpr std::uint32_t kTagMask = 0xFE000000;
  static_assert(kMaxCustomMediaCount < kEntryMask);

  static std::uint32_t Tag(std::uint64_t hash) {
    // The start comes from the hash's high bits, the tag from its low ones.
    return static_cast<std::uint32_t>(hash & 0x7F) << 25;
  }

  void Allocate(std::size_t texts) {
    size_ = (roomy_ ? 2 * texts : texts + texts / 4) + 16;
    memory_ = LargeMemory(size_ * sizeof(std::uint32_t), /*zeroed=*/true);
    used_ = 0;
  }
  std::uint32_t* Slots() const {
    return reinterpret_cast<std::uint32_t*>(memory_.data());
  }
  std::size_t Start(std::uint64_t hash) const {
    return static_cast<std::size_t>(
        (static_cast<__uint128_t>(hash) * size_) >> 64);
  }
  std::uint32_t* FreeSlot(std::uint64_t hash) {
    std::uint32_t* slots = Slots();
    std::size_t i = Start(hash);
    while (slots[i] != 0) i = i + 1 == size_ ? 0 : i + 1;
    return &slots[i];
  }

  // Moves the texts to a table a quarter larger. Rare: the table is sized
  // for the repeated texts that the filter counted, which it misses only
  // where its second mark was a false alarm.
  template <typename TextOf>
  void Grow(TextOf text_of) {
    LargeMemory old = std::move(memory_);
    std::size_t old_size = size_;
    Allocate(used_ + used_ / 4);
    const auto* old_slots = reinterpret_cast<const std::uint32_t*>(old.data());
    for (std::size_t i = 0; i < old_size; ++i) {
      std::uint32_t slot = old_slots[i];
      if (slot == 0) continue;
      *FreeSlot(text_of.Hash((slot & kEntryMask) - 1)) = slot;
      ++used_;
    }
  }

  bool roomy_;
  std::size_t size_ = 0;
  std::size_t used_ = 0;
  LargeMemory memory_;
};

// How many entries ahead their hashes are computed and their places in a
// table prefetched, so that the cache misses overlap.
constexpr std::size_t kHashAhead = 8;

// Calls `visit(i, hashes)` for each entry i < n, having called
// `prefetch(hashes)` kHashAhead entries before.
template <typename HashOf, typename Prefetch, typename Visit>
void ForEachHashed(std::uint32_t n, HashOf hash_of, Prefetch prefetch,
                   Visit visit) {
  Hashes ahead[kHashAhead];
  auto compute = [&](std::uint32_t i) {
    ahead[i % kHashAhead] = hash_of(i);
    prefetch(ahead[i % kHashAhead]);
  };
  for (std::uint32_t i = 0; i < n && i < kHashAhead; ++i) compute(i);
  for (std::uint32_t i = 0; i < n; ++i) {
    Hashes hashes = ahead[i % kHashAhead];
    if (i + kHashAhead < n) compute(i + kHashAhead);
    visit(i, hashes);
  }
}

// One bit for each entry of a list.
class EntryBits {
 public:
  explicit EntryBits(std::size_t entries)
      : memory_(entries / 8 + 1, /*zeroed=*/true) {}
  bool Get(std::size_t i) const {
    return (Bytes()[i / 8] >> (i % 8) & 1) != 0;
  }
  void Set(std::size_t i) {
    Bytes()[i / 8] |= static_cast<unsigned char>(1u << (i % 8));
  }

 private:
  unsigned char* Bytes() const {
    return reinterpret_cast<unsigned char*>(memory_.data());
  }
  LargeMemory memory_;
};

// A second hash of a text, for the filter's second mark of a text seen
// twice.
std::uint64_t Again(std::uint64_t hash) {
  return Mix(hash, 0xA4093822299F31D0ULL);
}

// The entries whose name or identifier may have been seen before, as a
// Bloom filter tells while the entries come in order, marked apart for
// names and identifiers. A text seen twice is marked in the filter a second
// time, under a second hash: the count of texts whose second mark was not
// yet there sizes the tables of the repeated texts. The last few entries
// wait with their hashes until their blocks of the filter are in the cache.
class SuspectFinder {
 public:
  /// For lists of at most `entries` entries.
  explicit SuspectFinder(std::size_t entries)
      : seen_(2 * entries), names_(entries), ids_(entries) {}

  void Add(std::uint32_t entry, const Hashes& hashes) {
    seen_.Prefetch(hashes.name);
    seen_.Prefetch(hashes.id);
    if (waiting_ == kHashAhead) {
      Check(ring_[first_]);
      ring_[first_] = {entry, hashes};
      first_ = (first_ + 1) % kHashAhead;
    } else {
      ring_[(first_ + waiting_++) % kHashAhead] = {entry, hashes};
    }
  }

  /// Checks the entries that still wait, once every entry was added, and
  /// lets the filter go.
  void Finish() {
    for (std::size_t k = 0; k < waiting_; ++k)
      Check(ring_[(first_ + k) % kHashAhead]);
    waiting_ = 0;
    seen_ = SeenFilter(0);
  }

  /// Whether any entry may repeat a text.
  bool any() const { return any_; }

  /// The entries whose name (identifier) may have been seen before.
  const EntryBits& name_suspects() const { return names_; }
  const EntryBits& id_suspects() const { return ids_; }
  /// About how many names (identifiers) are repeated, false alarms
  /// included.
  std::size_t repeated_names() const { return repeated_names_; }
  std::size_t repeated_ids() const { return repeated_ids_; }

 private:
  struct Waiting {
    std::uint32_t entry;
    Hashes hashes;
  };

  void Check(const Waiting& w) {
    if (seen_.Insert(w.hashes.name)) {
      any_ = true;
      names_.Set(w.entry);
      if (!seen_.Insert(Again(w.hashes.name))) ++repeated_names_;
    }
    if (seen_.Insert(w.hashes.id)) {
      any_ = true;
      ids_.Set(w.entry);
      if (!seen_.Insert(Again(w.hashes.id))) ++repeated_ids_;
    }
  }

  SeenFilter seen_;
  EntryBits names_;
  EntryBits ids_;
  std::size_t repeated_names_ = 0;
  std::size_t repeated_ids_ = 0;
  bool any_ = false;
  Waiting ring_[kHashAhead];
  std::size_t first_ = 0;
  std::size_t waiting_ = 0;
};

// The entries (`count` of them) to drop: those that have the name or the
// identifier of an entry kept before. Most lists have no repeats at all,
// so the exact test looks only at the texts that a filter said may repeat:
// the texts of the suspects (SuspectFinder) go into a table for names and
// one for identifiers, and then, in order, an entry whose text is in a
// table is dropped when a kept entry has that text, and otherwise kept.
// A table holds each repeated text once, however often it repeats: its
// memory grows with the number of different texts that repeat (at most
// half the entries, and false alarms), not with the number of repeats.
template <typename TextOf>
EntryBits FindRepeats(std::size_t count, const SuspectFinder& finder,
                      TextOf name_of, TextOf id_of) {
  const EntryBits& name_suspects = finder.name_suspects();
  const EntryBits& id_suspects = finder.id_suspects();
  // With room for the filter's false alarms (an eighth more).
  RepeatedTexts names(finder.repeated_names() + finder.repeated_names() / 8,
                      count);
  RepeatedTexts ids(finder.repeated_ids() + finder.repeated_ids() / 8, count);
  for (std::uint32_t i = 0; i < count; ++i) {
    if (name_suspects.Get(i)) names.Add(name_of.Hash(i), name_of(i), i, name_of);
    if (id_suspects.Get(i)) ids.Add(id_of.Hash(i), id_of(i), i, id_of);
  }
  auto hash_of = [&](std::uint32_t i) {
    return Hashes{names.empty() ? 0 : name_of.Hash(i),
                  ids.empty() ? 0 : id_of.Hash(i)};
  };
  EntryBits dropped(count);
  ForEachHashed(
      static_cast<std::uint32_t>(count), hash_of,
      [&](const Hashes& h) {
        if (!names.empty()) names.Prefetch(h.name);
        if (!ids.empty()) ids.Prefetch(h.id);
      },
      [&](std::uint32_t i, const Hashes& h) {
        std::uint32_t* name =
            names.empty() ? nullptr : names.Find(h.name, name_of(i), name_of);
        std::uint32_t* id =
            ids.empty() ? nullptr : ids.Find(h.id, id_of(i), id_of);
        if ((name != nullptr && RepeatedTexts::Kept(*name)) ||
            (id != nullptr && RepeatedTexts::Kept(*id))) {
          dropped.Set(i);
          return;
        }
        if (name != nullptr) RepeatedTexts::MarkKept(name);
        if (id != nullptr) RepeatedTexts::MarkKept(id);
      });
  return dropped;
}

}  // namespace

std::string_view CustomMediaList::Id(std::uint32_t entry) const {
  if ((entry & kAdded) != 0) {
    const char* p = added_.data() + (entry & ~kAdded);
    return {p + 2, static_cast<unsigned char>(p[0])};
  }
  return {text_.data() + entry, kLabelFormatIdLength};
}

// A record's name ends after the length that the record gives, or at the
// end of its line, or at a NUL byte, whichever comes first.
std::string_view CustomMediaList::Name(std::uint32_t entry) const {
  if ((entry & kAdded) != 0) {
    const char* p = added_.data() + (entry & ~kAdded);
    return {p + 2 + static_cast<unsigned char>(p[0]),
            static_cast<unsigned char>(p[1])};
  }
  const char* record = text_.data() + entry;
  std::size_t limit = static_cast<std::size_t>(
      HexDigitValue(record[kNameLengthPos]) * 16 +
      HexDigitValue(record[kNameLengthPos + 1]));
  limit = std::min(limit, text_length_ - entry - kRecordNamePos);
  const char* name = record + kRecordNamePos;
  std::size_t length = 0;
  while (length < limit && name[length] != '\n' && name[length] != '\0')
    ++length;
  return {name, length};
}

CustomMedia CustomMediaList::Entry(int i) const {
  std::uint32_t entry = entries_[static_cast<std::size_t>(i)];
  return CustomMedia{Name(entry), Id(entry)};
}

int CustomMediaList::FindName(std::string_view name) const {
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (Name(entries_[i]) == name) return static_cast<int>(i);
  }
  return -1;
}

int CustomMediaList::FindId(std::string_view id) const {
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (Id(entries_[i]) == id) return static_cast<int>(i);
  }
  return -1;
}

int AddCustomMedia(CustomMediaList* list, std::string_view name,
                   std::string_view id) {
  if (name.size() > kMaxLabelNameLength || id.size() > kMaxLabelNameLength)
    return -1;
  if (list->FindName(name) >= 0 || list->FindId(id) >= 0) return list->nCount();
  std::string& added = list->added_;
  if (list->entries_.size() >= kMaxCustomMediaCount ||
      added.size() >= CustomMediaList::kAdded)
    return -1;
  auto entry = static_cast<std::uint32_t>(added.size()) | CustomMediaList::kAdded;
  added.push_back(static_cast<char>(id.size()));
  added.push_back(static_cast<char>(name.size()));
  added.append(id).append(name);
  list->entries_.PushBack(entry);
  return list->nCount();
}

namespace {

// Calls `add` with the record of each line of `text` that holds one, in
// order. A line ends at its newline or its first NUL byte.
template <typename Add>
void ForEachRecord(std::string_view text, Add add) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t newline = text.find('\n', start);
    std::size_t end = newline == std::string_view::npos ? text.size() : newline;
    std::string_view line = text.substr(start, end - start);
    std::optional<CustomTapeRecord> record =
        FindCustomTapeRecord(line.substr(0, line.find('\0')));
    if (record) add(*record);
    start = end + 1;
  }
}

}  // namespace

void AddCustomMediaRecords(CustomMediaList* list, LargeMemory text,
                           std::size_t length) {
  std::string_view all(text.data(), std::min(length, text.size()));
  if (list->text_length_ != 0 || all.size() >= CustomMediaList::kAdded) {
    // The entries point into one text: the records of another are copied.
    ForEachRecord(all, [&](const CustomTapeRecord& record) {
      AddCustomMedia(list, record.name, record.id);
    });
    return;
  }
  list->text_ = std::move(text);
  list->text_length_ = all.size();
  LargeArray<std::uint32_t>& entries = list->entries_;
  // A record takes at least 16 bytes.
  entries.Reserve(entries.size() + all.size() / kRecordNamePos + 1);
  SuspectFinder finder(entries.capacity());
  // A text of the list, with its seed: the entries are positions in the
  // list's own text, or in its added formats.
  struct Texts {
    std::uint64_t seed;
    bool name;
    const CustomMediaList* list;
    std::string_view operator()(std::uint32_t i) const {
      std::uint32_t entry = list->entries_[i];
      return name ? list->Name(entry) : list->Id(entry);
    }
    std::uint64_t Hash(std::uint32_t i) const {
      return HashText((*this)(i), seed);
    }
  };
  Texts name_of{kNameSeed, true, list};
  Texts id_of{kIdSeed, false, list};
  for (std::uint32_t i = 0; i < entries.size(); ++i)
    finder.Add(i, Hashes{name_of.Hash(i), id_of.Hash(i)});
  ForEachRecord(all, [&](const CustomTapeRecord& record) {
    if (entries.size() >= kMaxCustomMediaCount) return;
    auto i = static_cast<std::uint32_t>(entries.size());
    entries.PushBack(static_cast<std::uint32_t>(record.id.data() - all.data()));
    finder.Add(i, Hashes{HashText(record.name, kNameSeed),
                         HashText(record.id, kIdSeed)});
  });
  finder.Finish();
  if (!finder.any()) return;
  std::size_t count = entries.size();
  EntryBits dropped = FindRepeats(count, finder, name_of, id_of);
  std::size_t kept = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (!dropped.Get(i)) entries[kept++] = entries[i];
  }
  entries.Shrink(kept);
}

void AddCustomMediaRecords(CustomMediaList* list, std::string_view text) {
  LargeMemory copy(text.size(), /*zeroed=*/false);
  if (!text.empty()) std::memcpy(copy.data(), text.data(), text.size());
  AddCustomMediaRecords(list, std::move(copy), text.size());
}

}  // namespace zt
