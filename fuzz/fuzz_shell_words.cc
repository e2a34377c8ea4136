// The completion's reading of the command line and its quoting of
// candidates.
//
// Checks: whatever the line typed so far and whatever the candidate, a
// replacement that is offered, once readline has put it in place of its
// word (with the quotes readline adds), makes the line read as the same
// words followed by one word of exactly the candidate's bytes.
#include "completion/shell_words.h"
#include "completion/testing/readline.h"
#include "fuzz/fuzz_util.h"

namespace zt::fuzz {
namespace {

// The quote that readline takes to be open for each state.
char QuoteOf(QuoteState state) {
  switch (state) {
    case QuoteState::kSingle:
    case QuoteState::kAnsiC:
      return '\'';
    case QuoteState::kDouble:
      return '"';
    default:
      return 0;
  }
}

void Check(std::string_view typed, std::size_t replaced_length,
           std::string_view candidate) {
  std::string line = "cmd -d " + std::string(typed);
  std::string_view replaced =
      std::string_view(line).substr(line.size() - replaced_length);
  std::optional<CompletionLine> read = ReadCompletionLine(line, replaced);
  if (!read) return;
  std::optional<std::string> text = Replacement(*read, candidate);
  if (!text) return;
  FUZZ_CHECK(candidate.starts_with(read->current));
  std::string after = testing::InsertedByReadline(line, replaced, *text,
                                                  QuoteOf(read->state));
  std::optional<CompletionLine> again = ReadCompletionLine(after, "");
  FUZZ_CHECK(again.has_value());
  FUZZ_CHECK(again->current.empty() && again->state == QuoteState::kBare);
  FUZZ_CHECK(again->words.size() == read->words.size() + 1);
  for (std::size_t i = 0; i < read->words.size(); ++i)
    FUZZ_CHECK(again->words[i] == read->words[i]);
  FUZZ_CHECK(again->words.back() == candidate);
}

}  // namespace
}  // namespace zt::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  FuzzedDataProvider in(data, size);
  std::string typed = in.ConsumeRandomLengthString(64);
  std::size_t replaced = in.ConsumeIntegralInRange<std::size_t>(0, typed.size());
  std::string candidate = in.ConsumeRemainingBytesAsString();
  zt::fuzz::Check(typed, replaced, candidate);
  // The candidate's beginning typed as the completion would write it, in
  // each way of starting a word.
  for (const char* start : {"", "'", "\"", "$'"}) {
    std::size_t cut = candidate.size() / 2;
    std::string line = std::string("cmd ") + start;
    auto read = zt::ReadCompletionLine(line, "");
    if (!read) continue;
    auto text = zt::Replacement(*read, candidate.substr(0, cut));
    if (!text) continue;
    zt::fuzz::Check(start + *text, text->size(), candidate);
  }
  return 0;
}
