// SPDX-License-Identifier: Apache-2.0
#include "common/utf8.h"

#include <gtest/gtest.h>

#include <string>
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

// What reaches a terminal: every byte that it would not show as it is, or
// that could move the cursor or reorder the line, as an escape.
TEST(TerminalTextTest, EscapesWhatATerminalDoesNotShow) {
  const std::pair<std::string, std::string> cases[] = {
      {"KV350E", "KV350E"},
      {"Shelf Label", "Shelf Label"},
      {"", ""},
      {"a\\b", "a\\\\b"},                       // a backslash, doubled
      {"tab\there", "tab\\x09here"},
      {"\x1B[2J", "\\x1B[2J"},                  // ESC
      {"line\n", "line\\x0A"},
      {"cr\r", "cr\\x0D"},
      {std::string("nul\0x", 5), "nul\\x00x"},
      {"\x7F", "\\x7F"},                         // DEL
      {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},   // an e with an acute: shown
      {"\xC2\x9B", "\\xC2\\x9B"},               // U+009B, a C1 control
      {"\xD8\x9C", "\\xD8\\x9C"},               // U+061C
      {"a\xE2\x80\x8B" "b", "a\\xE2\\x80\\x8Bb"},   // U+200B
      {"\xE2\x80\xAE", "\\xE2\\x80\\xAE"},     // U+202E, an override
      {"\xE2\x81\xA9", "\\xE2\\x81\\xA9"},     // U+2069
      {"\xE2\x80\xAF", "\xE2\x80\xAF"},         // U+202F: shown
      {"\xFF", "\\xFF"},                         // no UTF-8
      {"\xC3", "\\xC3"},                         // cut short
  };
  for (const auto& [text, shown] : cases)
    EXPECT_EQ(TerminalText(text), shown) << ::testing::PrintToString(text);
}

}  // namespace
}  // namespace zt
