// SPDX-License-Identifier: Apache-2.0
#include "filesafety/large_memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <new>

namespace zt {
namespace {

std::size_t RoundUp(std::size_t value, std::size_t unit) {
  return (value + unit - 1) / unit * unit;
}

// An anonymous mapping of `length` bytes (a multiple of kHugePageSize) that
// starts on a 2 MiB boundary, so that every page of it can be a huge one.
void* MapAligned(std::size_t length) {
  std::size_t padded = length + kHugePageSize;
  void* mapped = ::mmap(nullptr, padded, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  auto begin = reinterpret_cast<std::uintptr_t>(mapped);
  std::uintptr_t start = RoundUp(begin, kHugePageSize);
  if (start > begin) ::munmap(mapped, start - begin);
  std::size_t tail = begin + padded - (start + length);
  if (tail > 0) ::munmap(reinterpret_cast<void*>(start + length), tail);
  // Only a hint: without huge pages the mapping works all the same.
  ::madvise(reinterpret_cast<void*>(start), length, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(start);
}

}  // namespace

LargeMemory::LargeMemory(std::size_t bytes, bool zeroed) {
  if (kUseHugePages && bytes >= kHugePageThreshold) {
    mapped_ = RoundUp(bytes, kHugePageSize);
    data_ = MapAligned(mapped_);
  } else {
    std::size_t at_least_one = bytes == 0 ? 1 : bytes;
    data_ = zeroed ? std::calloc(at_least_one, 1) : std::malloc(at_least_one);
    if (data_ == nullptr) throw std::bad_alloc();
  }
  size_ = bytes;
}

LargeMemory::~LargeMemory() {
  if (mapped_ > 0)
    ::munmap(data_, mapped_);
  else
    std::free(data_);
}

void LargeMemory::Grow(std::size_t bytes) {
  if (bytes <= size_) return;
  LargeMemory bigger(bytes, /*zeroed=*/false);
  if (size_ > 0) std::memcpy(bigger.data(), data(), size_);
  *this = std::move(bigger);
}

}  // namespace zt
