#include "papertool/rewrite.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace zt {
namespace {

// Output gathered before a write to the temporary file.
constexpr std::size_t kWriteChunk = 65536;

// Puts the lines of `in` through `action` and appends `record`. Writes to
// `out` in chunks; what is left to write stays in `pending`.
int TransformLines(FileOps& ops, int in, int out, const LineAction& action,
                   std::string_view record, std::string* pending) {
  FileReader reader(ops, in);
  std::string line;
  bool open_line = false;  // the output so far ends without a newline
  long count;
  while ((count = ReadFileLine(&line, &reader)) > 0) {
    action(line, pending);
    if (pending->size() >= kWriteChunk) {
      open_line = pending->back() != '\n';
      if (WriteAll(ops, out, *pending) != 0) return -1;
      pending->clear();
    }
  }
  if (count < 0) return -1;
  if (!pending->empty()) open_line = pending->back() != '\n';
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

bool LineContains(std::string_view line, std::string_view text) {
  return line.substr(0, line.find('\0')).find(text) != std::string_view::npos;
}

LineAction InsertAfterLines(std::string marker, std::string record) {
  return [marker = std::move(marker), record = std::move(record)](
             std::string_view line, std::string* out) {
    out->append(line);
    if (!LineContains(line, marker)) return;
    // A marker on a last line without a newline: the record still goes on a
    // line of its own.
    if (line.back() != '\n') out->push_back('\n');
    out->append(record);
  };
}

LineAction DropLines(std::string text) {
  return [text = std::move(text)](std::string_view line, std::string* out) {
    if (!LineContains(line, text)) out->append(line);
  };
}

LineAction ReplaceLines(std::string text, std::string replacement) {
  return [text = std::move(text), replacement = std::move(replacement)](
             std::string_view line, std::string* out) {
    out->append(LineContains(line, text) ? std::string_view(replacement)
                                         : line);
  };
}

LineAction CopyLines() {
  return [](std::string_view line, std::string* out) { out->append(line); };
}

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
