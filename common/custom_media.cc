// SPDX-License-Identifier: Apache-2.0
#include "common/custom_media.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "common/label_format.h"

namespace zt {
namespace {

std::uint64_t Load64(const char* p) {
  std::uint64_t word;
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
  std::uint64_t word = 0;
  if (n > 0) std::memcpy(&word, p, n);
  return Mix(hash, word);
}

constexpr std::uint64_t kNameSeed = 0x243F6A8885A308D3ULL;
constexpr std::uint64_t kIdSeed = 0x13198A2E03707344ULL;

// One bit for each of a number of things, all clear at first.
class Bits {
 public:
  explicit Bits(std::size_t count) : memory_(count / 8 + 1, /*zeroed=*/true) {}
  bool Get(std::size_t i) const { return (Bytes()[i / 8] >> (i % 8) & 1) != 0; }
  void Set(std::size_t i) {
    Bytes()[i / 8] |= static_cast<unsigned char>(1u << (i % 8));
  }
  void Prefetch(std::size_t i) const { __builtin_prefetch(Bytes() + i / 8); }

 private:
  unsigned char* Bytes() const {
    return reinterpret_cast<unsigned char*>(memory_.data());
  }
  LargeMemory memory_;
};

// A Bloom filter of hashes, 8 bits for each text it is sized for, in blocks
// of 512 bits: the three bits of a hash lie in one block, one cache line.
// It tells for sure that a text was not seen.
class SeenFilter {
 public:
  explicit SeenFilter(std::size_t texts)
      : blocks_(texts * 8 / kBlockBits + 1), bits_(blocks_ * kBlockBits) {}
  void Prefetch(std::uint64_t hash) const { bits_.Prefetch(Block(hash)); }

  /// Marks the hash as seen; true when it may have been seen before.
  bool Insert(std::uint64_t hash) {
    bool seen = true;
    for (int i = 0; i < 3; ++i) {
      std::size_t bit = Block(hash) + (hash >> (9 * i) & (kBlockBits - 1));
      seen = seen && bits_.Get(bit);
      bits_.Set(bit);
    }
    return seen;
  }

 private:
  static constexpr std::size_t kBlockBits = 512;
  // The first bit of the hash's block.
  std::size_t Block(std::uint64_t hash) const {
    return static_cast<std::size_t>(
               (static_cast<__uint128_t>(hash) * blocks_) >> 64) *
           kBlockBits;
  }
  std::size_t blocks_;
  Bits bits_;
};

// A second hash of a text, for its second mark in the filter.
std::uint64_t Again(std::uint64_t hash) {
  return Mix(hash, 0xA4093822299F31D0ULL);
}

// The entries whose name or identifier may have been seen before, apart for
// names and identifiers, as a Bloom filter tells while the entries come in
// order. A text seen twice is marked in the filter a second time, under a
// second hash: the count of texts whose second mark was not yet there sizes
// the tables of the repeated texts. An entry waits for the next one while
// its blocks of the filter come into the cache.
class SuspectFinder {
 public:
  /// For lists of at most `entries` entries.
  explicit SuspectFinder(std::size_t entries)
      : names(entries), ids(entries), seen_(2 * entries) {}

  void Add(std::uint32_t entry, std::uint64_t name, std::uint64_t id) {
    seen_.Prefetch(name);
    seen_.Prefetch(id);
    MarkWaiting();
    waiting_ = {entry + 1, name, id};
  }
  /// Once every entry was added: marks the last one and lets the filter go.
  void Finish() {
    MarkWaiting();
    seen_ = SeenFilter(0);
  }

  Bits names;  // the entries whose name may have been seen before
  Bits ids;
  std::size_t repeated_names = 0;  // about how many names repeat
  std::size_t repeated_ids = 0;
  bool any = false;  // whether any entry may repeat a text

 private:
  void MarkWaiting() {
    if (waiting_.entry == 0) return;
    Mark(waiting_.name, &names, &repeated_names);
    Mark(waiting_.id, &ids, &repeated_ids);
    waiting_.entry = 0;
  }
  void Mark(std::uint64_t hash, Bits* marked, std::size_t* repeated) {
    if (!seen_.Insert(hash)) return;
    any = true;
    marked->Set(waiting_.entry - 1);
    if (!seen_.Insert(Again(hash))) ++*repeated;
  }

  SeenFilter seen_;
  struct {
    std::uint32_t entry;  // the number + 1 of the entry that waits, or 0
    std::uint64_t name, id;
  } waiting_{};
};

// The texts of one kind (names or identifiers) that entries repeat, each
// once however often it repeats: an open-addressing hash table whose slots
// hold 7 bits of the text's hash, whether a kept entry has the text, and the
// number + 1 of an entry that has it. Most texts looked up are not in it;
// the tags spare comparing them, and the free slots end the look. A table
// of a few texts for many entries (the filter's false alarms in a list
// without repeats) is kept at most half full, so that a miss looks at few
// slots; a large one (a list of many repeats) at most four fifths full, for
// the memory.
template <typename TextOf>
class RepeatedTexts {
 public:
  static constexpr std::uint32_t kEntryMask = 0xFFFFFF;
  static constexpr std::uint32_t kKeptBit = 0x1000000;
  static_assert(kMaxCustomMediaCount < kEntryMask);

  /// Room for about `texts` texts, of `entries` entries, before it grows.
  RepeatedTexts(std::size_t texts, std::size_t entries, TextOf text_of)
      : roomy_(texts <= entries / 8), text_of_(text_of) {
    Allocate(texts);
  }

