// SPDX-License-Identifier: Apache-2.0
#include "state/json_text.h"

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>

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

// The ASCII bytes that a JSON string holds as they are: the printable ones
// but the quote and the backslash.
constexpr std::array<bool, 0x80> kPlainAscii = [] {
  std::array<bool, 0x80> plain{};
  for (std::size_t c = 0x20; c < 0x7F; ++c) plain[c] = true;
  plain['"'] = plain['\\'] = false;
  return plain;
}();

// Blocks in which a staged document is copied out of its file.
constexpr std::size_t kCopyBlockSize = std::size_t{1} << 20;

void AppendUnit(std::string* out, char32_t unit) {
  out->append("\\u");
  for (int shift = 12; shift >= 0; shift -= 4)
    out->push_back(kHexDigits[(unit >> shift) & 0xF]);
}

// "\uXXXX" for a character of the Basic Multilingual Plane, a surrogate
// pair for one above it.
void AppendUnicodeEscape(std::string* out, char32_t c) {
  if (c <= 0xFFFF) {
    AppendUnit(out, c);
    return;
  }
  c -= 0x10000;
  AppendUnit(out, 0xD800 + (c >> 10));
  AppendUnit(out, 0xDC00 + (c & 0x3FF));
}

// The escape of the ASCII byte `c` that is no plain byte.
void AppendAsciiEscape(std::string* out, unsigned char c) {
  static constexpr std::string_view kShortFrom = "\"\\\b\f\n\r\t";
  static constexpr std::string_view kShortTo = "\"\\bfnrt";
  out->push_back('\\');
  if (std::size_t i = kShortFrom.find(static_cast<char>(c));
      i != std::string_view::npos) {
    out->push_back(kShortTo[i]);
    return;
  }
  out->append("u00");
  out->push_back(kHexDigits[c >> 4]);
  out->push_back(kHexDigits[c & 0xF]);
}

// Whether the 8 bytes of `word` may hold one that is no plain ASCII byte:
// a byte from 0x80 on, below 0x20, the quote, the backslash or DEL. It may
// say so of plain ones too (a borrow carries on past a byte that matches),
// never the other way round.
bool MayHoldSpecial(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHigh = 0x8080808080808080;
  auto has_zero = [](std::uint64_t w) { return (w - kOnes) & ~w & kHigh; };
  std::uint64_t special = (word & kHigh) | ((word - 0x20 * kOnes) & ~word & kHigh) |
                          has_zero(word ^ ('"' * kOnes)) |
                          has_zero(word ^ ('\\' * kOnes)) |
                          has_zero(word ^ (0x7F * kOnes));
  return special != 0;
}

// AppendJsonString; returns whether `text` is valid UTF-8. Runs of bytes
// that stand as they are go out in one append; plain ASCII is passed over
// 8 bytes at a time.
bool AppendJsonText(std::string* out, std::string_view text) {
  bool valid = true;
  out->push_back('"');
  const std::size_t size = text.size();
  std::size_t run = 0;
  for (std::size_t i = 0; i < size;) {
    if (std::uint64_t word; size - i >= sizeof word) {
      std::memcpy(&word, text.data() + i, sizeof word);
      if (!MayHoldSpecial(word)) {
        i += sizeof word;
        continue;
      }
    }
    auto c = static_cast<unsigned char>(text[i]);
    std::size_t length = 1;
    if (c < 0x80) {
      if (kPlainAscii[c]) {
        ++i;
        continue;
      }
    } else {
      length = Utf8SequenceLength(text, i);
      if (length != 0 && !IsEscapedCharacter(Utf8CodePoint(text, i, length))) {
        i += length;
        continue;
      }
    }
    out->append(text.data() + run, i - run);
    if (c < 0x80) {
      AppendAsciiEscape(out, c);
    } else if (length == 0) {
      out->append(kReplacement);
      valid = false;
      length = 1;
    } else {
      AppendUnicodeEscape(out, Utf8CodePoint(text, i, length));
    }
    i += length;
    run = i;
  }
  out->append(text.data() + run, size - run);
  out->push_back('"');
  return valid;
}

}  // namespace

void AppendJsonString(std::string* out, std::string_view text) {
  AppendJsonText(out, text);
}

