// SPDX-License-Identifier: Apache-2.0
#include "completion/shell_words.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "completion/testing/readline.h"

namespace zt {
namespace {

using WordsRead = std::vector<std::optional<std::string>>;

struct LineCase {
  std::string line;      // up to the cursor
  std::string replaced;  // what readline replaces (bash's second argument)
  WordsRead words;
  std::string current;
  QuoteState state;
};

// Words are read by the quoting rules; readline's end of the word may be
// shorter than the word (after "=" or ":", or after an open quote).
TEST(ReadCompletionLineTest, ReadsWordsAndTheWordBeingCompleted) {
  const LineCase cases[] = {
      {"cmd -P X -d ", "", {"cmd", "-P", "X", "-d"}, "", QuoteState::kBare},
      {"cmd  a\tb", "b", {"cmd", "a"}, "b", QuoteState::kBare},
      {"cmd Shelf\\ L", "Shelf\\ L", {"cmd"}, "Shelf L", QuoteState::kBare},
      {"cmd 'z", "z", {"cmd"}, "z", QuoteState::kSingle},
      {"cmd \"a b", "a b", {"cmd"}, "a b", QuoteState::kDouble},
      {"cmd \"a\\\"\\$\\x", "a\\\"\\$\\x", {"cmd"}, "a\"$\\x",
       QuoteState::kDouble},
      {"cmd 'a'\\''b", "b", {"cmd"}, "a'b", QuoteState::kSingle},
      {"cmd \"x\"y", "\"x\"y", {"cmd"}, "xy", QuoteState::kBare},
      {"cmd x=", "", {"cmd"}, "x=", QuoteState::kBare},
      {"cmd a:b", "b", {"cmd"}, "a:b", QuoteState::kBare},
      {"cmd $'a\\x41\\101\\t\\\\\\e", "a\\x41\\101\\t\\\\\\e", {"cmd"},
       "aAA\t\\\x1B", QuoteState::kAnsiC},
      {"c'm'd \"-\"P $HOME ", "", {"cmd", "-P", std::nullopt}, "",
       QuoteState::kBare},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.line);
    std::optional<CompletionLine> line = ReadCompletionLine(c.line, c.replaced);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->words, c.words);
    EXPECT_EQ(line->current, c.current);
    EXPECT_EQ(line->state, c.state);
    EXPECT_EQ(line->replaced, c.replaced);
  }
}

// Nothing is completed where the word's value would come from an
// expansion, the line is cut inside an escape, the command is not a simple
// one, readline sees the quotes otherwise, or its word is not the end of
// the word being completed (all that follows an open quote).
TEST(ReadCompletionLineTest, RefusesWhatItCannotReadSafely) {
  const std::pair<std::string, std::string> cases[] = {
      {"cmd $(", "$("},           {"cmd \"$(", "$("},
      {"cmd `t", "`t"},           {"cmd a*", "a*"},
      {"cmd ~ro", "~ro"},         {"cmd a=~", ""},
      {"cmd #x", "#x"},           {"cmd \"a!", "a!"},
      {"cmd {a,b", "{a,b"},       {"cmd [ab", "[ab"},
      {"cmd a\\", "a\\"},         {"cmd \"a\\", "a\\"},
      {"cmd $'\\", "\\"},         {"cmd $'\\x4", "\\x4"},
      {"cmd $'\\10", "\\10"},     {"cmd $'\\u41", "\\u41"},
      {"cmd $\"a", "a"},          {"true; cmd a", "a"},
      {"cmd a | cmd b", "b"},     {"cmd >f a", "a"},
      {"cmd a\nb", "b"},          {"cmd $'a\\'b", "b"},
      {"cmd ab", "xb"},           {"cmd 'ab", "b"},
      {"cmd \"a b", "b"},
  };
  for (const auto& [line, replaced] : cases) {
    SCOPED_TRACE(line);
    EXPECT_FALSE(ReadCompletionLine(line, replaced));
  }
}

