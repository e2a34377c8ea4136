// SPDX-License-Identifier: Apache-2.0
// Texts from driver files as JSON strings, and a JSON document written out
// only once it is whole.
//
// A driver file is bytes: a label format's name may hold any byte but the
// newline and NUL, in any encoding. JSON strings are Unicode, so a text that
// is not valid UTF-8 is written twice: as a string in which each byte that
// is not part of a valid UTF-8 sequence stands as U+FFFD, for people to
// read, and beside it as the base64 of its bytes, to be passed back to the
// tools byte for byte.
//
//   StagedOutput staged(ops);
//   {
//     JsonOutput json(staged);
//     json.Key("name").Text(name, "name");  // "name":"...","name_base64":"..."
//   }
//   if (staged.failed() || staged.CopyTo(STDOUT_FILENO) < 0) ...
#ifndef KELPRA_STATE_JSON_TEXT_H_
#define KELPRA_STATE_JSON_TEXT_H_

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

#include "filesafety/file_ops.h"

namespace zt {

/// Appends `text` to `out` as a JSON string, quotes included: quote and
/// backslash escaped, every character of kEscapedCharacters (common/utf8.h)
/// written as "\uXXXX" (a surrogate pair above U+FFFF), other valid UTF-8
/// copied, and every byte of no valid UTF-8 sequence written as U+FFFD.
/// The output is plain ASCII wherever the text is.
void AppendJsonString(std::string* out, std::string_view text);

/// The base64 (RFC 4648, with padding) of `bytes`, appended to `out`.
void AppendBase64(std::string* out, std::string_view bytes);
/// The base64 of `bytes`.
std::string Base64(std::string_view bytes);

/// The suffix of the key that carries a text's bytes in base64.
inline constexpr std::string_view kBase64KeySuffix = "_base64";

/// A document kept whole until it is copied out: in memory up to
/// kStagedInMemory bytes, and beyond that in a temporary file that has no
/// name (O_TMPFILE in kStagingFolder), which goes with the descriptor; so a
/// document of any size costs a bounded memory, and nothing of it reaches
/// its destination before all of it was written.
class StagedOutput {
 public:
  /// Largest document held in memory.
  static constexpr std::size_t kStagedInMemory = std::size_t{4} << 20;
  /// Where a larger document is staged.
  static constexpr const char* kStagingFolder = "/tmp";

  explicit StagedOutput(FileOps& ops, std::size_t in_memory = kStagedInMemory,
                        const char* folder = kStagingFolder)
      : ops_(ops), in_memory_(in_memory), folder_(folder) {}
  ~StagedOutput();
  StagedOutput(const StagedOutput&) = delete;
  StagedOutput& operator=(const StagedOutput&) = delete;

  /// Adds `bytes` at the end. After a failure nothing more is kept.
  void Append(std::string_view bytes);
  /// Whether staging failed; errno_value() tells why.
  bool failed() const { return error_ != 0; }
  int errno_value() const { return error_; }
  /// The bytes staged so far.
  std::size_t size() const { return size_; }
  /// Copies the whole document to `fd`. Returns 0, or -1 with errno set;
  /// when `fd` is a regular file written at its end, what the copy wrote
  /// is cut off again, so that the file is as it was.
  int CopyTo(int fd);

 private:
  int Spill();
  int CopyOut(int fd);

  FileOps& ops_;
  std::size_t in_memory_;
  const char* folder_;
  std::string memory_;
  int file_ = -1;
  std::size_t size_ = 0;
  int error_ = 0;
};

/// Writes JSON through a buffer to a stream or a StagedOutput. Commas
/// between members and elements are the caller's.
class JsonOutput {
 public:
  explicit JsonOutput(std::ostream& out) : stream_(&out) { Reserve(); }
  explicit JsonOutput(StagedOutput& out) : staged_(&out) { Reserve(); }
  ~JsonOutput() { Flush(); }
  JsonOutput(const JsonOutput&) = delete;
  JsonOutput& operator=(const JsonOutput&) = delete;

  /// Literal JSON text: punctuation, numbers, true, false, null.
  JsonOutput& Raw(std::string_view json) {
    buffer_.append(json);
    FlushIfFull();
    return *this;
  }
  /// A member's key and its colon. A key is one of the program's own
  /// names (letters, digits and "_"), which stands as it is.
  JsonOutput& Key(std::string_view key) {
    buffer_.push_back('"');
    buffer_.append(key);
    buffer_.append("\":");
    FlushIfFull();
    return *this;
  }
  /// A string value.
  JsonOutput& String(std::string_view text);
  JsonOutput& Number(long number);
  /// The value of member `key`, whose key was just written: `text` as a
  /// string, followed, when it is not valid UTF-8, by the member
  /// "<key>_base64" with its bytes.
  JsonOutput& Text(std::string_view text, std::string_view key);
  void Flush();

 private:
  void FlushIfFull() {
    if (buffer_.size() >= kBufferSize) Flush();
  }
  // Room for a full buffer and the longest value after it, so that
  // appending seldom allocates.
  void Reserve() { buffer_.reserve(2 * kBufferSize); }

  static constexpr std::size_t kBufferSize = 65536;
  std::ostream* stream_ = nullptr;
  StagedOutput* staged_ = nullptr;
  std::string buffer_;
};

}  // namespace zt

#endif  // KELPRA_STATE_JSON_TEXT_H_
