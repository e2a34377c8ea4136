// SPDX-License-Identifier: Apache-2.0
#include "common/pending_change.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <charconv>

#include "common/label_format.h"
#include "common/model.h"
#include "common/paper_request.h"

namespace zt {
namespace {

constexpr const char* kIdentifierMismatch =
    "an identifier that the function file does not hold for its name";

constexpr std::string_view kHeader = "ztpapertoollpr pending change\n";
constexpr std::string_view kDeleteLine = "delete\n";
constexpr std::string_view kAddLine = "add\n";
// No field that a valid change holds is longer than a printer name.
constexpr std::size_t kMaxFieldLength = kMaxPrinterNameLength;

void AppendField(std::string* text, std::string_view value) {
  *text += std::to_string(value.size());
  *text += ':';
  *text += value;
  *text += '\n';
}

// Takes `prefix` off the front of `text`; false when it is not there.
bool Take(std::string_view* text, std::string_view prefix) {
  if (!text->starts_with(prefix)) return false;
  text->remove_prefix(prefix.size());
  return true;
}

// Takes a field off the front of `text` into `value`. Its count is
// written as FormatPendingChange writes it, without a leading zero.
bool TakeField(std::string_view* text, std::string* value) {
  std::size_t length = 0;
  const char* begin = text->data();
  const char* end = begin + text->size();
  auto [digits_end, error] = std::from_chars(begin, end, length);
  if (error != std::errc() || digits_end == begin || *begin == '+' ||
      (*begin == '0' && digits_end - begin > 1) || length > kMaxFieldLength)
    return false;
  text->remove_prefix(static_cast<std::size_t>(digits_end - begin));
  if (!Take(text, ":") || text->size() < length + 1 || (*text)[length] != '\n')
    return false;
  value->assign(text->substr(0, length));
  text->remove_prefix(length + 1);
  return true;
}

bool IsIdentifier(std::string_view id) {
  return id.size() == kLabelFormatIdLength &&
         id.starts_with(kLabelFormatIdPrefix) &&
         id.find_first_of(std::string_view("\0\n", 2)) ==
             std::string_view::npos;
}

// Whether `name` is a model short name of the table.
bool IsModelName(std::string_view name) {
  const Model* model = FindModel(name, TokenOrder::kPaperTool);
  return model != nullptr && name == model->short_name;
}

std::string TooLarge() {
  return "larger than " + std::to_string(kMaxPendingChangeSize) + " bytes";
}

// Checks the open record `fd` as a file that `user` may trust and, if it
// passes, reads it into `text`. Returns 0 with `*distrust` empty when it
// passed, or telling why it did not; -1 with errno set when a call fails.
int CheckAndRead(FileOps& ops, int fd, uid_t user, std::string* distrust,
                 std::string* text) {
  struct stat status;
  if (ops.Fstat(fd, &status) != 0) return -1;
  if (!S_ISREG(status.st_mode))
    *distrust = "not a regular file";
  else if (status.st_uid != user && status.st_uid != 0)
    *distrust = "owned by uid " + std::to_string(status.st_uid) +
                ", neither root nor the running user";
  else if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    *distrust = "writable by group or others";
  else if (status.st_nlink != 1)
    *distrust = "has " + std::to_string(status.st_nlink) + " links";
  else if (status.st_size > static_cast<off_t>(kMaxPendingChangeSize))
    *distrust = TooLarge();
  if (!distrust->empty()) return 0;
  // One byte more than a record may hold tells of a file that grew since.
  char buffer[kMaxPendingChangeSize + 1];
  for (;;) {
    ssize_t got = ReadSome(ops, fd, buffer, sizeof buffer - text->size());
    if (got < 0) return -1;
    if (got == 0) break;
    text->append(buffer, static_cast<std::size_t>(got));
    if (text->size() > kMaxPendingChangeSize) {
      *distrust = TooLarge();
      break;
    }
  }
  return 0;
}

}  // namespace

std::string FormatPendingChange(const PendingChange& change) {
  std::string text(kHeader);
  text += change.kind == PendingChange::kAdd ? kAddLine : kDeleteLine;
  AppendField(&text, change.model);
  AppendField(&text, change.printer);
  AppendField(&text, change.label);
  AppendField(&text, change.id);
  AppendField(&text, change.files_id);
  AppendField(&text, change.kept_id);
  return text;
}

bool ParsePendingChange(std::string_view text, PendingChange* change) {
  PendingChange read;
  if (!Take(&text, kHeader)) return false;
  if (Take(&text, kAddLine))
    read.kind = PendingChange::kAdd;
  else if (!Take(&text, kDeleteLine))
    return false;
  if (!TakeField(&text, &read.model) || !TakeField(&text, &read.printer) ||
      !TakeField(&text, &read.label) || !TakeField(&text, &read.id) ||
      !TakeField(&text, &read.files_id) || !TakeField(&text, &read.kept_id) ||
      !text.empty())
    return false;
  const bool name_taken = read.kind == PendingChange::kAdd
                              ? IsLabelName(read.label)
                              : IsDeletableLabelName(read.label);
  if (!IsModelName(read.model) || !IsPrinterName(read.printer) ||
      !name_taken || !IsIdentifier(read.id) ||
      (!read.files_id.empty() && !IsIdentifier(read.files_id)) ||
      (!read.kept_id.empty() && !IsIdentifier(read.kept_id)))
    return false;
  *change = std::move(read);
  return true;
}

int RecordPendingChange(FileOps& ops, const std::string& path,
                        const PendingChange& change) {
  std::string temp = TempPathFor(path);
  int fd = CreateTempFile(ops, temp);
  if (fd < 0 || CommitFile(ops, fd, temp, path, FormatPendingChange(change),
                           kPendingChangeMode) != 0)
    return -1;
  return ops.SyncFolders();
}

PendingRecord ReadPendingChange(FileOps& ops, const std::string& path,
                                std::string_view model, uid_t user) {
  PendingRecord record;
  int fd = ops.Open(path.c_str(),
                    O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0);
  if (fd < 0 && errno == ENOENT) return record;
  std::string text;
  int result = -1;
  if (fd < 0 && errno == ELOOP) {
    result = 0;
    record.reason = "a symbolic link";
  } else if (fd >= 0) {
    result = CheckAndRead(ops, fd, user, &record.reason, &text);
    int saved = errno;
    // A descriptor opened for reading has nothing to lose on close.
    ops.Close(fd);
    errno = saved;
  }
  if (result != 0) {
    record.status = PendingRecord::kFailed;
    return record;
  }
  if (record.reason.empty() && !ParsePendingChange(text, &record.change))
    record.reason = "damaged";
  if (record.reason.empty() && record.change.model != model)
    record.reason = "written for model " + record.change.model;
  record.status =
      record.reason.empty() ? PendingRecord::kFound : PendingRecord::kRefused;
  return record;
}

PendingRecord ReviewPendingChange(FileOps& ops, const ModelFiles& files,
                                  uid_t user) {
  PendingRecord record =
      ReadPendingChange(ops, files.pending_change, files.model, user);
  if (record.status != PendingRecord::kFound) return record;
  // The function file's first record of the name is the change's own, or
  // the one that the change keeps (the name's first once the change's own
  // is dropped, or before it is recorded); any other would leave the files
  // disagreeing. A function file without the name has nothing left to
  // disagree with.
  std::string id;
  int found = FindLabelFormatId(ops, files.func_file, record.change.label, &id);
  if (found < 0) {
    record.status = PendingRecord::kLookupFailed;
  } else if (found == 1 && id != record.change.id &&
             id != record.change.kept_id) {
    record.status = PendingRecord::kRefused;
    record.reason = kIdentifierMismatch;
  }
  return record;
}

std::string RefusedRecordMessage(const std::string& path,
                                 std::string_view reason) {
  return path + ": change record not replayed: " + std::string(reason) + "\n";
}

int EndPendingChange(FileOps& ops, const std::string& path, int result) {
  int saved = errno;
  // The rewrites reach the disk before the record that tells of them goes.
  // The record was written (or read) under the lock, so any failure to
  // remove it, ENOENT included, fails the run: a record left behind a run
  // that ended with 0 would have the next run undo or redo that change.
  if (ops.SyncFolders() != 0 || ops.Unlink(path.c_str()) != 0 ||
      ops.SyncFolders() != 0)
    return kFormatFileFailed;
  errno = saved;
  return result;
}

}  // namespace zt
