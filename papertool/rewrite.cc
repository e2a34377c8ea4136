#include "papertool/rewrite.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace zt {
namespace {

// Output gathered before a write to the temporary file, and the size of the
// first read of the driver file.
constexpr std::size_t kWriteChunk = 65536;

// The next line of `text` from `pos` (a line start) on that contains
// `needle` as LineContains tells: its start and its end (after its newline,
// or the end of the text). False when no line from `pos` on does.
bool FindActedLine(std::string_view text, std::size_t pos,
                   std::string_view needle, std::size_t* start,
                   std::size_t* end) {
  for (;;) {
    std::size_t at = FindText(text, needle, pos);
    if (at == std::string_view::npos || at >= text.size()) return false;
    std::size_t before =
        at == pos ? std::string_view::npos : text.rfind('\n', at - 1);
    std::size_t line_start =
        before == std::string_view::npos || before < pos ? pos : before + 1;
    std::size_t newline = text.find('\n', at);
    std::size_t line_end =
        newline == std::string_view::npos ? text.size() : newline + 1;
    std::size_t match_end = at + needle.size();
    if (match_end <= line_end &&
        text.substr(line_start, match_end - line_start).find('\0') ==
            std::string_view::npos) {
      *start = line_start;
      *end = line_end;
      return true;
    }
    // An occurrence that runs into the next line, or one behind a NUL byte,
    // rules out every later one in its line.
    pos = line_end;
  }
}

// Appends what `action` makes of the whole lines of `text` to `out`.
void TransformText(std::string_view text, const LineAction& action,
                   std::string* out) {
  std::size_t pos = 0, start, end;
  while (action.kind != LineAction::kCopy &&
         FindActedLine(text, pos, action.text, &start, &end)) {
    out->append(text.substr(pos, start - pos));
    std::string_view line = text.substr(start, end - start);
    switch (action.kind) {
      case LineAction::kInsertAfter:
        out->append(line);
        // A last line without a newline: the record still goes on a line
        // of its own.
        if (line.back() != '\n') out->push_back('\n');
        out->append(action.payload);
        break;
      case LineAction::kReplace:
        out->append(action.payload);
        break;
      default:  // kDrop
        break;
    }
    pos = end;
  }
  out->append(text.substr(pos));
}

// Reads more of `in` after the `filled` bytes of `buffer`, growing it when
// it is full. Returns the bytes read, 0 at the end, -1 on failure.
ssize_t ReadMore(FileOps& ops, int in, std::string* buffer,
                 std::size_t filled) {
  if (filled == buffer->size()) buffer->resize(2 * buffer->size());
  for (;;) {
    ssize_t got =
        ops.Read(in, buffer->data() + filled, buffer->size() - filled);
    if (got >= 0 || errno != EINTR) return got;
  }
}

// Puts the lines of `in` through `action` and appends `record`. Writes to
// `out` go in chunks; what is left to write stays in `pending`.
int TransformLines(FileOps& ops, int in, int out, const LineAction& action,
                   std::string_view record, std::string* pending) {
  bool open_line = false;  // the output so far ends without a newline
  bool write_failed = false;
  int result = ReadLineBlocks(ops, in, [&](std::string_view lines) {
    TransformText(lines, action, pending);
    if (!pending->empty()) open_line = pending->back() != '\n';
    if (pending->size() < kWriteChunk) return true;
    write_failed = WriteAll(ops, out, *pending) != 0;
    pending->clear();
    return !write_failed;
  });
  if (result != 0 || write_failed) return -1;
  if (!record.empty()) {
    if (open_line) pending->push_back('\n');
    pending->append(record);
  }
  return 0;
}

}  // namespace

int ReadLineBlocks(FileOps& ops, int fd,
                   const std::function<bool(std::string_view lines)>& visit) {
  std::string buffer(kWriteChunk, '\0');
  std::size_t filled = 0;
  for (;;) {
    ssize_t got = ReadMore(ops, fd, &buffer, filled);
    if (got < 0) return -1;
    filled += static_cast<std::size_t>(got);
    std::string_view text(buffer.data(), filled);
    // The lines up to the last newline; at the end of the file, all.
    std::size_t last = text.rfind('\n');
    std::size_t whole = got == 0                         ? filled
                        : last == std::string_view::npos ? 0
                                                         : last + 1;
    if (whole > 0 && !visit(text.substr(0, whole))) return 0;
    if (got == 0) return 0;
    std::memmove(buffer.data(), buffer.data() + whole, filled - whole);
    filled -= whole;
  }
}

long FileReader::Fill() {
  for (;;) {
    ssize_t got = ops_.Read(fd_, buffer_, kBufferSize);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    begin_ = 0;
    end_ = static_cast<std::size_t>(got);
    return static_cast<long>(got);
  }
}

long FileReader::ReadLine(std::string* line) {
  line->clear();
  for (;;) {
    if (begin_ == end_) {
      long got = Fill();
      if (got < 0) return -1;
      if (got == 0) return static_cast<long>(line->size());
    }
    const char* start = buffer_ + begin_;
    const void* newline = std::memchr(start, '\n', end_ - begin_);
    std::size_t take = newline == nullptr
                           ? end_ - begin_
                           : static_cast<const char*>(newline) - start + 1;
    line->append(start, take);
    begin_ += take;
    if (newline != nullptr) return static_cast<long>(line->size());
  }
}

long ReadFileLine(std::string* line, FileReader* in) {
  return in->ReadLine(line);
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

bool LineContains(std::string_view line, std::string_view text) {
  return line.substr(0, line.find('\0')).find(text) != std::string_view::npos;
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
  int in = OpenDriverFile(ops, path);
  if (in < 0) return -1;
  std::string temp = TempPathFor(path);
  int out = CreateTempFile(ops, temp);
  if (out < 0) {
    int saved = errno;
    ops.Close(in);
    errno = saved;
    return -1;
  }
  std::string pending;
  int result = TransformLines(ops, in, out, action, record, &pending);
  int saved = errno;
  if (ops.Close(in) != 0 && result == 0) {
    result = -1;
    saved = errno;
  }
  if (result != 0) {
    ops.Close(out);
    ops.Unlink(temp.c_str());
    errno = saved;
    return -1;
  }
  return CommitFile(ops, out, temp, path, pending);
}

}  // namespace zt
