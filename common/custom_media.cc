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

// A set of entries of a list, told apart by one of their texts (the name or
// the identifier, hashed with its seed): an open-addressing hash table, at
// most a quarter full, whose slots hold 8 bits of the text's hash above the
// entry's number + 1. Most texts looked up are not in it; the tags spare
// comparing them.
class EntrySet {
 public:
  explicit EntrySet(std::size_t count)
      : size_(4 * count + 16),
        memory_(size_ * sizeof(std::uint32_t), /*zeroed=*/true) {}

  void Prefetch(std::uint64_t hash) const {
    __builtin_prefetch(Slots() + Start(hash));
  }

  /// Whether an entry with the text `text` (of hash `hash`) is in the set;
  /// if not, and `entry` is given, adds it.
  template <typename TextOf>
  bool FindOrAdd(std::uint64_t hash, std::string_view text, TextOf text_of,
                 std::optional<std::uint32_t> entry = std::nullopt) {
    // The start comes from the hash's high bits, the tag from its low ones.
    auto tag = static_cast<std::uint32_t>(hash & 0xFF) << 24;
    std::uint32_t* slots = Slots();
    for (std::size_t i = Start(hash);; i = i + 1 == size_ ? 0 : i + 1) {
      std::uint32_t& slot = slots[i];
      if (slot == 0) {
        if (entry) slot = tag | (*entry + 1);
        return false;
      }
      if ((slot & ~kEntryMask) == tag &&
          text_of((slot & kEntryMask) - 1) == text)
        return true;
    }
  }

 private:
  std::uint32_t* Slots() const {
    return reinterpret_cast<std::uint32_t*>(memory_.data());
  }
  std::size_t Start(std::uint64_t hash) const {
    return static_cast<std::size_t>(
        (static_cast<__uint128_t>(hash) * size_) >> 64);
  }

  static constexpr std::uint32_t kEntryMask = 0xFFFFFF;
  static_assert(kMaxCustomMediaCount < kEntryMask);
  std::size_t size_;
  LargeMemory memory_;
};

// How many entries ahead their hashes are computed and their places in a
// table prefetched, so that the cache misses overlap.
constexpr std::size_t kHashAhead = 8;

// Calls `visit(i, hashes)` for each of the entries `order` gives (n of
// them), having called `prefetch(hashes)` kHashAhead entries before.
template <typename Order, typename HashOf, typename Prefetch, typename Visit>
void ForEachHashed(std::size_t n, Order order, HashOf hash_of,
                   Prefetch prefetch, Visit visit) {
  Hashes ahead[kHashAhead];
  auto compute = [&](std::size_t k) {
    ahead[k % kHashAhead] = hash_of(order(k));
    prefetch(ahead[k % kHashAhead]);
  };
  for (std::size_t k = 0; k < n && k < kHashAhead; ++k) compute(k);
  for (std::size_t k = 0; k < n; ++k) {
    Hashes hashes = ahead[k % kHashAhead];
    if (k + kHashAhead < n) compute(k + kHashAhead);
    visit(order(k), hashes);
  }
}

// The entries whose name or identifier may have been seen before, as a
// Bloom filter tells while the entries come in order. The last few entries
// wait with their hashes until their blocks of the filter are in the cache.
class SuspectFinder {
 public:
  /// For lists of about `entries` entries (more only give false alarms).
  explicit SuspectFinder(std::size_t entries) : seen_(2 * entries) {}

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

  /// The suspects, in order, once every entry was added.
  std::vector<std::uint32_t> Finish() {
    for (std::size_t k = 0; k < waiting_; ++k)
      Check(ring_[(first_ + k) % kHashAhead]);
    waiting_ = 0;
    return std::move(suspects_);
  }

 private:
  struct Waiting {
    std::uint32_t entry;
    Hashes hashes;
  };

  void Check(const Waiting& w) {
    bool name_seen = seen_.Insert(w.hashes.name);
    if (seen_.Insert(w.hashes.id) || name_seen) suspects_.push_back(w.entry);
  }

  SeenFilter seen_;
  Waiting ring_[kHashAhead];
  std::size_t first_ = 0;
  std::size_t waiting_ = 0;
  std::vector<std::uint32_t> suspects_;
};

