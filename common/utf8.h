// SPDX-License-Identifier: Apache-2.0
// UTF-8 as the tools judge names, and the one table of the characters that
// text from the driver files never shows as it is.
//
// A label format's name is bytes, which the completion and ztstate show as
// text only where they are valid UTF-8. Wherever such text reaches a
// terminal or JSON, every character of kEscapedCharacters is written as an
// escape (the completion as "$'\xHH'" of its bytes, ztstate as "\uXXXX"):
// controls, and the characters that print as nothing, move text or change
// its direction, so that "Shelf" and "Shelf" followed by an invisible
// character never look the same.
#ifndef KELPRA_COMMON_UTF8_H_
#define KELPRA_COMMON_UTF8_H_

#include <cstddef>
#include <string_view>

namespace zt {

/// The length of the valid UTF-8 sequence at `pos` of `text` (1 to 4), or 0
/// when `pos` is at the end or no valid sequence starts there. Overlong
/// forms, surrogates and code points above U+10FFFF are not valid.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t pos = 0);

/// Whether all of `text` is valid UTF-8.
bool IsValidUtf8(std::string_view text);

/// The code point of the valid UTF-8 sequence of `length` bytes at `pos`
/// (as Utf8SequenceLength gives it).
char32_t Utf8CodePoint(std::string_view text, std::size_t pos,
                       std::size_t length);

/// A range of code points, both ends included.
struct CodePointRange {
  char32_t first;
  char32_t last;
};

/// The characters that are escaped wherever text reaches a terminal or
/// JSON, in ascending order: the C0 controls, DEL and the C1 controls; the
/// line and paragraph separators; the bidirectional marks, embeddings,
/// overrides and isolates; and every character that Unicode counts as
/// default-ignorable (printed as nothing when it is not supported): the
/// soft hyphen, zero-width spaces and joiners, the word joiner and the
/// invisible operators, the Hangul fillers, the byte order mark, variation
/// selectors, tag characters and the other format controls.
inline constexpr CodePointRange kEscapedCharacters[] = {
    {0x0000, 0x001F},    // C0 controls
    {0x007F, 0x009F},    // DEL, C1 controls
    {0x00AD, 0x00AD},    // soft hyphen
    {0x034F, 0x034F},    // combining grapheme joiner
    {0x061C, 0x061C},    // Arabic letter mark
    {0x115F, 0x1160},    // Hangul choseong and jungseong fillers
    {0x17B4, 0x17B5},    // Khmer inherent vowels
    {0x180B, 0x180F},    // Mongolian variation selectors, vowel separator
    {0x200B, 0x200F},    // zero-width space, joiners, LRM, RLM
    {0x2028, 0x202E},    // line and paragraph separators, embeddings,
                         // overrides
    {0x2060, 0x206F},    // word joiner, invisible operators, isolates,
                         // deprecated format controls
    {0x3164, 0x3164},    // Hangul filler
    {0xFE00, 0xFE0F},    // variation selectors
    {0xFEFF, 0xFEFF},    // byte order mark (zero-width no-break space)
    {0xFFA0, 0xFFA0},    // halfwidth Hangul filler
    {0xFFF0, 0xFFFB},    // unassigned specials, interlinear annotation
    {0x1BCA0, 0x1BCA3},  // shorthand format controls
    {0x1D173, 0x1D17A},  // musical symbol format controls
    {0xE0000, 0xE0FFF},  // tag characters, variation selectors supplement
};

/// Whether `c` is a character of kEscapedCharacters.
bool IsEscapedCharacter(char32_t c);

/// The length of the character at `pos` of `text` that may be shown as it
/// is: a printable ASCII byte (1), or a valid UTF-8 sequence of a character
/// that kEscapedCharacters does not hold (2 to 4). 0 when the byte at `pos`
/// is to be shown as an escape: a control, DEL, a byte of no valid UTF-8
/// sequence, or the first byte of an escaped character.
std::size_t ShownAsIsLength(std::string_view text, std::size_t pos);

}  // namespace zt

#endif  // KELPRA_COMMON_UTF8_H_
