// SPDX-License-Identifier: Apache-2.0
// The record of a label format change in progress.
//
// A deletion or an addition rewrites three or four driver files one after
// the other. Before the first of them it records what it is about to do in a
// small file beside them (see ModelFiles), written like a driver file
// (temporary file, flushed, renamed, folder flushed) but readable and
// writable by its owner alone, and it removes the record once its last file
// is replaced, or once it has failed and reported it. A record that is still
// there when the next label format run holds the model's lock therefore
// tells of a run that was killed, or of a machine that lost power, in the
// middle of a change; that run finishes the change first (finish_change.h).
// The print filter knows nothing of the record: the driver files alone are
// always in a state that a change failing at that point could have left too.
//
// The record is the label format tool's own file, and root replays it: it
// makes root delete formats and run the paper tool with the printer and the
// name it holds. So it is trusted only as ssh trusts a key file (see
// ReadPendingChange); one that fails a check is left for the administrator
// and fails every run on its model until it is removed.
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
//   6:kv350e                        the model whose files change
//   6:KV350E                        the printer name
//   3:Box                           the label format's name
//   15:ZtL031D046A1B2C              the identifier
//   0:                              a second identifier, or nothing
//   0:                              the kept identifier, or nothing
#ifndef KELPRA_COMMON_PENDING_CHANGE_H_
#define KELPRA_COMMON_PENDING_CHANGE_H_

#include <sys/types.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "common/model.h"
#include "filesafety/file_ops.h"

namespace zt {

/// The record's permissions: its owner's alone.
inline constexpr mode_t kPendingChangeMode = 0600;
/// The largest record that is read. The largest that a run writes, with a
/// printer name of 1024 bytes, is about 1.2 KiB.
inline constexpr std::size_t kMaxPendingChangeSize = 4096;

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
  /// The short name of the model whose files the change rewrites (two
  /// models may share a folder, and so a record).
  std::string model;
  /// The identifier of the function file's first record of the name on a
  /// line without `id`, as the change found it before its first rewrite, or
  /// empty when there is none: the record of the name that the change keeps
  /// (a deletion drops the first record of a name only), and so the name's
  /// first record once `id` is dropped or before an addition records it.
  std::string kept_id;

  bool operator==(const PendingChange&) const = default;
};

/// The record's content for `change`.
std::string FormatPendingChange(const PendingChange& change);

/// Reads a record's content. False when it is damaged: any other content
/// than FormatPendingChange writes, a model that is not a short name of the
/// model table, a printer name or a label format name that the command line
/// would refuse (for a deletion or an addition, as the record says), or an
/// identifier that is not 15 bytes beginning with "ZtL" without a NUL byte
/// or newline (an empty one would match every line; the second and the kept
/// one may be empty).
bool ParsePendingChange(std::string_view text, PendingChange* change);

/// Writes the record at `path` (replacing one that is there) with mode
/// kPendingChangeMode, and flushes its folder, so that it is on disk before
/// any rewrite it tells of. Returns 0, or -1 with errno set; then no record
/// was written.
int RecordPendingChange(FileOps& ops, const std::string& path,
                        const PendingChange& change);

/// What ReadPendingChange found.
struct PendingRecord {
  enum Status {
    kNone,     // there is no record
    kFound,    // `change` holds it
    kRefused,  // a check failed: `reason` tells which; the record stays
    kFailed,   // it could not be read; errno tells why
    kLookupFailed,  // ReviewPendingChange: the function file could not be
                    // read; errno tells why
  };
  Status status = kNone;
  PendingChange change;
  std::string reason;
};

/// Reads the record at `path` for a run on `model` by the user `user`, and
/// checks it first as ssh checks a key file: a regular file (a symbolic
/// link is not followed), owned by `user` or by root, writable by no one
/// else, with one link and at most kMaxPendingChangeSize bytes (no more is
/// read). Then its content must parse (ParsePendingChange) and name
/// `model`.
PendingRecord ReadPendingChange(FileOps& ops, const std::string& path,
                                std::string_view model,
                                uid_t user = ::geteuid());

/// What a label format run that holds the model's lock would make of the
/// change record of `files`, by the checks it makes before it replays one:
/// ReadPendingChange for `user`, then the record's identifier must be the
/// one that the function file holds for the record's name, where it holds
/// the name.
PendingRecord ReviewPendingChange(FileOps& ops, const ModelFiles& files,
                                  uid_t user = ::geteuid());

/// The line that reports a record at `path` that is not replayed, and why.
std::string RefusedRecordMessage(const std::string& path,
                                 std::string_view reason);

/// Ends a change whose rewrites gave `result` (one of the kFormat results
/// of paper_request.h): the rewrites' folder is flushed, then the record
/// removed and that flushed too. Returns `result` with its errno, or
/// kFormatFileFailed with errno set when the record could not be removed
/// that way (it may then stay, and the next run finishes the change).
int EndPendingChange(FileOps& ops, const std::string& path, int result);

}  // namespace zt

#endif  // KELPRA_COMMON_PENDING_CHANGE_H_
