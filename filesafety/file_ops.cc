// SPDX-License-Identifier: Apache-2.0
#include "filesafety/file_ops.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "filesafety/large_memory.h"
#include "filesafety/stop_cleanup.h"
#include "filesafety/trusted_path.h"

namespace zt {

// Reaches files by path through folders that are held open, and builds whole-file reading and
// replacing on top of that. A path is split into folder and last component; if the folder is
// bound, the call goes through its descriptor, otherwise the full path is used from the working
// directory. Successful renames, links and unlinks note the folders they changed, and SyncFolders
// flushes those later. A replacement runs through CreateTempFile and then CommitFile, with the
// temporary name registered for removal on a stop signal until it is renamed or unlinked.
FileOps::Place FileOps::Resolve(const char* path) const {
  std::string text(path);
  std::string folder = FolderOf(text);
  std::size_t slash = text.rfind('/');
  std::string name = slash == std::string::npos ? text : text.substr(slash + 1);
  auto bound = bound_.find(folder);
  // A path that ends in a slash has no last component to reach.
  if (bound == bound_.end() || name.empty())
    return Place{AT_FDCWD, std::move(text), std::move(folder)};
  return Place{bound->second.fd, std::move(name), std::move(folder),
               bound->second.follow_links};
}

// Called after a call has succeeded. A bound folder is noted by its descriptor, another by its
// name, which SyncFolders has to open again.
void FileOps::MarkChanged(const Place& place) {
  if (place.dir == AT_FDCWD)
    changed_unbound_.insert(place.folder);
  else
    changed_bound_.insert(place.dir);
}

int FileOps::Open(const char* path, int flags, mode_t mode) {
  Place place = Resolve(path);
  // Concerns the last component only: a symbolic link there makes the open fail with ELOOP, the
  // error OpenDriverFile looks for.
  if (!place.follow_links) flags |= O_NOFOLLOW;
  return OpenAt(place.dir, place.name.c_str(), flags, mode);
}

void FileOps::RemoveOnStop(const char* path) {
  Place place = Resolve(path);
  // The registration is made for the resolved descriptor and name, so the folder's binding should
  // stay the same until KeepOnStop resolves the path again.
  RegisterRemovalOnStop(place.dir, place.name.c_str());
}

void FileOps::KeepOnStop(const char* path) {
  Place place = Resolve(path);
  UnregisterRemovalOnStop(place.dir, place.name.c_str());
}

void FileOps::RegisterRemovalOnStop(int dir, const char* name) {
  KeepForRemoval(dir, name);
}

void FileOps::UnregisterRemovalOnStop(int dir, const char* name) {
  DropFromRemoval(dir, name);
}

// The common part of Rename and Link: `call` is the member that does the work on the resolved
// names. When it fails, no folder is marked and the registrations stay as they were.
int FileOps::BetweenPlaces(TwoNameCall call, const char* from, const char* to,
                           bool name_leaves_source) {
  Place source = Resolve(from);
  Place target = Resolve(to);
  if ((this->*call)(source.dir, source.name.c_str(), target.dir,
                    target.name.c_str()) != 0)
    return -1;
  // After a rename the old name is gone, so its folder changed too and a stop has nothing left to
  // remove there. A link leaves the source name in place.
  if (name_leaves_source) {
    MarkChanged(source);
    UnregisterRemovalOnStop(source.dir, source.name.c_str());
  }
  MarkChanged(target);
  return 0;
}

int FileOps::Rename(const char* from, const char* to) {
  return BetweenPlaces(&FileOps::RenameAt, from, to, true);
}

int FileOps::Link(const char* from, const char* to) {
  return BetweenPlaces(&FileOps::LinkAt, from, to, false);
}

// The name stays registered for removal if the unlink fails, as the file may still be there.
int FileOps::Unlink(const char* path) {
  Place place = Resolve(path);
  if (UnlinkAt(place.dir, place.name.c_str()) != 0) return -1;
  MarkChanged(place);
  UnregisterRemovalOnStop(place.dir, place.name.c_str());
  return 0;
}

// The key is compared as text with what FolderOf returns: a binding of "/a/b" serves "/a/b/c", one
// of "/a/b/" does not. Binding a folder again replaces the entry without closing the earlier
// descriptor.
void FileOps::BindFolder(const std::string& folder, int fd,
                         bool follow_links) {
  bound_[folder] = Binding{fd, follow_links};
}

int FileOps::BoundFolder(const std::string& folder) const {
  auto bound = bound_.find(folder);
  return bound == bound_.end() ? -1 : bound->second.fd;
}

// Forgets every folder name bound to `fd` and its pending change as well, so SyncFolders must come
// before this if the change is to be flushed. The descriptor itself is not closed here.
void FileOps::UnbindFolder(int fd) {
  std::erase_if(bound_,
                [fd](const auto& entry) { return entry.second.fd == fd; });
  changed_bound_.erase(fd);
  DropFolderFromRemoval(fd);
}

// Flushing a file doesn't flush the directory entry that names it, so renames and unlinks need
// this step to last through a crash. A failure doesn't stop the loop; the last error is reported.
// Both sets are emptied even then, so a second call doesn't try the same folders again.
int FileOps::SyncFolders() {
  int error = 0;
  for (int fd : changed_bound_) {
    if (Fsync(fd) != 0) error = errno;
  }
  for (const std::string& folder : changed_unbound_) {
    int fd = OpenAt(AT_FDCWD, folder.c_str(), O_RDONLY | O_DIRECTORY, 0);
    if (fd < 0 || Fsync(fd) != 0) error = errno;
    // A folder opened for reading has nothing to lose on close.
    if (fd >= 0) Close(fd);
  }
  changed_bound_.clear();
  changed_unbound_.clear();
  errno = error;
  return error == 0 ? 0 : -1;
}

int FileOps::OpenAt(int dir, const char* name, int flags, mode_t mode) {
  return ::openat(dir, name, flags | O_CLOEXEC, mode);
}

// mkostemp writes the chosen name over the template, hence the writable copy with its own NUL. The
// caller's string changes only on success. The path is not resolved, so bound folders play no
// part.
int FileOps::MakeTemp(std::string* path_template) {
  std::vector<char> buffer(path_template->begin(), path_template->end());
  buffer.push_back('\0');
  int fd = ::mkostemp(buffer.data(), O_CLOEXEC);
  if (fd >= 0) path_template->assign(buffer.data());
  return fd;
}

ssize_t FileOps::Read(int fd, void* buffer, size_t size) {
  return ::read(fd, buffer, size);
}

ssize_t FileOps::Write(int fd, const void* buffer, size_t size) {
  return ::write(fd, buffer, size);
}

off_t FileOps::Seek(int fd, off_t offset) {
  return ::lseek(fd, offset, SEEK_SET);
}

int FileOps::Fstat(int fd, struct stat* status) { return ::fstat(fd, status); }

int FileOps::Flock(int fd, int operation) { return ::flock(fd, operation); }

int FileOps::Fsync(int fd) { return ::fsync(fd); }
int FileOps::Fchmod(int fd, mode_t mode) { return ::fchmod(fd, mode); }

int FileOps::Fchown(int fd, uid_t owner, gid_t group) {
  return ::fchown(fd, owner, group);
}

ssize_t FileOps::ReadLink(int fd, char* buffer, size_t size) {
  // The empty name makes the call read the link that `fd` itself refers to. The result has no
  // closing NUL.
  return ::readlinkat(fd, "", buffer, size);
}
int FileOps::Close(int fd) { return ::close(fd); }

int FileOps::RenameAt(int from_dir, const char* from, int to_dir,
                      const char* to) {
  return ::renameat(from_dir, from, to_dir, to);
}

int FileOps::LinkAt(int from_dir, const char* from, int to_dir,
                    const char* to) {
  // With flags 0 a symbolic link is linked itself, not the file it leads to. Unlike a rename, this
  // fails if the new name exists.
  return ::linkat(from_dir, from, to_dir, to, 0);
}

int FileOps::UnlinkAt(int dir, const char* name) {
  return ::unlinkat(dir, name, 0);
}

// "a" gives ".", "/a" gives "/", and "/a/b" gives "/a".
std::string FolderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// One object for the whole process, so its bindings and noted changes are shared by all who use
// it.
FileOps& RealFileOps() {
  static FileOps ops;
  return ops;
}

// Repeats a read that a signal interrupted. The result may still be shorter than `size`; 0 means
// the end.
ssize_t ReadSome(FileOps& ops, int fd, void* buffer, size_t size) {
  for (;;) {
    ssize_t got = ops.Read(fd, buffer, size);
    if (got >= 0 || errno != EINTR) return got;
  }
}

int WriteAll(FileOps& ops, int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t written = ops.Write(fd, data.data(), data.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return -1;
    // A write that takes nothing sets no errno and would keep this loop going forever, so it is
    // turned into an error.
    if (written == 0) {
      errno = EIO;
      return -1;
    }
    // A short write is normal: if 4 of 10 bytes were taken, the next round offers the other 6.
    data.remove_prefix(static_cast<size_t>(written));
  }
  return 0;
}

int OpenDriverFile(FileOps& ops, const std::string& path, off_t* size,
                   struct stat* status_out) {
  // Without O_NONBLOCK the open of a FIFO would wait for a writer, before the type check below
  // could refuse it. O_NOCTTY keeps a terminal from becoming the controlling one.
  constexpr int kFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW;
  int fd = ops.Open(path.c_str(), kFlags, 0);
  if (fd < 0 && errno == ELOOP && ops.LinksFollowed(path.c_str())) {
    // A symbolic link: followed by the trusted walk alone, from the folder
    // the run holds for the path, and the file where it leads opened once,
    // itself no link.
    WalkedFile walked;
    if (WalkTrustedPath(ops, path, ::geteuid(), &walked,
                        /*from_bound_folder=*/true) != 0)
      return -1;
    fd = OpenWalkedFile(ops, walked, kFlags);
    // Closing the walk's descriptors may change errno, which must still tell why the open failed.
    int saved = errno;
    walked.Close(ops);
    errno = saved;
  }
  if (fd < 0) return -1;
  struct stat status;
  int error = 0;
  // Type and size are taken from the open descriptor, so they belong to the very file that will be
  // read, whatever happens to the path meanwhile. A size of exactly kMaxDriverFileSize passes.
  if (ops.Fstat(fd, &status) != 0)
    error = errno;
  else if (S_ISDIR(status.st_mode))
    error = EISDIR;
  else if (!S_ISREG(status.st_mode))
    error = EINVAL;
  else if (status.st_size > kMaxDriverFileSize)
    error = EFBIG;
  if (error != 0) {
    ops.Close(fd);
    errno = error;
    return -1;
  }
  // Both outputs are optional and are written only on success.
  if (size != nullptr) *size = status.st_size;
  if (status_out != nullptr) *status_out = status;
  return fd;
}

namespace {

// Reads more of `in` after the `filled` bytes of `buffer`, doubling it when
// it is full (without clearing the new room). Returns the bytes read, 0 at
// the end, -1 on failure.
ssize_t ReadMore(FileOps& ops, int in, LargeMemory* buffer,
                 std::size_t filled) {
  if (filled == buffer->size()) buffer->Grow(2 * buffer->size());
  return ReadSome(ops, in, buffer->data() + filled, buffer->size() - filled);
}

}  // namespace

// Appends to `content`, so what it already holds counts towards the limit. On failure the part
// read so far stays in it.
int ReadToEnd(FileOps& ops, int fd, std::string* content) {
  char buffer[65536];
  for (;;) {
    ssize_t got = ReadSome(ops, fd, buffer, sizeof buffer);
    if (got < 0) return -1;
    if (got == 0) return 0;
    // Checked again while reading, because the file may have grown since its size was taken.
    if (content->size() + static_cast<size_t>(got) >
        static_cast<size_t>(kMaxDriverFileSize)) {
      errno = EFBIG;
      return -1;
    }
    content->append(buffer, static_cast<size_t>(got));
  }
}

ReadStatus ReadFile(FileOps& ops, const std::string& path,
                    std::string* content, struct stat* status) {
  content->clear();
  off_t size = 0;
  int fd = OpenDriverFile(ops, path, &size, status);
  if (fd < 0) return ReadStatus::kOpenFailed;
  // Only saves reallocations; ReadToEnd goes by what it reads, not by this size.
  content->reserve(static_cast<size_t>(size));
  int result = ReadToEnd(ops, fd, content);
  int saved = errno;
  // A descriptor opened for reading has nothing to lose on close.
  ops.Close(fd);
  errno = saved;
  return result == 0 ? ReadStatus::kComplete : ReadStatus::kReadFailed;
}

// Hands over whole lines in blocks, each view valid only during its `visit`, since the buffer is
// then moved and refilled. A line longer than the buffer makes it grow.
int ReadLineBlocks(FileOps& ops, int fd,
                   const std::function<bool(std::string_view lines)>& visit,
                   std::size_t block_size) {
  // At least one byte, since doubling a size of 0 gives 0 and a read of no bytes would look like
  // the end of the file.
  LargeMemory buffer(std::max<std::size_t>(block_size, 1), /*zeroed=*/false);
  std::size_t total = 0;
  std::size_t filled = 0;
  for (;;) {
    ssize_t got = ReadMore(ops, fd, &buffer, filled);
    if (got < 0) return -1;
    filled += static_cast<std::size_t>(got);
    total += static_cast<std::size_t>(got);
    if (total > static_cast<std::size_t>(kMaxDriverFileSize)) {
      errno = EFBIG;
      return -1;
    }
    std::string_view text(buffer.data(), filled);
    // The lines up to the last newline; at the end of the file, all.
    std::size_t last = text.rfind('\n');
    // With "ab\ncd" in the buffer the newline is at 2, so 3 bytes are visited and "cd" waits for
    // the next read. At the end of the file a last line without a newline is passed on as it is.
    std::size_t whole = got == 0                         ? filled
                        : last == std::string_view::npos ? 0
                                                         : last + 1;
    // A visitor that returns false ends the reading early, which counts as success.
    if (whole > 0 && !visit(text.substr(0, whole))) return 0;
    if (got == 0) return 0;
    // The unfinished line moves to the front; the two ranges may overlap, hence memmove.
    std::memmove(buffer.data(), buffer.data() + whole, filled - whole);
    filled -= whole;
  }
}

std::string TempPathFor(const std::string& path) {
  return path + std::string(kTempSuffix);
}

int CreateTempFile(FileOps& ops, const std::string& temp_path) {
  // A leftover of an earlier run would make the O_EXCL open below fail. That there is none is the
  // usual case, so ENOENT is no error.
  if (ops.Unlink(temp_path.c_str()) != 0 && errno != ENOENT) return -1;
  // Its owner's alone while it is written: a file that keeps a closer mode
  // than 0666 must not be readable by others on its way.
  constexpr mode_t kWritingMode = 0600;
  // Registered before it exists, so that no stop signal finds it unknown.
  ops.RemoveOnStop(temp_path.c_str());
  int fd = ops.Open(temp_path.c_str(),
                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY,
                    kWritingMode);
  if (fd < 0) {
    int saved = errno;
    // Nothing was created, so the registration is taken back; a stop would otherwise remove a file
    // of this name that isn't this run's.
    ops.KeepOnStop(temp_path.c_str());
    errno = saved;
  }
  return fd;
}

namespace {

// The owner and group first: a change of owner clears the set-user-ID and
// set-group-ID bits that the mode may then set.
int GiveAccess(FileOps& ops, int fd, const FileAccess& access) {
  // The value -1 tells fchown to leave that id alone; with both at -1 the call is skipped.
  bool same_owner = access.owner == static_cast<uid_t>(-1) &&
                    access.group == static_cast<gid_t>(-1);
  if (!same_owner && ops.Fchown(fd, access.owner, access.group) != 0)
    return -1;
  // Unlike the mode given at creation, this one is not reduced by the umask.
  return ops.Fchmod(fd, access.mode);
}

}  // namespace

// Takes over `fd` and the temporary file: the descriptor is closed in any case, and on failure the
// temporary file is unlinked. Content, access and fsync come before the rename, so the target's
// name leads to the old file or to the finished new one. The rename itself is flushed only by a
// later SyncFolders.
int CommitFile(FileOps& ops, int fd, const std::string& temp_path,
               const std::string& target, std::string_view content,
               const FileAccess& access) {
  bool open = true;
  if (content.size() > static_cast<std::size_t>(kMaxDriverFileSize)) {
    // Larger than any reader takes: the old file stays.
    errno = EFBIG;
  } else if (WriteAll(ops, fd, content) == 0 &&
             GiveAccess(ops, fd, access) == 0 && ops.Fsync(fd) == 0) {
    // Cleared before the close, so that a failing close is not followed by a second one on a
    // number that may already be in use again.
    open = false;
    if (ops.Close(fd) == 0 &&
        ops.Rename(temp_path.c_str(), target.c_str()) == 0)
      return 0;
  }
  // The cleanup below may change errno, and the caller needs the first failure.
  int saved = errno;
  if (open) ops.Close(fd);
  ops.Unlink(temp_path.c_str());
  errno = saved;
  return -1;
}

// The view points into the reader's text and leaves out the newline. "a\n" gives the one line "a",
// with no empty line after it.
bool LineReader::ReadRawLine(std::string_view* line) {
  if (rest_.empty()) return false;
  std::size_t newline = rest_.find('\n');
  if (newline == std::string_view::npos) newline = rest_.size();
  *line = rest_.substr(0, newline);
  // A last line without a newline ends at the text's size; one more would go past the end, which
  // remove_prefix doesn't allow.
  rest_.remove_prefix(std::min(newline + 1, rest_.size()));
  return true;
}

// Copies the line, so it outlives the reader's text: "ab\0cd" gives "ab", and the next call goes
// on after the newline.
bool LineReader::ReadLine(std::string* line) {
  std::string_view text;
  if (!ReadRawLine(&text)) return false;
  // The line's text ends at a NUL byte; the rest of the line is dropped.
  line->assign(text.substr(0, text.find('\0')));
  return true;
}

}  // namespace zt
