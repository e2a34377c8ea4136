// SPDX-License-Identifier: Apache-2.0
#include "filesafety/rewrite.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>

#include "filesafety/large_memory.h"

namespace zt {
namespace {

// Output gathered before a write to the temporary file.
constexpr std::size_t kWriteChunk = 65536;

// The next line of `text` from `pos` (a line start) on that holds `needle`
// before its first NUL byte, or nullopt when none does.
std::optional<LineSpan> FindActedLine(std::string_view text, std::size_t pos,
                                      std::string_view needle) {
  for (;;) {
    std::size_t at = FindText(text, needle, pos);
    if (at == std::string_view::npos || at >= text.size()) return std::nullopt;
    LineSpan line = LineAround(text, at);
    std::size_t match_end = at + needle.size();
    if (match_end <= line.end &&
        text.substr(line.start, match_end - line.start).find('\0') ==
            std::string_view::npos)
      return line;
    // An occurrence that runs into the next line, or one behind a NUL byte,
    // rules out every later one in its line.
    pos = line.end;
  }
}

// The temporary file's content on its way out. Small pieces (a line acted
// on, the text between two such lines) are gathered and written in chunks
// of up to kWriteChunk bytes; a larger piece, most of a block of the driver
// file, is written from where it stands in the read buffer, without a copy.
// What is left to write stays in `pending`.
class Output {
 public:
  Output(FileOps& ops, int fd) : ops_(ops), fd_(fd) {}

  /// Adds `text`; false when a write fails (errno tells why), or with EFBIG
  /// when the output would grow past kMaxDriverFileSize.
  bool Put(std::string_view text) {
    if (text.size() > static_cast<std::size_t>(kMaxDriverFileSize) - total_) {
      errno = EFBIG;
      return false;
    }
    total_ += text.size();
    if (text.empty()) return true;
    ends_line_ = text.back() == '\n';
    if (pending_.size() + text.size() <= kWriteChunk) {
      pending_.append(text);
      return true;
    }
    if (!pending_.empty()) {
      bool written = WriteAll(ops_, fd_, pending_) == 0;
      pending_.clear();
      if (!written) return false;
    }
    if (text.size() < kWriteChunk) {
      pending_.append(text);
      return true;
    }
    return WriteAll(ops_, fd_, text) == 0;
  }
  bool PutByte(char byte) { return Put(std::string_view(&byte, 1)); }

  /// Whether what was put so far ends with a newline (or is nothing).
  bool EndsLine() const { return ends_line_; }
  const std::string& pending() const { return pending_; }

 private:
  FileOps& ops_;
  int fd_;
  std::string pending_;
  std::size_t total_ = 0;
  bool ends_line_ = true;
};

// What a rewrite would put out, counted instead of written, with no limit:
// the same Put calls as an Output, so that the count is exact.
class OutputSize {
 public:
  bool Put(std::string_view text) {
    size_ += text.size();
    if (!text.empty()) ends_line_ = text.back() == '\n';
    return true;
  }
  bool PutByte(char byte) { return Put(std::string_view(&byte, 1)); }
  bool EndsLine() const { return ends_line_; }
  void WentAround(std::uint64_t bytes, bool ends_line) {
    size_ += bytes;
    ends_line_ = ends_line;
  }
  std::uint64_t size() const { return size_; }

