// SPDX-License-Identifier: Apache-2.0
// The list of custom label formats that the settings tool collects from the
// function file: a format is known by its name and its identifier, and no
// two formats of the list share either.
#ifndef KELPRA_COMMON_CUSTOM_MEDIA_H_
#define KELPRA_COMMON_CUSTOM_MEDIA_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "filesafety/large_memory.h"

namespace zt {

/// A custom label format of the list: its name and identifier, as views
/// into the list that stay valid until something is added to it.
struct CustomMedia {
  std::string_view szName;
  std::string_view szId;
};

/// Most entries that a custom media list holds.
inline constexpr int kMaxCustomMediaCount = 0xFFFFFE;

/// The custom label formats, in the order they were added; it owns the
/// function file's text that its entries point into. Looking a format up by
/// name or identifier goes through the list: a run looks up a few at most,
/// and an index of every name and identifier would cost more memory than
/// the text itself.
class CustomMediaList {
 public:
  int nCount() const { return static_cast<int>(entries_.size()); }
  /// Entry `i`, 0 <= i < nCount().
  CustomMedia Entry(int i) const;
  /// The entry with this name or identifier, or -1.
  int FindName(std::string_view name) const;
  int FindId(std::string_view id) const;
  /// The function file's text that the list holds: empty when none was
  /// handed to it (AddCustomMediaRecords).
  std::string_view Text() const {
    return {static_cast<const char*>(text_.data()), text_length_};
  }

 private:
  friend int AddCustomMedia(CustomMediaList*, std::string_view,
                            std::string_view);
  friend void AddCustomMediaRecords(CustomMediaList*, LargeMemory, std::size_t);

  // An entry is the position of a record in `text_`, or, with kAdded set,
  // the position in `added_` of an entry added on its own, stored as the
  // identifier's length, the name's length, the identifier and the name.
  static constexpr std::uint32_t kAdded = 0x80000000;

  std::string_view Name(std::uint32_t entry) const;
  std::string_view Id(std::uint32_t entry) const;

  LargeMemory text_;
  std::size_t text_length_ = 0;
  std::string added_;
  LargeArray<std::uint32_t> entries_;
};

/// Adds a format unless its name or identifier is listed already. Returns
/// the new or unchanged number of entries, or -1 when the name or the
/// identifier has more than 32 characters or the list is full.
int AddCustomMedia(CustomMediaList* list, std::string_view name,
                   std::string_view id);

/// Hands the list a function file's text, the first `length` bytes of
/// `text`: each of its lines that holds a record (ParseCustomTapeId) adds
/// that format as AddCustomMedia does, in file order. A line ends at its
/// newline or its first NUL byte. The list keeps the text that its entries
/// point into (the records of a second text are copied).
void AddCustomMediaRecords(CustomMediaList* list, LargeMemory text,
                           std::size_t length);
/// The same with a copy of `text`.
void AddCustomMediaRecords(CustomMediaList* list, std::string_view text);

}  // namespace zt

#endif  // KELPRA_COMMON_CUSTOM_MEDIA_H_