void AppendBase64(std::string* out, std::string_view bytes) {
  out->reserve(out->size() + (bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    std::uint32_t group = 0;
    for (std::size_t k = 0; k < 3; ++k) {
      group <<= 8;
      if (k < n) group |= static_cast<unsigned char>(bytes[i + k]);
    }
    for (std::size_t k = 0; k < 4; ++k) {
      out->push_back(k <= n ? kBase64Digits[(group >> (18 - 6 * k)) & 0x3F]
                            : '=');
    }
  }
}

std::string Base64(std::string_view bytes) {
  std::string out;
  AppendBase64(&out, bytes);
  return out;
}

StagedOutput::~StagedOutput() {
  if (file_ >= 0) ops_.Close(file_);
}

void StagedOutput::Append(std::string_view bytes) {
  if (failed()) return;
  size_ += bytes.size();
  if (file_ < 0 && memory_.size() + bytes.size() <= in_memory_) {
    memory_.append(bytes);
    return;
  }
  if (file_ < 0 && Spill() < 0) return;
  if (WriteAll(ops_, file_, bytes) < 0) error_ = errno;
}

// Moves what memory holds into a temporary file without a name.
int StagedOutput::Spill() {
  file_ = ops_.OpenAt(AT_FDCWD, folder_, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (file_ < 0 || WriteAll(ops_, file_, memory_) < 0) {
    error_ = errno;
    return -1;
  }
  std::string().swap(memory_);
  return 0;
}

int StagedOutput::CopyOut(int fd) {
  if (file_ < 0) return WriteAll(ops_, fd, memory_);
  // From the file to the destination in the kernel, without copying
  // through this process, where the destination takes it (any file but one
  // opened for appending) and the calls go to the C library; else through
  // a buffer.
  if (&ops_ == &RealFileOps()) {
    off_t offset = 0;
    while (static_cast<std::size_t>(offset) < size_) {
      ssize_t sent = ::sendfile(fd, file_, &offset, size_ - offset);
      if (sent > 0) continue;
      if (sent < 0 && errno == EINTR) continue;
      if (sent < 0 && offset == 0 && (errno == EINVAL || errno == ENOSYS))
        break;
      if (sent == 0) errno = EIO;
      return -1;
    }
    if (static_cast<std::size_t>(offset) == size_) return 0;
  }
  if (ops_.Seek(file_, 0) != 0) return -1;
  auto block = std::make_unique<char[]>(kCopyBlockSize);
  for (;;) {
    ssize_t got = ReadSome(ops_, file_, block.get(), kCopyBlockSize);
    if (got < 0) return -1;
    if (got == 0) return 0;
    if (WriteAll(ops_, fd, {block.get(), static_cast<std::size_t>(got)}) < 0)
      return -1;
  }
}

int StagedOutput::CopyTo(int fd) {
  if (failed()) {
    errno = error_;
    return -1;
  }
  // The destination is the caller's (standard output), no driver file: it
  // is looked at directly. Where it is a regular file written at its end,
  // the place to cut back to on failure.
  off_t end = -1;
  struct stat status;
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
    int flags = ::fcntl(fd, F_GETFL);
    off_t at = flags >= 0 && (flags & O_APPEND) != 0
                   ? status.st_size
                   : ::lseek(fd, 0, SEEK_CUR);
    if (at == status.st_size) end = at;
  }
  if (CopyOut(fd) == 0) return 0;
  int error = errno;
  if (end >= 0 && ::ftruncate(fd, end) == 0) ::lseek(fd, end, SEEK_SET);
  errno = error;
  return -1;
}

JsonOutput& JsonOutput::String(std::string_view text) {
  AppendJsonText(&buffer_, text);
  FlushIfFull();
  return *this;
}

JsonOutput& JsonOutput::Number(long number) {
  char digits[24];
  auto [end, error] = std::to_chars(digits, digits + sizeof digits, number);
  buffer_.append(digits, end);
  FlushIfFull();
  return *this;
}

JsonOutput& JsonOutput::Text(std::string_view text, std::string_view key) {
  if (!AppendJsonText(&buffer_, text)) {
    buffer_.append(",\"");
    buffer_.append(key);
    buffer_.append(kBase64KeySuffix);
    buffer_.append("\":\"");
    AppendBase64(&buffer_, text);
    buffer_.push_back('"');
  }
  FlushIfFull();
  return *this;
}

void JsonOutput::Flush() {
  if (buffer_.empty()) return;
  if (staged_ != nullptr)
    staged_->Append(buffer_);
  else
    stream_->write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
  buffer_.clear();
}

}  // namespace zt
