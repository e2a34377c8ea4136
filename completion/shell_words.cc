// SPDX-License-Identifier: Apache-2.0
#include "completion/shell_words.h"

#include <cstdio>

#include "common/utf8.h"

namespace zt {
namespace {

bool IsOneOf(char c, std::string_view set) {
  return set.find(c) != std::string_view::npos;
}

// Bytes that stand for themselves outside quotes, anywhere in a word.
bool IsPlain(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         (c >= '0' && c <= '9') || IsOneOf(static_cast<char>(c), "_-+.,/:=@%");
}

bool IsPrintableAscii(unsigned char c) { return c >= 0x20 && c < 0x7F; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "\xHH" for a byte, as $'...' reads it (always two digits, so that a
// following hex digit is not taken in).
std::string HexEscape(unsigned char c) {
  char text[5];
  std::snprintf(text, sizeof text, "\\x%02X", c);
  return text;
}

// Reads the words of a command line as bash does, without expanding any.
class CommandLineReader {
 public:
  explicit CommandLineReader(std::string_view line) : line_(line) {}

  // False when the line cannot be read safely (see ReadCompletionLine).
  bool Read();

  std::vector<std::optional<std::string>> words;
  std::string value;         // of the word being read
  bool known = true;         // its value depends on no expansion
  std::size_t start = 0;     // where it starts in the line
  QuoteState state = QuoteState::kBare;
  std::size_t quoted = 0;    // where the text of the last quote starts

 private:
  bool Bare(std::size_t* i);
  bool Double(std::size_t* i);
  bool AnsiC(std::size_t* i);
  bool AnsiCEscape(std::size_t* i);
  void EndWord(std::size_t next);

  std::string_view line_;
  bool started_ = false;
};

void CommandLineReader::EndWord(std::size_t next) {
  if (started_)
    words.push_back(known ? std::optional<std::string>(value) : std::nullopt);
  value.clear();
  known = true;
  started_ = false;
  start = next;
}

bool CommandLineReader::Read() {
  for (std::size_t i = 0; i < line_.size(); ++i) {
    bool ok = true;
    switch (state) {
      case QuoteState::kBare:
        ok = Bare(&i);
        break;
      case QuoteState::kSingle:
        if (line_[i] == '\'')
          state = QuoteState::kBare;
        else
          value += line_[i];
        break;
      case QuoteState::kDouble:
        ok = Double(&i);
        break;
      case QuoteState::kAnsiC:
        ok = AnsiC(&i);
        break;
    }
    if (!ok) return false;
  }
  return true;
}

bool CommandLineReader::Bare(std::size_t* i) {
  char c = line_[*i];
  if (c == ' ' || c == '\t') {
    EndWord(*i + 1);
    return true;
  }
  // A newline outside quotes ends the command, like an operator.
  if (IsOneOf(c, ";&|<>()\n")) return false;
  bool first = !started_;
  started_ = true;
  if (c == '\\') {
    if (*i + 1 == line_.size()) return false;
    if (line_[++*i] != '\n') value += line_[*i];
  } else if (c == '\'') {
    state = QuoteState::kSingle;
  } else if (c == '"') {
    state = QuoteState::kDouble;
  } else if (c == '$' && *i + 1 < line_.size() && line_[*i + 1] == '\'') {
    state = QuoteState::kAnsiC;
    ++*i;
  } else if (IsOneOf(c, "$`*?[{!~") || (first && c == '#')) {
    // An expansion, a pattern, history, a home folder (also after "=" or
    // ":"), or a comment.
    known = false;
  } else {
    value += c;
  }
  if (state != QuoteState::kBare) quoted = *i + 1;  // a quote was opened
  return true;
}

bool CommandLineReader::Double(std::size_t* i) {
  char c = line_[*i];
  if (c == '"') {
    state = QuoteState::kBare;
  } else if (c == '\\') {
    if (*i + 1 == line_.size()) return false;
    char next = line_[++*i];
    if (!IsOneOf(next, "$`\"\\\n")) value += '\\';
    if (next != '\n') value += next;
  } else if (IsOneOf(c, "$`!")) {
    known = false;
  } else {
    value += c;
  }
  return true;
}

bool CommandLineReader::AnsiC(std::size_t* i) {
  char c = line_[*i];
  if (c == '\'') {
    state = QuoteState::kBare;
    return true;
  }
  if (c == '\\') return AnsiCEscape(i);
  value += c;
  return true;
}

// An escape of $'...' at the backslash `*i`. One that the line cuts short
// could still become another byte: false.
bool CommandLineReader::AnsiCEscape(std::size_t* i) {
  static constexpr std::string_view kLetters = "abeEfnrtv\\'\"?";
  static constexpr std::string_view kBytes = "\a\b\x1B\x1B\f\n\r\t\v\\'\"?";
  std::size_t n = line_.size();
  if (*i + 1 == n) return false;
  char c = line_[++*i];
  if (std::size_t letter = kLetters.find(c); letter != std::string_view::npos) {
    value += kBytes[letter];
    return true;
  }
  bool octal = c >= '0' && c <= '7';
  if (octal || c == 'x') {
    int base = octal ? 8 : 16;
    std::size_t most = octal ? 3 : 2;
    std::size_t first = octal ? *i : *i + 1;
    std::size_t end = first;
    int number = 0;
    for (; end < n && end - first < most; ++end) {
      int digit = HexValue(line_[end]);
      if (digit < 0 || digit >= base) break;
      number = number * base + digit;
    }
    if (end == n && end - first < most) return false;
    if (end == first) known = false;  // "\x" without digits
    value += static_cast<char>(number & 0xFF);
    *i = end - 1;
    return true;
  }
  if (IsOneOf(c, "uUc")) {
    known = false;  // characters by their code point, control characters
    return true;
  }
  value += '\\';
  value += c;
  return true;
}

// The quote that readline finds open at the end of `line`, or 0: it skips
// the byte after a backslash outside single quotes, and inside single quotes
// takes every quote for the closing one (also in $'...', where bash does
// not).
char ReadlineOpenQuote(std::string_view line) {
  char quote = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (quote != '\'' && c == '\\') {
      ++i;
    } else if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    }
  }
  return quote;
}

// The bytes of `text` from `*pos` on that must be written as "\xHH" (those
// that ShownAsIsLength does not show as they are), as escapes.
std::string HexRun(std::string_view text, std::size_t* pos) {
  std::string run;
  while (*pos < text.size()) {
    auto c = static_cast<unsigned char>(text[*pos]);
    if (ShownAsIsLength(text, *pos) > 0) break;
    run += HexEscape(c);
    ++*pos;
  }
  return run;
}

// Appends one printable ASCII byte as it is written in each state.
void AppendPrintable(std::string* out, char c, QuoteState state) {
  switch (state) {
    case QuoteState::kBare:
      if (!IsPlain(static_cast<unsigned char>(c))) *out += '\\';
      break;
    case QuoteState::kSingle:
      if (c == '\'') {
        *out += "'\\''";
        return;
      }
      break;
    case QuoteState::kDouble:
      if (c == '!') {
        *out += "\"\\!\"";  // history expansion, even in "..."
        return;
      }
      if (IsOneOf(c, "\"$`\\")) *out += '\\';
      break;
    case QuoteState::kAnsiC:
      // Readline would take "\'" for the closing quote.
      if (c == '\'' || c == '!') {
        *out += HexEscape(static_cast<unsigned char>(c));
        return;
      }
      if (c == '\\') *out += '\\';
      break;
  }
  *out += c;
}

// A run of "\xHH" escapes written in each state: inside $'...' as it is,
// elsewhere in a $'...' of its own, leaving and entering a quote around it.
std::string HexRunFor(const std::string& run, QuoteState state) {
  std::string ansi = "$'" + run + "'";
  switch (state) {
    case QuoteState::kBare:
      return ansi;
    case QuoteState::kSingle:
      return "'" + ansi + "'";
    case QuoteState::kDouble:
      return "\"" + ansi + "\"";
    case QuoteState::kAnsiC:
      return run;
  }
  return {};
}

}  // namespace

char OpenQuote(QuoteState state) {
  switch (state) {
    case QuoteState::kSingle:
    case QuoteState::kAnsiC:
      return '\'';
    case QuoteState::kDouble:
      return '"';
    case QuoteState::kBare:
      break;
  }
  return 0;
}

std::optional<CompletionLine> ReadCompletionLine(std::string_view line,
                                                 std::string_view replaced) {
  CommandLineReader reader(line);
  if (!reader.Read() || !reader.known) return std::nullopt;
  std::string_view word = line.substr(reader.start);
  // Inside a quote, readline's word is all that follows the quote.
  if (!word.ends_with(replaced) ||
      ReadlineOpenQuote(line) != OpenQuote(reader.state) ||
      (reader.state != QuoteState::kBare &&
       line.substr(reader.quoted) != replaced))
    return std::nullopt;
  CompletionLine result;
  result.words = std::move(reader.words);
  result.current = std::move(reader.value);
  result.state = reader.state;
  result.replaced = replaced;
  return result;
}

std::optional<std::string> QuoteForState(std::string_view text,
                                         QuoteState state) {
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    auto c = static_cast<unsigned char>(text[pos]);
    if (IsPrintableAscii(c)) {
      AppendPrintable(&out, text[pos++], state);
    } else if (std::size_t length = ShownAsIsLength(text, pos); length > 0) {
      // Two or more bytes, none of them ASCII: bash reads them as plain
      // text in a UTF-8 locale and in a single-byte one alike.
      out += text.substr(pos, length);
      pos += length;
    } else {
      out += HexRunFor(HexRun(text, &pos), state);
    }
  }
  return out;
}

std::optional<std::string> Replacement(const CompletionLine& line,
                                       std::string_view candidate) {
  if (!candidate.starts_with(line.current)) return std::nullopt;
  // An empty word outside quotes is written as a pair of quotes.
  if (candidate.empty() && line.replaced.empty() &&
      line.state == QuoteState::kBare)
    return "''";
  std::optional<std::string> rest =
      QuoteForState(candidate.substr(line.current.size()), line.state);
  if (!rest) return std::nullopt;
  std::string text = line.replaced + *rest;
  // Readline takes a match that begins with the open quote for one that
  // brings its own (and replaces the open quote with it), and adds no
  // closing quote when the line then ends in one. Inside the quote, the
  // text may begin or end with a quote that closes and opens it again
  // around an escape: then it brings its own opening quote and its own
  // closing one.
  // An empty match right after the open quote would leave the line ending
  // in it: it brings both quotes too.
  if (char quote = OpenQuote(line.state); quote != 0) {
    if (text.empty() || text.starts_with(quote))
      text.insert(text.begin(), quote);
    if (text.ends_with(quote)) text += quote;
  }
  return text;
}

}  // namespace zt
