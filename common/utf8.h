// SPDX-License-Identifier: Apache-2.0
// UTF-8 as the tools judge names: a label format's name is bytes, which the
// completion and ztstate show as text only where they are valid UTF-8.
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

}  // namespace zt

#endif  // KELPRA_COMMON_UTF8_H_