// Each form, appended to a word in its state and closed as readline closes
// it, reads back as exactly the bytes given.
TEST(QuoteForStateTest, WritesEveryByteForEachState) {
  struct Case {
    std::string text;
    std::string bare, single, dbl, ansi;
  };
  const Case cases[] = {
      {"Shelf Label", "Shelf\\ Label", "Shelf Label", "Shelf Label",
       "Shelf Label"},
      {"z'$(touch pwn)'y", "z\\'\\$\\(touch\\ pwn\\)\\'y",
       "z'\\''$(touch pwn)'\\''y", "z'\\$(touch pwn)'y",
       "z\\x27$(touch pwn)\\x27y"},
      {"`id`;\"!\\", "\\`id\\`\\;\\\"\\!\\\\", "`id`;\"!\\",
       "\\`id\\`;\\\"\"\\!\"\\\\", "`id`;\"\\x21\\\\"},
      {"~a#*?[", "\\~a\\#\\*\\?\\[", "~a#*?[", "~a#*?[", "~a#*?["},
      {"\x1B[31mred\n", "$'\\x1B'\\[31mred$'\\x0A'",
       "'$'\\x1B''[31mred'$'\\x0A''", "\"$'\\x1B'\"[31mred\"$'\\x0A'\"",
       "\\x1B[31mred\\x0A"},
      {"\xC3\xA9t\xC3", "\xC3\xA9t$'\\xC3'", "\xC3\xA9t'$'\\xC3''",
       "\xC3\xA9t\"$'\\xC3'\"", "\xC3\xA9t\\xC3"},
      {"a=b:c,d@e%f", "a=b:c,d@e%f", "a=b:c,d@e%f", "a=b:c,d@e%f",
       "a=b:c,d@e%f"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(QuoteForState(c.text, QuoteState::kBare), c.bare);
    EXPECT_EQ(QuoteForState(c.text, QuoteState::kSingle), c.single);
    EXPECT_EQ(QuoteForState(c.text, QuoteState::kDouble), c.dbl);
    EXPECT_EQ(QuoteForState(c.text, QuoteState::kAnsiC), c.ansi);
  }
  EXPECT_FALSE(QuoteForState(std::string("a\0b", 3), QuoteState::kBare));
}

// Every character of the escaped table goes as escapes of its bytes; its
// neighbours in the code table stay as they are.
TEST(QuoteForStateTest, EscapesHiddenCharacters) {
  const std::pair<std::string, std::string> cases[] = {
      // C0 controls and DEL.
      {"\x01" "a\x1F\x7F", "$'\\x01'a$'\\x1F\\x7F'"},
      // C1 controls: U+0080, U+009B (CSI), U+009F.
      {"\xC2\x80\xC2\x9B\xC2\x9F", "$'\\xC2\\x80\\xC2\\x9B\\xC2\\x9F'"},
      // U+061C, U+200B, U+200F.
      {"\xD8\x9C\xE2\x80\x8B\xE2\x80\x8F",
       "$'\\xD8\\x9C\\xE2\\x80\\x8B\\xE2\\x80\\x8F'"},
      // U+202A, U+202E, U+2066, U+2069.
      {"a\xE2\x80\xAA\xE2\x80\xAE" "b\xE2\x81\xA6\xE2\x81\xA9",
       "a$'\\xE2\\x80\\xAA\\xE2\\x80\\xAE'b$'\\xE2\\x81\\xA6\\xE2\\x81\\xA9'"},
      // U+00AD, U+2028, U+2029, U+2060, U+FEFF, U+3164, U+115F, U+E0041:
      // invisible, and each in a run of its own between printed letters.
      {"a\xC2\xAD" "b\xE2\x80\xA8\xE2\x80\xA9" "c\xE2\x81\xA0" "d\xEF\xBB\xBF"
       "e\xE3\x85\xA4\xE1\x85\x9F" "f\xF3\xA0\x81\x81",
       "a$'\\xC2\\xAD'b$'\\xE2\\x80\\xA8\\xE2\\x80\\xA9'c$'\\xE2\\x81\\xA0'"
       "d$'\\xEF\\xBB\\xBF'e$'\\xE3\\x85\\xA4\\xE1\\x85\\x9F'"
       "f$'\\xF3\\xA0\\x81\\x81'"},
      // U+00A0, U+061B, U+200A, U+2010, U+2027, U+202F, U+205F, U+2070.
      {"\xC2\xA0\xD8\x9B\xE2\x80\x8A\xE2\x80\x90\xE2\x80\xA7\xE2\x80\xAF"
       "\xE2\x81\x9F\xE2\x81\xB0",
       "\xC2\xA0\xD8\x9B\xE2\x80\x8A\xE2\x80\x90\xE2\x80\xA7\xE2\x80\xAF"
       "\xE2\x81\x9F\xE2\x81\xB0"},
  };
  for (const auto& [text, bare] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(QuoteForState(text, QuoteState::kBare), bare);
  }
  EXPECT_EQ(QuoteForState("\xE2\x80\xAE", QuoteState::kAnsiC),
            "\\xE2\\x80\\xAE");
}

// Reading the line back after readline inserted the replacement gives one
// word of exactly the candidate's bytes, for every start of the word.
TEST(ReplacementTest, ReadsBackAsTheCandidate) {
  const std::string names[] = {
      "z'$(touch pwn)'y", "$(touch pwn)", "`touch pwn`", "a; touch pwn",
      "say \"hi\"",       "it's",         "*[ab]?{a,b}", "\x1B]0;t\a\x7F!!",
      "~root #x",         "back\\slash",  "\xC3\xA9\xFF", "",
      "'q'",              "\"q\"",        "!x!",         "\x01",
      "a\\",              "\\",           "\xC2\x9B[2J", "a\xE2\x80\xAE" "b"};
  const std::pair<std::string, char> starts[] = {
      {"", 0}, {"'", '\''}, {"\"", '"'}, {"$'", '\''}};
  for (const std::string& name : names) {
    for (const auto& [start, quote] : starts) {
      SCOPED_TRACE(start + name);
      std::string before = "cmd -d " + start;
      std::optional<CompletionLine> line = ReadCompletionLine(before, "");
      ASSERT_TRUE(line);
      std::optional<std::string> text = Replacement(*line, name);
      ASSERT_TRUE(text);
      std::string after =
          testing::InsertedByReadline(before, "", *text, quote);
      SCOPED_TRACE(after);
      std::optional<CompletionLine> read = ReadCompletionLine(after, "");
      ASSERT_TRUE(read);
      ASSERT_EQ(read->words.size(), 3u);
      EXPECT_EQ(read->words[2], name);
    }
  }
}

TEST(ReplacementTest, BeginsWithReadlinesWordAndKeepsOnlyMatches) {
  std::optional<CompletionLine> line =
      ReadCompletionLine("cmd 'z'\\''$(to", "$(to");
  ASSERT_TRUE(line);
  EXPECT_EQ(Replacement(*line, "z'$(touch pwn)'y"), "$(touch pwn)'\\''y");
  EXPECT_FALSE(Replacement(*line, "z'$(tail)"));
  line = ReadCompletionLine("cmd x=", "");
  ASSERT_TRUE(line);
  EXPECT_EQ(Replacement(*line, "x=y z"), "y\\ z");
}

}  // namespace
}  // namespace zt
