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

}  // namespace
}  // namespace zt