// The length of a record line as the label tool writes them (an identifier,
// "/", a name of about a dozen characters, a newline): what the filter that
// finds repeats is sized for.
constexpr std::size_t kTypicalRecordLine = 28;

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

Hashes CustomMediaList::HashEntry(std::uint32_t i) const {
  return Hashes{HashText(Name(entries_[i]), kNameSeed),
                HashText(Id(entries_[i]), kIdSeed)};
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

// Keeps of the entries, in order, those whose name and identifier no entry
// kept before has. Most lists have no repeats at all, so the exact test
// runs only where a filter says that a text may have been seen before:
//   1. While the entries are collected, every name and identifier goes into
//      a Bloom filter; an entry with a text that the filter may have seen
//      before is a suspect (SuspectFinder).
//   2. Every entry that shares a text with a suspect is a candidate: the
//      suspects, and the earlier entries that they may repeat. An entry
//      that is no candidate shares no text with any other entry.
//   3. Among the candidates, in order, one whose name or identifier a kept
//      candidate has is dropped.
void CustomMediaList::DropRepeats(const std::vector<std::uint32_t>& suspects) {
  if (suspects.empty()) return;
  std::size_t count = entries_.size();
  auto name_of = [this](std::uint32_t i) { return Name(entries_[i]); };
  auto id_of = [this](std::uint32_t i) { return Id(entries_[i]); };
  auto hash_of = [&](std::uint32_t i) { return HashEntry(i); };
  auto all = [](std::size_t k) { return static_cast<std::uint32_t>(k); };
  std::vector<std::uint32_t> candidates;
  {
    EntrySet names(suspects.size());
    EntrySet ids(suspects.size());
    for (std::uint32_t s : suspects) {
      Hashes h = hash_of(s);
      names.FindOrAdd(h.name, name_of(s), name_of, s);
      ids.FindOrAdd(h.id, id_of(s), id_of, s);
    }
    ForEachHashed(
        count, all, hash_of,
        [&](const Hashes& h) {
          names.Prefetch(h.name);
          ids.Prefetch(h.id);
        },
        [&](std::uint32_t i, const Hashes& h) {
          if (names.FindOrAdd(h.name, name_of(i), name_of) ||
              ids.FindOrAdd(h.id, id_of(i), id_of))
            candidates.push_back(i);
        });
  }
  EntrySet names(candidates.size());
  EntrySet ids(candidates.size());
  std::vector<bool> dropped(count, false);
  for (std::uint32_t c : candidates) {
    Hashes h = hash_of(c);
    // Looked up in both before either is added: a kept candidate goes into
    // both sets, a dropped one into neither.
    if (names.FindOrAdd(h.name, name_of(c), name_of) ||
        ids.FindOrAdd(h.id, id_of(c), id_of)) {
      dropped[c] = true;
      continue;
    }
    names.FindOrAdd(h.name, name_of(c), name_of, c);
    ids.FindOrAdd(h.id, id_of(c), id_of, c);
  }
  std::size_t kept = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (!dropped[i]) entries_[kept++] = entries_[i];
  }
  entries_.Shrink(kept);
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
  std::vector<std::uint32_t> suspects;
  {
    // The filter goes before the tables of the exact test come.
    SuspectFinder finder(entries.size() + all.size() / kTypicalRecordLine + 1);
    for (std::uint32_t i = 0; i < entries.size(); ++i)
      finder.Add(i, list->HashEntry(i));
    ForEachRecord(all, [&](const CustomTapeRecord& record) {
      if (entries.size() >= kMaxCustomMediaCount) return;
      auto i = static_cast<std::uint32_t>(entries.size());
      entries.PushBack(
          static_cast<std::uint32_t>(record.id.data() - all.data()));
      finder.Add(i, Hashes{HashText(record.name, kNameSeed),
                           HashText(record.id, kIdSeed)});
    });
    suspects = finder.Finish();
  }
  list->DropRepeats(suspects);
}

void AddCustomMediaRecords(CustomMediaList* list, std::string_view text) {
  LargeMemory copy(text.size(), /*zeroed=*/false);
  if (!text.empty()) std::memcpy(copy.data(), text.data(), text.size());
  AddCustomMediaRecords(list, std::move(copy), text.size());
}

}  // namespace zt
