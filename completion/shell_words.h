// SPDX-License-Identifier: Apache-2.0
// The command line that bash hands to a completion, read as bash reads it,
// and candidates written so that bash inserts them as exactly one word.
//
// Nothing here is ever evaluated: a word is read by the quoting rules alone,
// and a word whose value depends on an expansion ($, backticks, globs, a
// leading ~, history) has no known value, so nothing is completed for it.
//
// Readline replaces only the end of the word being completed: the text after
// an open quote, or after the last word break character (COMP_WORDBREAKS).
// Bash passes that text to the completion function as its second argument;
// each replacement begins with it and goes on with the rest of the candidate
// quoted for the state the word is in, so that readline's closing quote (which
// it adds after a single match) ends the word.
#ifndef KELPRA_COMPLETION_SHELL_WORDS_H_
#define KELPRA_COMPLETION_SHELL_WORDS_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zt {

/// Where the end of the word being completed stands.
enum class QuoteState {
  kBare,          // outside quotes
  kSingle,        // inside '...'
  kDouble,        // inside "..."
  kAnsiC,         // inside $'...'
};

/// The quote that readline finds open at the end of a word in `state`: "'"
/// for '...' and $'...', '"' for "...", 0 outside quotes.
char OpenQuote(QuoteState state);

/// The command line up to the cursor, read into words.
struct CompletionLine {
  /// The values of the words before the one being completed, the command
  /// first; nullopt for a word whose value depends on an expansion.
  std::vector<std::optional<std::string>> words;
  /// The value typed so far of the word being completed.
  std::string current;
  QuoteState state = QuoteState::kBare;
  /// The end of the word that readline replaces (bash's second argument).
  std::string replaced;
};

/// Reads `line` (bash's COMP_LINE up to the cursor) given readline's word
/// `replaced`. nullopt when nothing can be completed safely: the word being
/// completed has no known value, the line holds an operator (; & | < > ( )),
/// readline sees the quotes otherwise than bash, or `replaced` is not the
/// end of the word (inside a quote, all that follows the quote).
std::optional<CompletionLine> ReadCompletionLine(std::string_view line,
                                                 std::string_view replaced);

/// `text` written to go on a word in `state` and leave it in that state, so
/// that the word's value grows by exactly these bytes; nullopt when it holds
/// a NUL byte, which no word can hold. The bytes of every character of
/// kEscapedCharacters (common/utf8.h: controls, separators, bidirectional
/// and invisible characters) and every byte of no valid UTF-8 sequence are
/// written as "\xHH" inside $'...'.
std::optional<std::string> QuoteForState(std::string_view text,
                                         QuoteState state);

/// What readline inserts for `candidate` on `line`: nullopt when the
/// candidate does not begin with the value typed so far, or cannot be
/// written.
std::optional<std::string> Replacement(const CompletionLine& line,
                                       std::string_view candidate);

}  // namespace zt

#endif  // KELPRA_COMPLETION_SHELL_WORDS_H_
