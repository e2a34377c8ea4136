// SPDX-License-Identifier: Apache-2.0
#include "state/json_text.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "common/utf8.h"

namespace zt {
namespace {

// Turns byte strings into JSON text and sends it to a stream through a buffer. The string writer
// walks the input one UTF-8 sequence at a time, and the class methods append its result to the
// buffer, which goes to the stream when it has grown to its limit or when the object is destroyed.
// A text that is not valid UTF-8 gets a second member with its bytes in base64.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD
constexpr std::string_view kHexDigits = "0123456789abcdef";
constexpr std::string_view kBase64Digits =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

void AppendJsonString(std::string* out, std::string_view text) {
  out->push_back('"');
  while (!text.empty()) {
    // Unsigned, because with a signed char a byte from 0x80 up would be negative and pass for a
    // control character below.
    auto c = static_cast<unsigned char>(text.front());
    std::size_t length = 1;
    if (c == '"' || c == '\\') {
      out->push_back('\\');
      out->push_back(static_cast<char>(c));
    } else if (c < 0x20 || c == 0x7F) {
      // Control characters, DEL included, stand as escapes: a name that
      // holds one shows it in any terminal.
      static constexpr std::array<std::pair<char, char>, 5> kShort = {
          {{'\b', 'b'}, {'\f', 'f'}, {'\n', 'n'}, {'\r', 'r'}, {'\t', 't'}}};
      bool done = false;
      for (auto [raw, escape] : kShort) {
        if (static_cast<char>(c) != raw) continue;
        out->push_back('\\');
        out->push_back(escape);
        done = true;
      }
      if (!done) {
        out->append("\\u00");
        out->push_back(kHexDigits[c >> 4]);
        out->push_back(kHexDigits[c & 0xF]);
      }
    } else if (c < 0x80) {
      out->push_back(static_cast<char>(c));
    } else {
      length = Utf8SequenceLength(text);
      // Just one byte is skipped, so the next one gets its own chance to start a sequence, and the
      // loop moves on even in damaged text.
      if (length == 0) {
        out->append(kReplacement);
        length = 1;
      } else {
        out->append(text.substr(0, length));
      }
    }
    text.remove_prefix(length);
  }
  out->push_back('"');
}

std::string Base64(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    std::uint32_t group = 0;
    for (std::size_t k = 0; k < 3; ++k) {
      // The shift is done for absent bytes too, which keeps a short group aligned to the top of
      // the 24 bits.
      group <<= 8;
      if (k < n) group |= static_cast<unsigned char>(bytes[i + k]);
    }
    for (std::size_t k = 0; k < 4; ++k) {
      // n bytes fill n + 1 digits and the rest is padding. For "f" the group is 0x660000: the
      // digits 25 and 32 give "Zg", then "==" follows.
      out.push_back(k <= n ? kBase64Digits[(group >> (18 - 6 * k)) & 0x3F]
                           : '=');
    }
  }
  return out;
}

JsonOutput& JsonOutput::Raw(std::string_view json) {
  buffer_.append(json);
  FlushIfFull();
  return *this;
}

JsonOutput& JsonOutput::Key(std::string_view key) {
  AppendJsonString(&buffer_, key);
  buffer_.push_back(':');
  return *this;
}

JsonOutput& JsonOutput::String(std::string_view text) {
  AppendJsonString(&buffer_, text);
  FlushIfFull();
  return *this;
}

JsonOutput& JsonOutput::Number(long number) {
  return Raw(std::to_string(number));
}

JsonOutput& JsonOutput::Text(std::string_view text, std::string_view key) {
  String(text);
  if (IsValidUtf8(text)) return *this;
  buffer_.push_back(',');
  Key(std::string(key) + std::string(kBase64KeySuffix));
  buffer_.push_back('"');
  return Raw(Base64(text)).Raw("\"");
}

// A failed write is not reported here; the caller has to look at the stream's state after
// flushing.
void JsonOutput::Flush() {
  out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
  buffer_.clear();
}

// Checked after appending, so one long text can take the buffer past the limit before it is
// written.
void JsonOutput::FlushIfFull() {
  if (buffer_.size() >= kBufferSize) Flush();
}

}  // namespace zt
