// SPDX-License-Identifier: Apache-2.0
// The completion's reading of the command line and its quoting of
// candidates.
//
// Checks: whatever the line typed so far and whatever the candidate, a
// replacement that is offered, once readline has put it in place of its
// word (with the quotes readline adds), makes the line read as the same
// words followed by one word of exactly the candidate's bytes; and it holds
// no character that a terminal does not print as it is, unless the text
// typed already held it.
#include "common/utf8.h"
#include "completion/shell_words.h"
#include "completion/testing/readline.h"
#include "fuzz/fuzz_util.h"

namespace zt::fuzz {
namespace {

// Whether `text` holds a C0 control or DEL, or at any place the UTF-8 of a
// character of the escaped table (common/utf8.h).
bool HoldsHiddenCharacter(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) return true;
    std::size_t length = Utf8SequenceLength(text, i);
    if (length >= 2 && IsEscapedCharacter(Utf8CodePoint(text, i, length)))
      return true;
  }
  return false;
}

// Checks the candidate on the line "cmd -d <typed>" with each end of it as
// readline's word (those that readline cannot have given are refused).
void Check(std::string_view typed, std::string_view candidate) {
  std::string line = "cmd -d " + std::string(typed);
  for (std::size_t length = 0; length <= typed.size(); ++length) {
    std::string_view replaced =
        std::string_view(line).substr(line.size() - length);
    std::optional<CompletionLine> read = ReadCompletionLine(line, replaced);
    if (!read) continue;
    std::optional<std::string> text = Replacement(*read, candidate);
    if (!text) continue;
    FUZZ_CHECK(candidate.starts_with(read->current));
    FUZZ_CHECK(HoldsHiddenCharacter(replaced) || !HoldsHiddenCharacter(*text));
    std::string after = testing::InsertedByReadline(line, replaced, *text,
                                                    OpenQuote(read->state));
    std::optional<CompletionLine> again = ReadCompletionLine(after, "");
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(again->current.empty() && again->state == QuoteState::kBare);
    FUZZ_CHECK(again->words.size() == read->words.size() + 1);
    for (std::size_t i = 0; i < read->words.size(); ++i)
      FUZZ_CHECK(again->words[i] == read->words[i]);
    FUZZ_CHECK(again->words.back() == candidate);
  }
}

}  // namespace
}  // namespace zt::fuzz

ZT_FUZZ_TARGET(shell_words) {
  FuzzedDataProvider in(data, size);
  std::string typed = in.ConsumeRandomLengthString(64);
  // Names have at most 32 bytes; a little more shows any length fault.
  std::string candidate = in.ConsumeRandomLengthString(64);
  zt::fuzz::Check(typed, candidate);
  // The candidate's first half typed as the completion writes it, in each
  // way of beginning a word.
  for (std::string start : {"", "'", "\"", "$'"}) {
    std::string line = "cmd " + start;
    auto read = zt::ReadCompletionLine(line, "");
    if (!read) continue;
    auto text =
        zt::Replacement(*read, candidate.substr(0, candidate.size() / 2));
    if (text) zt::fuzz::Check(start + *text, candidate);
  }
  return 0;
}
