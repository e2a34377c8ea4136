// SPDX-License-Identifier: Apache-2.0
#include "filesafety/large_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string_view>

namespace zt {
namespace {

// Checks LargeMemory at sizes served by the C library and, in a build with huge pages, by aligned
// mappings, then a LargeArray that grows from one to the other. Content must survive the change of
// source, and a block that was moved from must be left empty.
TEST(LargeMemoryTest, ZeroedSmallAndLarge) {
  for (std::size_t bytes : {std::size_t{0}, std::size_t{100},
                            kHugePageThreshold, 3 * kHugePageSize + 5}) {
    LargeMemory memory(bytes, /*zeroed=*/true);
    ASSERT_EQ(memory.size(), bytes);
    std::string_view content(memory.data(), bytes);
    EXPECT_EQ(content.find_first_not_of('\0'), std::string_view::npos)
        << bytes;
  }
  // Huge pages need a mapping that starts on a 2 MiB boundary.
  LargeMemory large(kHugePageThreshold, /*zeroed=*/false);
  if (kUseHugePages) {
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(large.data()) % kHugePageSize,
              0u);
  }
}

TEST(LargeMemoryTest, GrowingKeepsTheContentAndMovingHandsItOver) {
  LargeMemory memory(10, /*zeroed=*/false);
  std::memcpy(memory.data(), "0123456789", 10);
  // With huge pages on, this goes from malloc to a 4 MiB mapping, since one byte past 2 MiB rounds
  // up to two pages; the 10 old bytes must be copied across.
  memory.Grow(kHugePageSize + 1);
  EXPECT_EQ(std::string_view(memory.data(), 10), "0123456789");
  LargeMemory taken(std::move(memory));
  EXPECT_EQ(memory.size(), 0u);
  EXPECT_EQ(std::string_view(taken.data(), 10), "0123456789");
}

TEST(LargeArrayTest, PushBackAcrossGrowth) {
  LargeArray<std::uint32_t> array;
  constexpr std::uint32_t kCount = 1 << 20;  // past the huge-page threshold
  for (std::uint32_t i = 0; i < kCount; ++i) array.PushBack(i * 3);
  ASSERT_EQ(array.size(), kCount);
  EXPECT_EQ(array[0], 0u);
  EXPECT_EQ(array[kCount - 1], (kCount - 1) * 3);
  array.Shrink(5);
  EXPECT_EQ(array.size(), 5u);
  // Shrink lowers only the count, so this overwrites the 15 still standing at index 5.
  array.PushBack(7);
  EXPECT_EQ(array[5], 7u);
}

}  // namespace
}  // namespace zt
