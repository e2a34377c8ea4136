// SPDX-License-Identifier: Apache-2.0
// What readline does with a single match, for the tests of the completion.
#ifndef KELPRA_COMPLETION_TESTING_READLINE_H_
#define KELPRA_COMPLETION_TESTING_READLINE_H_

#include <string>
#include <string_view>

namespace zt::testing {

/// The line after readline inserted the single match `text` in place of
/// `replaced`, the end of `line` after the open quote `quote` (0 for none):
/// it replaces the open quote too when the match begins with it, adds the
/// closing quote unless the line then ends in one, and then a blank.
inline std::string InsertedByReadline(std::string_view line,
                                      std::string_view replaced,
                                      std::string_view text, char quote) {
  std::string out(line.substr(0, line.size() - replaced.size()));
  if (quote != 0 && text.starts_with(quote) && out.ends_with(quote))
    out.pop_back();
  out += text;
  if (quote != 0 && !out.ends_with(quote)) out += quote;
  return out + " ";
}

}  // namespace zt::testing

#endif  // KELPRA_COMPLETION_TESTING_READLINE_H_