 private:
  std::uint64_t size_ = 0;
  bool ends_line_ = true;
};

// Puts what `action` makes of the whole lines of `text` to `out` (an Output
// or an OutputSize).
template <typename Out>
bool TransformText(std::string_view text, const LineAction& action, Out* out) {
  std::size_t pos = 0;
  std::optional<LineSpan> acted;
  while (action.kind != LineAction::kCopy &&
         (acted = FindActedLine(text, pos, action.text))) {
    if (!out->Put(text.substr(pos, acted->start - pos))) return false;
    std::string_view line =
        text.substr(acted->start, acted->end - acted->start);
    bool put = true;
    switch (action.kind) {
      case LineAction::kInsertAfter:
        // A last line without a newline: the record still goes on a line
        // of its own.
        put = out->Put(line) && (line.back() == '\n' || out->PutByte('\n')) &&
              out->Put(action.payload);
        break;
      case LineAction::kReplace:
        put = out->Put(action.payload);
        break;
      default:  // kDrop
        break;
    }
    if (!put) return false;
    pos = acted->end;
  }
  return out->Put(text.substr(pos));
}

// Whether the last byte of the open file `in`, of `size` bytes, ends a line
// (an empty file does): 1 or 0, or -1 with errno set.
int EndsLine(FileOps& ops, int in, off_t size) {
  char last = '\n';
  if (size > 0 &&
      (ops.Seek(in, size - 1) != size - 1 || ReadSome(ops, in, &last, 1) != 1))
    return -1;
  return last == '\n' ? 1 : 0;
}

// Puts `record`, if not empty, after what `out` (an Output or an
// OutputSize) holds, on a line of its own.
template <typename Out>
bool AppendRecord(std::string_view record, Out* out) {
  return record.empty() ||
         ((out->EndsLine() || out->PutByte('\n')) && out->Put(record));
}

// Puts the lines of `in` (of `size` bytes when opened) through `action` and
// appends `record`; `look`, if not null, sees each block before.
int TransformLines(FileOps& ops, int in, off_t size, const LineAction& action,
                   std::string_view record,
                   const std::function<void(std::string_view)>* look,
                   Output* out) {
  bool write_failed = false;
  int result = ReadLineBlocks(
      ops, in,
      [&](std::string_view lines) {
        if (look != nullptr) (*look)(lines);
        write_failed = !TransformText(lines, action, out);
        return !write_failed;
      },
      RewriteBlockSize(size));
  if (result != 0 || write_failed) return -1;
  return AppendRecord(record, out) ? 0 : -1;
}

// RewriteDriverFile, or RewriteDriverFileIf when `check` is not null.
RewriteOutcome Rewrite(FileOps& ops, const std::string& path,
                       const LineAction& action, std::string_view record,
                       const RewriteCheck* check) {
  off_t size = 0;
  int in = OpenDriverFile(ops, path, &size);
  if (in < 0) return RewriteOutcome::kFailed;
  std::string temp = TempPathFor(path);
  int out = CreateTempFile(ops, temp);
  if (out < 0) {
    int saved = errno;
    ops.Close(in);
    errno = saved;
    return RewriteOutcome::kFailed;
  }
  Output output(ops, out);
  int result =
      TransformLines(ops, in, size, action, record,
                     check != nullptr ? &check->look : nullptr, &output);
  int saved = errno;
  if (ops.Close(in) != 0 && result == 0) {
    result = -1;
    saved = errno;
  }
  if (result == 0 && check != nullptr && !check->keep()) {
    // Not a failure: the temporary file must go, and if it cannot, that is.
    ops.Close(out);
    return ops.Unlink(temp.c_str()) == 0 ? RewriteOutcome::kKept
                                         : RewriteOutcome::kKeptTempLeft;
  }
  if (result != 0) {
    ops.Close(out);
    ops.Unlink(temp.c_str());
    errno = saved;
    return RewriteOutcome::kFailed;
  }
  return CommitFile(ops, out, temp, path, output.pending()) == 0
             ? RewriteOutcome::kReplaced
             : RewriteOutcome::kFailed;
}

}  // namespace

std::size_t RewriteBlockSize(off_t size) {
  return std::clamp<std::size_t>(static_cast<std::size_t>(size) + 1,
                                 kWriteChunk, kHugePageSize);
}

std::size_t FindText(std::string_view text, std::string_view needle,
                     std::size_t pos) {
  if (pos > text.size()) return std::string_view::npos;
  if (needle.empty()) return pos;
  const void* found = ::memmem(text.data() + pos, text.size() - pos,
                               needle.data(), needle.size());
  return found == nullptr ? std::string_view::npos
                          : static_cast<std::size_t>(
                                static_cast<const char*>(found) - text.data());
}

LineSpan LineAround(std::string_view text, std::size_t at) {
  std::size_t before =
      at == 0 ? std::string_view::npos : text.rfind('\n', at - 1);
  std::size_t newline = text.find('\n', at);
  return {before == std::string_view::npos ? 0 : before + 1,
          newline == std::string_view::npos ? text.size() : newline + 1};
}

LineAction InsertAfterLines(std::string marker, std::string record) {
  return {LineAction::kInsertAfter, std::move(marker), std::move(record)};
}

LineAction DropLines(std::string text) {
  return {LineAction::kDrop, std::move(text), {}};
}

LineAction ReplaceLines(std::string text, std::string replacement) {
  return {LineAction::kReplace, std::move(text), std::move(replacement)};
}

LineAction CopyLines() { return {}; }

int RewriteDriverFile(FileOps& ops, const std::string& path,
                      const LineAction& action, std::string_view record) {
  return Rewrite(ops, path, action, record, nullptr) ==
                 RewriteOutcome::kReplaced
             ? 0
             : -1;
}

RewriteOutcome RewriteDriverFileIf(FileOps& ops, const std::string& path,
                                   const LineAction& action,
                                   const RewriteCheck& check) {
  return Rewrite(ops, path, action, {}, &check);
}

int RewrittenSize(FileOps& ops, const std::string& path,
                  const LineAction& action, std::string_view record,
                  std::uint64_t* size) {
  off_t file_size = 0;
  int in = OpenDriverFile(ops, path, &file_size);
  if (in < 0) return -1;
  OutputSize out;
  int result = 0;
  if (action.kind == LineAction::kCopy) {
    // Every line is copied: the size and the last byte tell all.
    int ends_line = EndsLine(ops, in, file_size);
    if (ends_line < 0) result = -1;
    out.WentAround(static_cast<std::uint64_t>(file_size), ends_line == 1);
  } else {
    result = ReadLineBlocks(
        ops, in,
        [&](std::string_view lines) {
          return TransformText(lines, action, &out);
        },
        RewriteBlockSize(file_size));
  }
  int saved = errno;
  ops.Close(in);
  errno = saved;
  if (result != 0) return -1;
  AppendRecord(record, &out);
  *size = out.size();
  return 0;
}

}  // namespace zt
