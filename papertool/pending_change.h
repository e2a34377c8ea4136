// The record of a label format change in progress.
//
// A deletion or an addition rewrites three or four driver files one after
// the other. Before the first of them it records what it is about to do in a
// small file beside them (see ModelFiles), written like a driver file
// (temporary file, flushed, renamed, folder flushed), and it removes the
// record once its last file is replaced, or once it has failed and reported
// it. A record that is still there when the next label format run holds
// the model's lock therefore tells of a run that was killed, or of a machine
// that lost power, in the middle of a change; that run finishes the change
// first (finish_change.h). The print filter knows nothing of the record: the
// driver files alone are always in a state that a change failing at that
// point could have left too.
//
// Calling sequence of a change:
//
//   if (RecordPendingChange(ops, path, change) != 0) ...  // nothing done
//   int result = ... the rewrites ...;
//   return EndPendingChange(ops, path, result);
//
// The record's content, every field a decimal byte count, ":" and the bytes
// and a newline, so that any printer name fits:
//
//   ztpapertoollpr pending change
//   delete                          (or "add")
//   6:KV350E                        the printer name
//   3:Box                           the label format's name
//   15:ZtL031D046A1B2C              the identifier
//   0:                              a second identifier, or nothing
#ifndef KELPRA_PAPERTOOL_PENDING_CHANGE_H_
#define KELPRA_PAPERTOOL_PENDING_CHANGE_H_

#include <string>
#include <string_view>

#include "common/file_ops.h"

namespace zt {

struct PendingChange {
  enum Kind { kDelete, kAdd };
  Kind kind = kDelete;
  std::string printer;
  std::string label;
  /// A deletion: the identifier found in the function file. An addition:
  /// the new format's identifier.
  std::string id;
  /// A deletion whose paper information file records the name under another
  /// identifier, once that is known: that identifier, which the paper
  /// information, rc and imaging-area files lose. Otherwise empty.
  std::string files_id;

  bool operator==(const PendingChange&) const = default;
};

/// The record's content for `change`.
std::string FormatPendingChange(const PendingChange& change);

/// Reads a record's content. False when it is damaged: any other content
/// than FormatPendingChange writes, or an identifier that is not 15 bytes
/// beginning with "ZtL" without a NUL byte or newline (an empty one would
/// match every line).
bool ParsePendingChange(std::string_view text, PendingChange* change);

/// Writes the record at `path` (replacing one that is there) and flushes
/// its folder, so that it is on disk before any rewrite it tells of.
/// Returns 0, or -1 with errno set; then no record was written.
int RecordPendingChange(FileOps& ops, const std::string& path,
                        const PendingChange& change);

/// Reads the record at `path`. Returns 1 with the change, 0 when there is
/// none, or -1 with errno set (EINVAL for a damaged one).
int ReadPendingChange(FileOps& ops, const std::string& path,
                      PendingChange* change);

/// Ends a change whose rewrites gave `result` (one of the kFormat results
/// of paper_request.h): the rewrites' folder is flushed, then the record
/// removed and that flushed too. Returns `result` with its errno, or
/// kFormatFileFailed with errno set when the record could not be removed
/// that way (it may then stay, and the next run finishes the change).
int EndPendingChange(FileOps& ops, const std::string& path, int result);

}  // namespace zt

#endif  // KELPRA_PAPERTOOL_PENDING_CHANGE_H_
