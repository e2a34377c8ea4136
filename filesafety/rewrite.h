// SPDX-License-Identifier: Apache-2.0
// Line-by-line rewriting of the driver's text files.
//
// A driver file is never edited in place. Its lines are read whole, whatever
// their length; each goes through a line action into the temporary file
// "<path>.$$$" beside it, which is then flushed to disk, given mode 0666 and
// renamed over the driver file. Any failure on the way removes the temporary
// file and leaves the driver file as it was.
#ifndef KELPRA_FILESAFETY_REWRITE_H_
#define KELPRA_FILESAFETY_REWRITE_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "filesafety/file_ops.h"

namespace zt {

/// Where `needle` first occurs in `text` from `pos` on, as
/// std::string_view::find tells, by the C library's memmem.
std::size_t FindText(std::string_view text, std::string_view needle,
                     std::size_t pos);

/// The line of `text` that holds the byte at `at`: where it starts, and
/// where it ends (after its newline, or at the end of the text).
struct LineSpan {
  std::size_t start;
  std::size_t end;
};
LineSpan LineAround(std::string_view text, std::size_t at);

/// What a rewrite does with the lines that contain a text; the other lines
/// are copied unchanged (in blocks, not line by line).
struct LineAction {
  enum Kind { kCopy, kInsertAfter, kDrop, kReplace };
  Kind kind = kCopy;
  std::string text;     // the lines acted on hold it before any NUL byte
  std::string payload;  // what goes after such a line, or replaces it
};

/// Copies every line; after each line that contains `marker` writes `record`
/// (after a newline, when that line is the last one and lacks it).
LineAction InsertAfterLines(std::string marker, std::string record);
/// Copies every line but those that contain `text`.
LineAction DropLines(std::string text);
/// Copies every line but those that contain `text`, which become
/// `replacement`.
LineAction ReplaceLines(std::string text, std::string replacement);
/// Copies every line.
LineAction CopyLines();

/// The size of the read buffer of a rewrite of a file of `size` bytes:
/// large enough that most of the output is written straight from it, at
/// most a huge page.
std::size_t RewriteBlockSize(off_t size);

/// Replaces the driver file at `path` with its lines put through `action`,
/// followed by `record` when that is not empty (after a newline when the
/// last line lacks one). A stale temporary file is removed first; the new
/// one is created without following a symbolic link. Returns 0, or -1 with
/// errno telling why (EFBIG when the new file would be larger than
/// kMaxDriverFileSize): then the driver file is unchanged and no temporary
/// file remains.
int RewriteDriverFile(FileOps& ops, const std::string& path,
                      const LineAction& action, std::string_view record = {});

/// The size in bytes that RewriteDriverFile(ops, path, action, record)
/// would give the driver file at `path` as it is now, counted however large
/// (with a record after every line that the action inserts after). Returns
/// 0 with `*size`, or -1 with errno set: the file does not open as
/// OpenDriverFile opens it, or a read fails. Nothing is written.
int RewrittenSize(FileOps& ops, const std::string& path,
                  const LineAction& action, std::string_view record,
                  std::uint64_t* size);

/// What RewriteDriverFileIf is told besides its action: `look` sees each
/// block of whole lines of the driver file as it is, before the action puts
/// them through; the driver file is replaced only when `keep` then says so.
struct RewriteCheck {
  std::function<void(std::string_view lines)> look;
  std::function<bool()> keep;
};

/// How RewriteDriverFileIf ended.
enum class RewriteOutcome {
  kReplaced,  // the driver file holds the new lines
  kKept,      // check.keep() said no: the driver file is unchanged and no
              // temporary file remains
  kFailed,    // a step failed (errno tells why): the driver file is
              // unchanged and no temporary file remains
  kKeptTempLeft,  // check.keep() said no, but the temporary file could not
                  // be removed (errno tells why)
};

/// RewriteDriverFile (without a record) that replaces the driver file only
/// when `check.keep()` returns true once every line went through.
RewriteOutcome RewriteDriverFileIf(FileOps& ops, const std::string& path,
                                   const LineAction& action,
                                   const RewriteCheck& check);

}  // namespace zt

#endif  // KELPRA_FILESAFETY_REWRITE_H_
