// SPDX-License-Identifier: Apache-2.0
// Memory for the large arrays of a run: the text of a function file and the
// arrays that index it.
//
// From kHugePageThreshold bytes on, an array gets an anonymous mapping of
// its own, aligned to 2 MiB and a whole number of huge pages long, for which
// the kernel is asked for huge pages, so that it takes few page faults; a
// smaller one comes from the C library. Zeroed memory comes zeroed from the
// kernel (or from calloc), never cleared by hand.
#ifndef KELPRA_FILESAFETY_LARGE_MEMORY_H_
#define KELPRA_FILESAFETY_LARGE_MEMORY_H_

#include <cstddef>
#include <cstring>
#include <utility>

namespace zt {

/// Whether large arrays get huge pages: not in a build with
/// ZT_PLAIN_MEMORY, the benchmark's plain version.
#ifdef ZT_PLAIN_MEMORY
inline constexpr bool kUseHugePages = false;
#else
inline constexpr bool kUseHugePages = true;
#endif

/// Size of a huge page.
inline constexpr std::size_t kHugePageSize = std::size_t{2} << 20;
/// The smallest array that is given huge pages (64 pages of 4 KiB).
inline constexpr std::size_t kHugePageThreshold = std::size_t{256} << 10;

/// An owned block of memory. Throws std::bad_alloc when there is none.
class LargeMemory {
 public:
  LargeMemory() = default;
  /// `bytes` of memory; its content is zero when `zeroed`, else unset.
  LargeMemory(std::size_t bytes, bool zeroed);
  LargeMemory(LargeMemory&& other) noexcept { Swap(other); }
  LargeMemory& operator=(LargeMemory&& other) noexcept {
    LargeMemory gone(std::move(*this));
    Swap(other);
    return *this;
  }
  LargeMemory(const LargeMemory&) = delete;
  LargeMemory& operator=(const LargeMemory&) = delete;
  ~LargeMemory();

  char* data() const { return static_cast<char*>(data_); }
  std::size_t size() const { return size_; }

  /// Moves to a block of `bytes` (at least size()), keeping the content;
  /// the new part is unset.
  void Grow(std::size_t bytes);

 private:
  void Swap(LargeMemory& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(mapped_, other.mapped_);
  }

  void* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t mapped_ = 0;  // the mapping's length, 0 for C library memory
};

/// An array of trivially copyable elements in LargeMemory, with room for a
/// number of elements fixed by Reserve.
template <typename T>
class LargeArray {
 public:
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return memory_.size() / sizeof(T); }
  T& operator[](std::size_t i) { return data()[i]; }
  const T& operator[](std::size_t i) const { return data()[i]; }

  /// Room for `count` elements, keeping those there are.
  void Reserve(std::size_t count) {
    if (count <= capacity()) return;
    if (memory_.size() == 0)
      memory_ = LargeMemory(count * sizeof(T), /*zeroed=*/false);
    else
      memory_.Grow(count * sizeof(T));
  }
  /// Adds an element, growing by half when full.
  void PushBack(const T& value) {
    if (size_ == capacity()) Reserve(size_ + size_ / 2 + 16);
    data()[size_++] = value;
  }
  /// Keeps the first `count` elements.
  void Shrink(std::size_t count) { size_ = count < size_ ? count : size_; }

 private:
  T* data() const { return reinterpret_cast<T*>(memory_.data()); }

  LargeMemory memory_;
  std::size_t size_ = 0;
};

}  // namespace zt

#endif  // KELPRA_FILESAFETY_LARGE_MEMORY_H_
