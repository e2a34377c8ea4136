// SPDX-License-Identifier: Apache-2.0
// Texts from driver files as JSON strings.
//
// A driver file is bytes: a label format's name may hold any byte but the
// newline and NUL, in any encoding. JSON strings are Unicode, so a text that
// is not valid UTF-8 is written twice: as a string in which each byte that
// is not part of a valid UTF-8 sequence stands as U+FFFD, for people to
// read, and beside it as the base64 of its bytes, to be passed back to the
// tools byte for byte.
//
//   JsonOutput json(std::cout);
//   json.Key("name").Text(name, "name");  // "name":"...","name_base64":"..."
#ifndef KELPRA_STATE_JSON_TEXT_H_
#define KELPRA_STATE_JSON_TEXT_H_

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

namespace zt {

/// Appends `text` to `out` as a JSON string, quotes included: quote,
/// backslash and control characters escaped, valid UTF-8 copied, and every
/// other byte written as U+FFFD.
void AppendJsonString(std::string* out, std::string_view text);

/// The base64 (RFC 4648, with padding) of `bytes`.
std::string Base64(std::string_view bytes);

/// The suffix of the key that carries a text's bytes in base64.
inline constexpr std::string_view kBase64KeySuffix = "_base64";

/// Writes JSON to a stream through a buffer, so that a document of any size
/// is never held whole in memory. Commas between members and elements are
/// the caller's.
class JsonOutput {
 public:
  explicit JsonOutput(std::ostream& out) : out_(out) {}
  ~JsonOutput() { Flush(); }
  JsonOutput(const JsonOutput&) = delete;
  JsonOutput& operator=(const JsonOutput&) = delete;

  /// Literal JSON text: punctuation, numbers, true, false, null.
  JsonOutput& Raw(std::string_view json);
  /// A member's key and its colon.
  JsonOutput& Key(std::string_view key);
  /// A string value.
  JsonOutput& String(std::string_view text);
  JsonOutput& Number(long number);
  /// The value of member `key`, whose key was just written: `text` as a
  /// string, followed, when it is not valid UTF-8, by the member
  /// "<key>_base64" with its bytes.
  JsonOutput& Text(std::string_view text, std::string_view key);
  void Flush();

 private:
  void FlushIfFull();

  static constexpr std::size_t kBufferSize = 65536;
  std::ostream& out_;
  std::string buffer_;
};

}  // namespace zt

#endif  // KELPRA_STATE_JSON_TEXT_H_
