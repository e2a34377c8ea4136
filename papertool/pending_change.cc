#include "papertool/pending_change.h"

#include <cerrno>
#include <charconv>

#include "common/label_format.h"
#include "papertool/paper_request.h"

namespace zt {
namespace {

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

// Takes a field off the front of `text` into `value`.
bool TakeField(std::string_view* text, std::string* value) {
  std::size_t length = 0;
  const char* begin = text->data();
  const char* end = begin + text->size();
  auto [digits_end, error] = std::from_chars(begin, end, length);
  if (error != std::errc() || digits_end == begin || *begin == '+' ||
      length > kMaxFieldLength)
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

}  // namespace

std::string FormatPendingChange(const PendingChange& change) {
  std::string text(kHeader);
  text += change.kind == PendingChange::kAdd ? kAddLine : kDeleteLine;
  AppendField(&text, change.printer);
  AppendField(&text, change.label);
  AppendField(&text, change.id);
  AppendField(&text, change.files_id);
  return text;
}

bool ParsePendingChange(std::string_view text, PendingChange* change) {
  PendingChange read;
  if (!Take(&text, kHeader)) return false;
  if (Take(&text, kAddLine))
    read.kind = PendingChange::kAdd;
  else if (!Take(&text, kDeleteLine))
    return false;
  if (!TakeField(&text, &read.printer) || !TakeField(&text, &read.label) ||
      !TakeField(&text, &read.id) || !TakeField(&text, &read.files_id) ||
      !text.empty())
    return false;
  if (!IsIdentifier(read.id) ||
      (!read.files_id.empty() && !IsIdentifier(read.files_id)))
    return false;
  *change = std::move(read);
  return true;
}

int RecordPendingChange(FileOps& ops, const std::string& path,
                        const PendingChange& change) {
  std::string temp = TempPathFor(path);
  int fd = CreateTempFile(ops, temp);
  if (fd < 0 || CommitFile(ops, fd, temp, path, FormatPendingChange(change)) != 0)
    return -1;
  return ops.SyncFolders();
}

int ReadPendingChange(FileOps& ops, const std::string& path,
                      PendingChange* change) {
  std::string text;
  switch (ReadFile(ops, path, &text)) {
    case ReadStatus::kOpenFailed:
      return errno == ENOENT ? 0 : -1;
    case ReadStatus::kReadFailed:
      return -1;
    case ReadStatus::kComplete:
      break;
  }
  if (ParsePendingChange(text, change)) return 1;
  errno = EINVAL;
  return -1;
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
