// SPDX-License-Identifier: Apache-2.0
#include "common/utf8.h"

#include <gtest/gtest.h>

#include <utility>

namespace zt {
namespace {

TEST(Utf8Test, ValidAndInvalidSequences) {
  const std::pair<std::string_view, bool> cases[] = {
      {"", true},
      {"Shelf Label", true},
      {"\xC3\xA9", true},                  // é
      {"\xE2\x82\xAC", true},              // €
      {"\xF0\x9F\x8F\xB7", true},          // U+1F3F7
      {"\xF4\x8F\xBF\xBF", true},          // U+10FFFF, the last
      {"\xED\x9F\xBF", true},              // U+D7FF, before the surrogates
      {"\xEE\x80\x80", true},              // U+E000, after them
      {"\xFF", false},
      {"\x80", false},                     // a continuation byte alone
      {"\xC3", false},                     // cut short
      {"\xE2\x82", false},
      {"\xC0\xAF", false},                 // overlong "/"
      {"\xC1\xBF", false},
      {"\xE0\x9F\xBF", false},             // overlong
      {"\xF0\x8F\xBF\xBF", false},         // overlong
      {"\xED\xA0\x80", false},             // surrogate U+D800
      {"\xED\xBF\xBF", false},             // surrogate U+DFFF
      {"\xF4\x90\x80\x80", false},         // above U+10FFFF
      {"\xF5\x80\x80\x80", false},
      {"\xC3\xA9\xC3", false},             // valid, then cut short
      {"\xE2\x28\xA1", false},             // a continuation byte missing
      {"a\xC3\x28", false},
  };
  for (const auto& [text, valid] : cases)
    EXPECT_EQ(IsValidUtf8(text), valid) << ::testing::PrintToString(text);
}

// Every character that text from the driver files never shows as it is,
// and the printed neighbours of each range.
TEST(Utf8Test, EscapedCharactersAndTheirPrintedNeighbours) {
  const char32_t escaped[] = {
      0x00,    0x09,    0x1B,    0x1F,    0x7F,    0x80,    0x85,
      0x9B,    0x9F,    0xAD,    0x34F,   0x61C,   0x115F,  0x1160,
      0x17B4,  0x180E,  0x200B,  0x200C,  0x200D,  0x200E,  0x200F,
      0x2028,  0x2029,  0x202A,  0x202C,  0x202E,  0x2060,  0x2061,
      0x2064,  0x2065,  0x2066,  0x2069,  0x206F,  0x3164,  0xFE0F,
      0xFEFF,  0xFFA0,  0xFFF9,  0xFFFB,  0x1BCA0, 0x1D173, 0xE0000,
      0xE0001, 0xE0020, 0xE007F, 0xE0100, 0xE0FFF,
  };
  for (char32_t c : escaped)
    EXPECT_TRUE(IsEscapedCharacter(c)) << std::hex << "U+" << unsigned{c};
  const char32_t printed[] = {
      0x20,   0x7E,   0xA0,   0xAC,   0xAE,   0xE9,   0x34E,  0x61B,
      0x61D,  0x115E, 0x1161, 0x200A, 0x2010, 0x2027, 0x202F, 0x205F,
      0x2070, 0x3163, 0x3165, 0xFDFF, 0xFE10, 0xFEFE, 0xFF9F, 0xFFA1,
      0xFFFC, 0xFFFD, 0x1F3F7, 0xDFFFF, 0xE1000, 0x10FFFF,
  };
  for (char32_t c : printed)
    EXPECT_FALSE(IsEscapedCharacter(c)) << std::hex << "U+" << unsigned{c};
}

TEST(Utf8Test, WhatIsShownAsItIs) {
  const std::pair<std::string_view, std::size_t> cases[] = {
      {"a", 1},
      {" ", 1},
      {"~", 1},
      {std::string_view("\0", 1), 0},
      {"\t", 0},
      {"\x7F", 0},
      {"\xC3\xA9", 2},              // é
      {"\xC2\x85", 0},              // U+0085, a C1 control
      {"\xC2\xAD", 0},              // soft hyphen
      {"\xE2\x80\xA8", 0},          // U+2028
      {"\xE2\x81\xA0", 0},          // U+2060
      {"\xE2\x82\xAC", 3},          // €
      {"\xEF\xBB\xBF", 0},          // U+FEFF
      {"\xF3\xA0\x80\x81", 0},      // U+E0001, a tag character
      {"\xF0\x9F\x8F\xB7", 4},      // U+1F3F7
      {"\xFF", 0},
      {"\xE2\x82", 0},              // cut short
      {"", 0},
  };
  for (const auto& [text, length] : cases)
    EXPECT_EQ(ShownAsIsLength(text, 0), length)
        << ::testing::PrintToString(text);
}

TEST(Utf8Test, CodePoints) {
  const std::pair<std::string_view, char32_t> cases[] = {
      {"A", 0x41},
      {"\xC3\xA9", 0xE9},
      {"\xE2\x80\xAE", 0x202E},
      {"\xF3\xA0\x81\xBF", 0xE007F},
      {"\xF4\x8F\xBF\xBF", 0x10FFFF},
  };
  for (const auto& [text, point] : cases)
    EXPECT_EQ(Utf8CodePoint(text, 0, text.size()), point)
        << ::testing::PrintToString(text);
}

}  // namespace
}  // namespace zt
