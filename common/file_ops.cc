/*
 * Forwards single file operations to the system calls and builds two whole-file operations on
 * them: reading a file into a string, and replacing a file through a temporary one. Both reach the
 * disk through the FileOps that the caller hands in, so a test can make a chosen call fail.
 * Failures are told through errno, which is saved around the cleanup calls because closing or
 * unlinking may overwrite it.
 */
#include "common/file_ops.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace zt {
namespace {

// Sizes of one read of ReadFile.
constexpr size_t kMinReadSize = 65536;
constexpr size_t kMaxReadSize = 1 << 20;

}  // namespace

int FileOps::Open(const char* path, int flags, mode_t mode) {
  return ::open(path, flags | O_CLOEXEC, mode);
}

// mkostemp writes the chosen name over the trailing X's of its argument, so it works on a
// NUL-terminated copy; the caller's template changes on success alone.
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

int FileOps::Fsync(int fd) { return ::fsync(fd); }
int FileOps::Fchmod(int fd, mode_t mode) { return ::fchmod(fd, mode); }
int FileOps::Close(int fd) { return ::close(fd); }

int FileOps::Rename(const char* from, const char* to) {
  return ::rename(from, to);
}

int FileOps::Link(const char* from, const char* to) { return ::link(from, to); }

int FileOps::Unlink(const char* path) { return ::unlink(path); }

FileOps& RealFileOps() {
  static FileOps ops;
  return ops;
}

int WriteAll(FileOps& ops, int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t written = ops.Write(fd, data.data(), data.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return -1;
    // A write of zero bytes sets no errno and would repeat forever, so it is turned into EIO.
    if (written == 0) {
      errno = EIO;
      return -1;
    }
    data.remove_prefix(static_cast<size_t>(written));
  }
  return 0;
}

ReadStatus ReadFile(FileOps& ops, const std::string& path,
                    std::string* content) {
  content->clear();
  int fd = ops.Open(path.c_str(), O_RDONLY, 0);
  if (fd < 0) return ReadStatus::kOpenFailed;
  for (;;) {
    // Reads straight into the content, into the room that its capacity
    // leaves (which grows geometrically), a bounded piece at a time.
    size_t used = content->size();
    // With no spare capacity the read still asks for 65536 bytes, and with 3 MiB spare it asks for
    // 1 MiB.
    size_t room =
        std::clamp(content->capacity() - used, kMinReadSize, kMaxReadSize);
    content->resize(used + room);
    ssize_t got = ops.Read(fd, content->data() + used, room);
    // Cuts off the unread room before errno is looked at; a failed read counts as zero bytes, so
    // the content then holds what earlier reads brought.
    content->resize(used + static_cast<size_t>(std::max<ssize_t>(got, 0)));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      int saved = errno;
      ops.Close(fd);
      errno = saved;
      return ReadStatus::kReadFailed;
    }
    if (got == 0) break;
  }
  // A descriptor opened for reading has nothing to lose on close.
  ops.Close(fd);
  return ReadStatus::kComplete;
}

// Takes over `fd` and the temporary file: on failure both are gone and the target is as before.
// Syncing comes before the rename, so that the target's name does not pass to data that is not yet
// on disk.
int CommitFile(FileOps& ops, int fd, const std::string& temp_path,
               const std::string& target, std::string_view content) {
  bool open = true;
  if (WriteAll(ops, fd, content) == 0 && ops.Fsync(fd) == 0 &&
      ops.Fchmod(fd, kDriverFileMode) == 0) {
    // Cleared before the call, since a close that reports an error may still have released the
    // number, and a second close could hit another file.
    open = false;
    if (ops.Close(fd) == 0 &&
        ops.Rename(temp_path.c_str(), target.c_str()) == 0)
      return 0;
  }
  int saved = errno;
  if (open) ops.Close(fd);
  ops.Unlink(temp_path.c_str());
  errno = saved;
  return -1;
}

}  // namespace zt
