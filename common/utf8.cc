// SPDX-License-Identifier: Apache-2.0
#include "common/utf8.h"

#include <algorithm>
#include <iterator>

namespace zt {
namespace {

// Tells where a valid UTF-8 sequence ends, which code point it holds and whether the character may
// be shown or has to be escaped. Utf8SequenceLength does the validation; IsValidUtf8 walks a text
// with it, and ShownAsIsLength hands its length to Utf8CodePoint and looks the result up with
// IsEscapedCharacter. That lookup is a binary search, so the table must ascend without overlaps,
// which is checked here at compile time.
constexpr bool RangesAscend() {
  for (std::size_t i = 0; i < std::size(kEscapedCharacters); ++i) {
    if (kEscapedCharacters[i].first > kEscapedCharacters[i].last) return false;
    if (i > 0 && kEscapedCharacters[i - 1].last >= kEscapedCharacters[i].first)
      return false;
  }
  return true;
}
static_assert(RangesAscend(), "the ranges must ascend without overlapping");

}  // namespace

std::size_t Utf8SequenceLength(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return 0;
  auto byte = [&](std::size_t i) {
    return static_cast<unsigned char>(text[pos + i]);
  };
  unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  // C0 and C1 could only start overlong forms, F5 and above would exceed U+10FFFF, and 80 to BF
  // are continuation bytes.
  std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                       : lead >= 0xE0 && lead <= 0xEF ? 3
                       : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                      : 0;
  // `pos` is below the size here, so the subtraction cannot wrap. The test comes before byte(1) is
  // read, which may lie past the end.
  if (length == 0 || text.size() - pos < length) return 0;
  // The second byte's range rules out overlong forms, surrogates and code
  // points above U+10FFFF.
  unsigned char low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
  unsigned char high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
  if (byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i)
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  return length;
}

bool IsValidUtf8(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t length = Utf8SequenceLength(text, pos);
    if (length == 0) return false;
    pos += length;
  }
  return true;
}

// Checks nothing itself, so `length` must be 1 to 4 and match the lead byte. E2 82 AC gives 0x2,
// then 0x82, then 0x20AC.
char32_t Utf8CodePoint(std::string_view text, std::size_t pos,
                       std::size_t length) {
  static constexpr unsigned char kLeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  char32_t point = static_cast<unsigned char>(text[pos]) & kLeadBits[length];
  for (std::size_t i = 1; i < length; ++i)
    point = (point << 6) | (static_cast<unsigned char>(text[pos + i]) & 0x3F);
  return point;
}

bool IsEscapedCharacter(char32_t c) {
  // The first range whose end is not below `c`.
  const CodePointRange* range = std::lower_bound(
      std::begin(kEscapedCharacters), std::end(kEscapedCharacters), c,
      [](const CodePointRange& r, char32_t point) { return r.last < point; });
  // For 0x200A the search stops at the range 0x200B to 0x200F, which starts above it, so the
  // answer is false.
  return range != std::end(kEscapedCharacters) && range->first <= c;
}

std::size_t ShownAsIsLength(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return 0;
  auto lead = static_cast<unsigned char>(text[pos]);
  if (lead < 0x80) return lead >= 0x20 && lead < 0x7F ? 1 : 0;
  std::size_t length = Utf8SequenceLength(text, pos);
  if (length == 0 || IsEscapedCharacter(Utf8CodePoint(text, pos, length)))
    return 0;
  return length;
}

}  // namespace zt