  /// The slot of entry `entry`'s text, or the free slot (0) where it would go.
  std::uint32_t* Slot(std::uint32_t entry) {
    std::uint64_t hash = text_of_.Hash(entry);
    for (std::size_t i = Start(hash);; i = i + 1 == size_ ? 0 : i + 1) {
      std::uint32_t* slot =
          reinterpret_cast<std::uint32_t*>(memory_.data()) + i;
      if (*slot == 0 || ((*slot & ~kKeptBit & ~kEntryMask) == Tag(hash) &&
                         text_of_((*slot & kEntryMask) - 1) == text_of_(entry)))
        return slot;
    }
  }

  /// Adds entry `entry`'s text unless it is there.
  void Add(std::uint32_t entry) {
    if (*Slot(entry) != 0) return;
    if ((roomy_ ? 2 : 5) * (used_ + 1) > (roomy_ ? 1 : 4) * size_) Grow();
    *Slot(entry) = Tag(text_of_.Hash(entry)) | (entry + 1);
    ++used_;
  }
  bool empty() const { return used_ == 0; }

 private:
  // The start comes from the hash's high bits, the tag from its low ones.
  static std::uint32_t Tag(std::uint64_t hash) {
    return static_cast<std::uint32_t>(hash & 0x7F) << 25;
  }
  std::size_t Start(std::uint64_t hash) const {
    return static_cast<std::size_t>((static_cast<__uint128_t>(hash) * size_) >>
                                    64);
  }
  void Allocate(std::size_t texts) {
    size_ = (roomy_ ? 2 * texts : texts + texts / 4) + 16;
    memory_ = LargeMemory(size_ * sizeof(std::uint32_t), /*zeroed=*/true);
    used_ = 0;
  }
  // Moves the texts to a table twice as large: only where the filter's
  // count of repeated texts fell short.
  void Grow() {
    LargeMemory old = std::move(memory_);
    Allocate(2 * used_);
    for (std::size_t i = 0; i < old.size() / sizeof(std::uint32_t); ++i) {
      std::uint32_t slot =
          reinterpret_cast<const std::uint32_t*>(old.data())[i];
      if (slot == 0) continue;
      *Slot((slot & kEntryMask) - 1) = slot;
      ++used_;
    }
  }

  bool roomy_;
  TextOf text_of_;
  std::size_t size_ = 0;
  std::size_t used_ = 0;
  LargeMemory memory_;
};

// The entries (`count` of them) to drop: those that have the name or the
// identifier of an entry kept before. The texts of the suspects go into a
// table for names and one for identifiers, and then, in order, an entry
// whose text is in a table is dropped when a kept entry has that text, and
// otherwise kept. So the memory grows with the number of different texts
// that repeat, not with the number of repeats.
template <typename TextOf>
Bits FindRepeats(std::uint32_t count, const SuspectFinder& finder,
                 TextOf name_of, TextOf id_of) {
  // With room for the filter's false alarms (an eighth more).
  RepeatedTexts names(finder.repeated_names + finder.repeated_names / 8, count,
                      name_of);
  RepeatedTexts ids(finder.repeated_ids + finder.repeated_ids / 8, count,
                    id_of);
  for (std::uint32_t i = 0; i < count; ++i) {
    if (finder.names.Get(i)) names.Add(i);
    if (finder.ids.Get(i)) ids.Add(i);
  }
  constexpr std::uint32_t kKept = RepeatedTexts<TextOf>::kKeptBit;
  std::uint32_t none = 0;  // the slot of a text that no table holds
  Bits dropped(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t* name = names.empty() ? &none : names.Slot(i);
    std::uint32_t* id = ids.empty() ? &none : ids.Slot(i);
    if (((*name | *id) & kKept) != 0) {
      dropped.Set(i);
    } else {
      if (*name != 0) *name |= kKept;
      if (*id != 0) *id |= kKept;
    }
  }
  return dropped;
}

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
  std::size_t limit =
      static_cast<std::size_t>(HexDigitValue(record[kNameLengthPos]) * 16 +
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
  auto entry =
      static_cast<std::uint32_t>(added.size()) | CustomMediaList::kAdded;
  added.push_back(static_cast<char>(id.size()));
  added.push_back(static_cast<char>(name.size()));
  added.append(id).append(name);
  list->entries_.PushBack(entry);
  return list->nCount();
}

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
  // The name or the identifier of entry i, and its hash.
  struct Texts {
    bool name;
    const CustomMediaList* list;
    std::string_view operator()(std::uint32_t i) const {
      std::uint32_t entry = list->entries_[i];
      return name ? list->Name(entry) : list->Id(entry);
    }
    std::uint64_t Hash(std::uint32_t i) const {
      return HashText((*this)(i), name ? kNameSeed : kIdSeed);
    }
  };
  Texts name_of{true, list};
  Texts id_of{false, list};
  SuspectFinder finder(entries.capacity());
  for (std::uint32_t i = 0; i < entries.size(); ++i)
    finder.Add(i, name_of.Hash(i), id_of.Hash(i));
  ForEachRecord(all, [&](const CustomTapeRecord& record) {
    if (entries.size() >= kMaxCustomMediaCount) return;
    finder.Add(static_cast<std::uint32_t>(entries.size()),
               HashText(record.name, kNameSeed), HashText(record.id, kIdSeed));
    entries.PushBack(static_cast<std::uint32_t>(record.id.data() - all.data()));
  });
  finder.Finish();
  if (!finder.any) return;
  auto count = static_cast<std::uint32_t>(entries.size());
  Bits dropped = FindRepeats(count, finder, name_of, id_of);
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
