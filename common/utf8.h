// SPDX-License-Identifier: Apache-2.0
// UTF-8 as the tools judge names: a label format's name is bytes, which the
// completion, ztstate and ztdiagnose show as text only where they are valid
// UTF-8; and the one table of characters that a terminal does not show as
// they are, which every text that reaches a terminal is escaped by.
#ifndef KELPRA_COMMON_UTF8_H_
#define KELPRA_COMMON_UTF8_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace zt {

/// The length of the valid UTF-8 sequence at `pos` of `text` (1 to 4), or 0
/// when `pos` is at the end or no valid sequence starts there. Overlong
/// forms, surrogates and code points above U+10FFFF are not valid.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t pos = 0);

/// Whether all of `text` is valid UTF-8.
bool IsValidUtf8(std::string_view text);

/// The code point of the valid UTF-8 sequence of `length` bytes at `pos`.
char32_t Utf8CodePoint(std::string_view text, std::size_t pos,
                       std::size_t length);

/// Whether a terminal does not print the code point `c` as it is: the C1
/// controls, and Unicode's invisible format characters that move text or
/// change its direction (U+061C, the zero-width spaces and joiners
/// U+200B to U+200F, and the embeddings, overrides and isolates of
/// bidirectional text U+202A to U+202E and U+2066 to U+2069).
bool IsHiddenCodePoint(char32_t c);

/// The length of the character of two or more bytes at `pos` that a terminal
/// shows as it is (a valid UTF-8 sequence of a code point that is not
/// hidden), or 0.
std::size_t PrintedUtf8Length(std::string_view text, std::size_t pos);

/// `text` as a terminal is to show it: printable ASCII and the characters of
/// PrintedUtf8Length as they are, a backslash doubled, and every other byte
/// (C0 controls, DEL, hidden characters, bytes of no valid UTF-8) as
/// "\xHH".
std::string TerminalText(std::string_view text);

}  // namespace zt

#endif  // KELPRA_COMMON_UTF8_H_
