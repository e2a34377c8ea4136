// SPDX-License-Identifier: Apache-2.0
#include "common/rc_file.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>

#include "common/report.h"
#include "filesafety/trusted_path.h"

namespace zt {
namespace {

// A section line "[name]": 0, or ERR_INVALID_PRINTER when the name is
// empty or too long.
int ReadSectionLine(std::string_view line, RcInfo* rc) {
  std::optional<std::string> name = SectionLineName(line);
  if (!name) return ERR_INVALID_PRINTER;
  rc->szName = std::move(*name);
  return 0;
}

// A key line. A MediaSize value is where `media_value` then points: it is
// handed on once the file's text has been read.
void ReadKeyLine(std::string_view line, RcInfo* rc,
                 std::string_view* media_value) {
  std::string_view value;
  int index = SplitParamLine(*rc, line, &value);
  int type = GetParamType(index, rc);
  if (index == kMediaSizeIndex) {
    *media_value = value;
  } else if (type == PARAM_TYPE_RANGE) {
    SetRangeValue(index, value, rc, 0);
  } else if (type == PARAM_TYPE_SELECT) {
    SetSelectValue(index, value, rc, 0);
  }
}

// The next line of `*text` from `*start` on, without its newline and up to
// its first NUL byte, with its blanks and tabs deleted in place (a line may
// be as long as the file, and is not copied). False at the end of the text.
bool NextLine(std::string* text, std::size_t* start, std::string_view* line) {
  if (*start >= text->size()) return false;
  std::size_t newline = text->find('\n', *start);
  std::size_t end = newline == std::string::npos ? text->size() : newline;
  char* begin = text->data() + *start;
  char* stop = std::find(begin, text->data() + end, '\0');
  stop = std::remove_if(begin, stop, [](char c) { return c == ' ' || c == '\t'; });
  *line = std::string_view(begin, static_cast<std::size_t>(stop - begin));
  *start = end + 1;
  return true;
}

void AppendLine(std::string* out, std::string_view key,
                std::string_view value) {
  out->append(key).append("=").append(value).append("\n");
}

}  // namespace

std::optional<std::string> SectionLineName(std::string_view line) {
  std::size_t close = line.find(']', 1);
  std::string_view name = line.substr(
      1, close == std::string_view::npos ? std::string_view::npos : close - 1);
  if (name.empty() || name.size() > kMaxSectionNameLength) return std::nullopt;
  return std::string(name);
}

RcFilePlace::RcFilePlace(FileOps& ops, std::string path, uid_t user)
    : ops_(ops), path_(std::move(path)), user_(user) {
  WalkAgain();
}

RcFilePlace::~RcFilePlace() { walked_.Close(ops_); }

void RcFilePlace::WalkAgain() {
  walked_.Close(ops_);
  key_.clear();
  reached_.clear();
  if (WalkTrustedPath(ops_, path_, user_, &walked_) != 0) return;
  // A name for the folder that no path of the file system spells the same
  // way; on Linux it names that very folder.
  key_ = "/proc/self/fd/" + std::to_string(walked_.folder);
  reached_ = key_ + "/" + walked_.name;
}

FolderLock::Folder RcFilePlace::folder() const {
  return FolderLock::Folder(key_, walked_.folder, FolderOf(path_));
}

bool RcFilePlace::InPlace() {
  struct stat locked;
  int held = found() ? ops_.BoundFolder(key_) : -1;
  WalkedFile again;
  bool same = held >= 0 && ops_.Fstat(held, &locked) == 0 &&
              WalkTrustedPath(ops_, path_, user_, &again) == 0 &&
              again.folder_status.st_dev == locked.st_dev &&
              again.folder_status.st_ino == locked.st_ino &&
              again.name == walked_.name;
  again.Close(ops_);
  return same;
}

int RcFilePlace::Check(std::ostream& err) {
  // A folder that has moved since it was locked, or that only came to be
  // since, is refused like a link: its way was not the one checked.
  return InPlace() ? 0 : ReportError(err, ERR_OPEN_FILE, path_);
}

bool RcFilePlace::SameFileAs(const std::string& other) {
  struct stat mine;
  struct stat theirs;
  int fd = found() ? ops_.Open(reached_.c_str(), O_PATH, 0) : -1;
  bool same = fd >= 0 && ops_.Fstat(fd, &mine) == 0;
  if (fd >= 0) ops_.Close(fd);
  fd = same ? ops_.Open(other.c_str(), O_PATH, 0) : -1;
  same = fd >= 0 && ops_.Fstat(fd, &theirs) == 0 &&
         mine.st_dev == theirs.st_dev && mine.st_ino == theirs.st_ino;
  // Descriptors opened with O_PATH have nothing to lose on close.
  if (fd >= 0) ops_.Close(fd);
  return same;
}

int LoadRcFile(FileOps& ops, const std::string& path, RcInfo* rc,
               std::ostream& err, FileAccess* access,
               const std::string* shown) {
  std::string content;
  struct stat status;
  // A read error counts as a file that cannot be opened: what was read may
  // lack settings that a later save would then lose.
  if (ReadFile(ops, path, &content, &status) != ReadStatus::kComplete)
    return ReportError(err, ERR_OPEN_FILE, shown != nullptr ? *shown : path);
  if (access != nullptr)
    *access = FileAccess{status.st_mode & 07777, status.st_uid, status.st_gid};
  bool section_seen = false;
  std::size_t start = 0;
  std::string_view line;
  std::string_view media_value;
  int result = 0;
  while (result == 0 && NextLine(&content, &start, &line)) {
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      result = section_seen ? ERR_INVALID_PRINTER : ReadSectionLine(line, rc);
      section_seen = true;
    } else if (!section_seen) {
      result = ERR_INVALID_PRINTER;
    } else {
      ReadKeyLine(line, rc, &media_value);
    }
  }
  // What the lines before a format fault set stays, the media size too.
  if (media_value.data() != nullptr) {
    // The value becomes the text itself, cut down in place: it may be as
    // long as the file.
    auto from = static_cast<std::size_t>(media_value.data() - content.data());
    content.resize(from + media_value.size());
    content.erase(0, from);
    ReadMediaSize(rc, std::move(content));
  }
  return result == 0 ? 0 : ReportError(err, result);
}

