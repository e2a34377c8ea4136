#include "papertool/rewrite.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

namespace zt {
namespace {

// Output gathered before a write to the temporary file.
constexpr std::size_t kWriteChunk = 65536;

// The next line of `text` from `pos` (a line start) on that contains
// `needle` as LineContains tells, or nullopt when none does.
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

// Appends what `action` makes of the whole lines of `text` to `out`.
void TransformText(std::string_view text, const LineAction& action,
                   std::string* out) {
  std::size_t pos = 0;
  std::optional<LineSpan> acted;
  while (action.kind != LineAction::kCopy &&
         (acted = FindActedLine(text, pos, action.text))) {
    out->append(text.substr(pos, acted->start - pos));
    std::string_view line =
        text.substr(acted->start, acted->end - acted->start);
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
    pos = acted->end;
  }
  out->append(text.substr(pos));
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

LineSpan LineAround(std::string_view text, std::size_t at) {
  std::size_t before =
      at == 0 ? std::string_view::npos : text.rfind('\n', at - 1);
  std::size_t newline = text.find('\n', at);
  return {before == std::string_view::npos ? 0 : before + 1,
          newline == std::string_view::npos ? text.size() : newline + 1};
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