std::string FormatRcFile(const RcInfo& rc) {
  std::string out = "[" + rc.szName + "]\n";
  for (int i = 0; i < rc.nItemCount && i < kParamItemCount; ++i) {
    const ParamItem& item = rc.pItems[i];
    if (item.nType == PARAM_TYPE_RANGE) {
      AppendLine(&out, item.pszName, std::to_string(item.nValue));
    } else if (i == kMediaSizeIndex) {
      AppendLine(&out, item.pszName, rc.szMediaSize);
    } else if (item.nType == PARAM_TYPE_SELECT) {
      // Every list row has a selection by the time of a save; an empty
      // value guards against a row without one.
      bool selected = item.nSelect >= 0 && item.nSelect < item.nValueCount;
      AppendLine(&out, item.pszName,
                 selected ? item.ppszValue[item.nSelect] : "");
    }
  }
  return out;
}

int SaveRcFile(FileOps& ops, const std::string& path, const RcInfo& rc,
               std::ostream& err, const FileAccess& access,
               const std::string* shown) {
  const std::string& report = shown != nullptr ? *shown : path;
  std::string backup = path + std::string(kBackupSuffix);
  // The backup is a second name of the old file, so the rc file stays in
  // place throughout. A stale backup goes first.
  if ((ops.Unlink(backup.c_str()) != 0 && errno != ENOENT) ||
      ops.Link(path.c_str(), backup.c_str()) != 0)
    return ReportError(err, ERR_OPEN_FILE, report + std::string(kBackupSuffix));
  // A stop signal takes it away with the temporary file: the rc file holds
  // the old content or the new one at every moment.
  ops.RemoveOnStop(backup.c_str());

  // The temporary file has a fixed name, so a killed run leaves at most one,
  // which the next run clears.
  std::string temp = TempPathFor(path);
  int fd = CreateTempFile(ops, temp);
  bool saved = fd >= 0 &&
               CommitFile(ops, fd, temp, path, FormatRcFile(rc), access) == 0;
  // The new file's name reaches the disk before the backup goes. The
  // backup's removal is not flushed itself: should a power cut undo it, the
  // backup is a second name of the old content that nothing reads, and the
  // next save removes it before it makes its own; the rc file is the new
  // one either way.
  if (saved && ops.SyncFolders() == 0) {
    if (ops.Unlink(backup.c_str()) == 0) return 0;
    // The backup cannot be removed: put the old file back in its place, so
    // that a run that reports a failure has left the rc file as it was.
    // Should that fail too, the new file stays and the backup with it.
    ops.Rename(backup.c_str(), path.c_str());
  } else if (saved) {
    // The new name may not have reached the disk: the old file goes back.
    ops.Rename(backup.c_str(), path.c_str());
  } else {
    // The rc file still holds the old content; a backup that cannot be
    // removed is only a spare copy of it.
    ops.Unlink(backup.c_str());
  }
  return ReportError(err, ERR_OPEN_FILE, report);
}

}  // namespace zt
