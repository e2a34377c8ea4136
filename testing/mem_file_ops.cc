// SPDX-License-Identifier: Apache-2.0
#include "testing/mem_file_ops.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace zt::fuzz {
namespace {

// Keeps a small file system in memory behind the calls of FileOps, with two views of it: the names
// and contents a running program sees, and those that would survive a power cut. A call made
// through the FileOps interface first asks Fail, so it is counted and may fail before its
// arguments are looked at. Paths are normalized into keys of names_, whose inodes are shared by
// names, descriptors and the disk view. Changes reach only the running view until Fsync copies
// them: on a file its content and mode, on a folder its list of names. PowerCut then drops
// whatever was not flushed.
constexpr std::string_view kTempPattern = "XXXXXX";

// A path without trailing slashes ("a/b/" and "a/b" name one folder).
// A path without "." and ".." components, repeated or trailing slashes, as
// the kernel would follow it (there are no links here).
std::string Normal(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  // With <= the empty part after a trailing slash is visited too, and an empty path still makes
  // one pass. The loop ends because a last part sets start to size + 1.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(start, end - start);
    if (part == "..") {
      // A ".." removes the part before it, but not an earlier ".." that was kept: "../.." stays as
      // it is. At the root of an absolute path it is dropped, so "/../x" gives "/x", and
      // "/a/./b/../c/" gives "/a/c".
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (path.empty() || path[0] != '/') {
        parts.push_back(part);
      }
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  bool absolute = !path.empty() && path[0] == '/';
  std::string normal = absolute ? "/" : "";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) normal += '/';
    normal += parts[i];
  }
  // A relative path whose parts cancel out, such as "a/..", becomes "."; only an empty path stays
  // empty.
  if (normal.empty()) normal = path.empty() ? "" : ".";
  return normal;
}

// Sets errno and gives the -1 that a failing call returns, so that a caller can do both in one
// return statement.
int Error(int error) {
  errno = error;
  return -1;
}

// The folder part of a normal path ("" for a path without a slash).
std::string FolderPart(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

// Enters the name in both views at once, so files laid out by a test outlast a PowerCut without
// any Fsync of their folder.
void MemFileOps::AddOnDisk(const std::string& path,
                           std::shared_ptr<Inode> inode) {
  std::string normal = Normal(path);
  names_[normal] = inode;
  disk_names_[FolderPart(normal)][normal] = std::move(inode);
}

void MemFileOps::AddFile(const std::string& path, std::string data,
                         mode_t mode) {
  AddOnDisk(path, std::make_shared<Inode>(Inode{mode, std::move(data)}));
}

void MemFileOps::AddDir(const std::string& path) {
  AddOnDisk(path, std::make_shared<Inode>(Inode{S_IFDIR | 0777, ""}));
}

// Replaces the folder's names on disk with the visible ones, so removals are flushed as well as
// additions. After a rename of a/x to a/y, for example, a power cut brings a/x back unless "a" was
// flushed in between. Only direct children are taken, and file contents are not touched.
void MemFileOps::FlushFolder(const std::string& folder) {
  Names& disk = disk_names_[folder];
  disk.clear();
  for (const auto& [path, inode] : names_) {
    if (FolderPart(path) == folder) disk[path] = inode;
  }
}

// Rebuilds the visible names from the flushed ones and sets each inode back to its flushed content
// and mode. A file moved between folders may come back under both names, or neither, depending on
// which folder was flushed.
void MemFileOps::PowerCut() {
  names_.clear();
  for (const auto& [folder, names] : disk_names_) {
    for (const auto& [path, inode] : names) {
      inode->data = inode->disk_data;
      inode->mode = inode->disk_mode;
      names_[path] = inode;
    }
  }
  EndProcess();
}

MemFileOps MemFileOps::Copy() const {
  // The member-wise copy still shares its inodes with this object; the steps below replace each of
  // them. The originals stay alive here meanwhile, so their addresses are unique keys for `fresh`.
  MemFileOps copy(*this);
  // Each inode once, so that names of one file stay names of one file.
  std::map<const Inode*, std::shared_ptr<Inode>> fresh;
  auto own = [&](std::shared_ptr<Inode>& inode) {
    std::shared_ptr<Inode>& mine = fresh[inode.get()];
    if (!mine) mine = std::make_shared<Inode>(*inode);
    inode = mine;
  };
  for (auto& entry : copy.names_) own(entry.second);
  for (auto& folder : copy.disk_names_) {
    for (auto& entry : folder.second) own(entry.second);
  }
  for (auto& entry : copy.descriptors_) own(entry.second.inode);
  own(copy.root_folder_);
  return copy;
}

// Drops what dies with a process: open descriptors, the planned fault and the chunk sizes. Names
// and contents stay, flushed or not.
void MemFileOps::EndProcess() {
  descriptors_.clear();
  ClearFaults();
  chunks_.clear();
}

bool MemFileOps::FileLeftOpen() const {
  return std::any_of(
      descriptors_.begin(), descriptors_.end(),
      [](const auto& entry) { return !S_ISDIR(entry.second.inode->mode); });
}

FileMap MemFileOps::Files() const {
  FileMap files;
  for (const auto& [path, inode] : names_) {
    if (!S_ISDIR(inode->mode))
      files[path] = FileState{inode->mode, inode->data};
  }
  return files;
}

// Shortens a transfer to exercise short reads and writes. Each byte of chunks_, taken in turn and
// cyclically, allows its value plus one: 0 allows 1 byte, 255 allows 256. A nonempty request
// therefore always makes progress.
std::size_t MemFileOps::Chunk(std::size_t size) {
  if (chunks_.empty()) return size;
  std::size_t limit =
      static_cast<unsigned char>(chunks_[next_chunk_++ % chunks_.size()]) + 1u;
  return std::min(size, limit);
}

MemFileOps::Descriptor* MemFileOps::Find(int fd) {
  auto it = descriptors_.find(fd);
  if (it == descriptors_.end()) {
    errno = EBADF;
    return nullptr;
  }
  return &it->second;
}

std::shared_ptr<MemFileOps::Inode> MemFileOps::Lookup(
    const std::string& path) const {
  std::string normal = Normal(path);
  // The root folder is always there, whatever was laid out below it.
  if (normal == "/") return root_folder_;
  auto it = names_.find(normal);
  return it == names_.end() ? nullptr : it->second;
}

int MemFileOps::NewDescriptor(std::shared_ptr<Inode> inode, bool writable,
                              std::string path) {
  // Numbers are not reused after Close, so a stale descriptor gets EBADF instead of reaching
  // another file.
  int fd = next_fd_++;
  descriptors_[fd] =
      Descriptor{std::move(inode), 0, writable, Normal(std::move(path))};
  return fd;
}

// Relative names are joined to the path the folder was opened by. For the root that path is
// dropped before the slash is added, giving "/x" and not "//x".
bool MemFileOps::PathAt(int dir, const char* name, std::string* path) {
  if (dir == AT_FDCWD) {
    *path = name;
    return true;
  }
  Descriptor* d = Find(dir);
  if (d == nullptr) return false;
  if (!S_ISDIR(d->inode->mode)) {
    errno = ENOTDIR;
    return false;
  }
  *path = (d->path == "/" ? "" : d->path) + "/" + name;
  return true;
}

int MemFileOps::OpenAt(int dir, const char* name, int flags, mode_t mode) {
  if (Fail("Open")) return -1;
  std::string path;
  if (!PathAt(dir, name, &path)) return -1;
  bool writable = (flags & O_ACCMODE) != O_RDONLY;
  std::shared_ptr<Inode> inode = Lookup(path);
  if (inode != nullptr && (flags & O_CREAT) && (flags & O_EXCL))
    return Error(EEXIST);
  if (inode == nullptr) {
    if (!(flags & O_CREAT) || (flags & O_DIRECTORY)) return Error(ENOENT);
    // The new name is only in the running view; a PowerCut loses it unless its folder is flushed
    // first.
    inode = std::make_shared<Inode>(Inode{S_IFREG | (mode & 07777), ""});
    names_[Normal(path)] = inode;
  }
  if ((flags & O_DIRECTORY) && !S_ISDIR(inode->mode)) return Error(ENOTDIR);
  if (S_ISDIR(inode->mode) && writable) return Error(EISDIR);
  if ((flags & O_TRUNC) && writable) inode->data.clear();
  return NewDescriptor(inode, writable, path);
}

int MemFileOps::MakeTemp(std::string* path_template) {
  if (Fail("MakeTemp")) return -1;
  const std::string& name = *path_template;
  if (name.size() < kTempPattern.size() ||
      name.compare(name.size() - kTempPattern.size(), kTempPattern.size(),
                   kTempPattern) != 0)
    return Error(EINVAL);
  std::string path;
  do {
    char digits[16];
    // The remainder keeps the number at six digits, as long as the pattern: with next_temp_ at 7,
    // "a/fXXXXXX" becomes "a/f000007". Names already taken are skipped.
    std::snprintf(digits, sizeof digits, "%06d", next_temp_++ % 1000000);
    path = name.substr(0, name.size() - kTempPattern.size()) + digits;
  } while (Lookup(path) != nullptr);
  auto inode = std::make_shared<Inode>(Inode{S_IFREG | 0600, ""});
  names_[path] = inode;
  *path_template = path;
  return NewDescriptor(inode, true, path);
}

off_t MemFileOps::Seek(int fd, off_t offset) {
  if (Fail("Seek")) return -1;
  Descriptor* d = Find(fd);
  if (d == nullptr) return -1;
  if (offset < 0) return Error(EINVAL);
  d->offset = static_cast<std::size_t>(offset);
  return offset;
}

ssize_t MemFileOps::Read(int fd, void* buffer, size_t size) {
  if (Fail("Read")) return -1;
  Descriptor* d = Find(fd);
  if (d == nullptr) return -1;
  if (S_ISDIR(d->inode->mode)) return Error(EISDIR);
  const std::string& data = d->inode->data;
  // At or past the end this returns 0 before Chunk is asked, so such reads use up no chunk size.
  if (d->offset >= data.size() || size == 0) return 0;
  std::size_t take = Chunk(std::min(size, data.size() - d->offset));
  std::memcpy(buffer, data.data() + d->offset, take);
  d->offset += take;
  return static_cast<ssize_t>(take);
}

int MemFileOps::Fstat(int fd, struct stat* status) {
  if (Fail("Fstat")) return -1;
  Descriptor* d = Find(fd);
  if (d == nullptr) return -1;
  *status = {};
  status->st_mode = d->inode->mode;
  status->st_size = static_cast<off_t>(d->inode->data.size());
  // Counts the visible names of this inode, so a file that was unlinked while open reports 0
  // links.
  status->st_nlink = static_cast<nlink_t>(std::count_if(
      names_.begin(), names_.end(),
      [&](const auto& entry) { return entry.second == d->inode; }));
  // The inode's address serves as its number: two names of one file compare equal, and two live
  // files differ.
  status->st_ino = reinterpret_cast<std::uintptr_t>(d->inode.get());
  return 0;
}

// Locks never conflict here; any open descriptor gets one.
int MemFileOps::Flock(int fd, int) {
  if (Fail("Flock")) return -1;
  return Find(fd) == nullptr ? -1 : 0;
}

ssize_t MemFileOps::Write(int fd, const void* buffer, size_t size) {
  if (Fail("Write")) return -1;
  Descriptor* d = Find(fd);
  if (d == nullptr) return -1;
  if (!d->writable) return Error(EBADF);
  if (!S_ISREG(d->inode->mode)) ++special_writes_;
  std::size_t take = Chunk(size);
  std::string& data = d->inode->data;
  // A write beyond the end fills the gap with zero bytes: with 2 bytes of data and offset 4,
  // writing 1 byte gives a size of 5.
  if (data.size() < d->offset + take) data.resize(d->offset + take);
  data.replace(d->offset, take, static_cast<const char*>(buffer), take);
  d->offset += take;
  return static_cast<ssize_t>(take);
}

int MemFileOps::Fsync(int fd) {
  if (Fail("Fsync")) return -1;
  Descriptor* d = Find(fd);
  if (d == nullptr) return -1;
  if (S_ISDIR(d->inode->mode)) {
    FlushFolder(d->path);
  } else {
    d->inode->disk_data = d->inode->data;
    d->inode->disk_mode = d->inode->mode;
  }
  return 0;
}

int MemFileOps::Fchmod(int fd, mode_t mode) {
  if (Fail("Fchmod")) return -1;
  Descriptor* d = Find(fd);
  if (d == nullptr) return -1;
  d->inode->mode = (d->inode->mode & S_IFMT) | (mode & 07777);
  return 0;
}

int MemFileOps::Fchown(int fd, uid_t, gid_t) {
  if (Fail("Fchown")) return -1;
  return Find(fd) == nullptr ? -1 : 0;
}

ssize_t MemFileOps::ReadLink(int fd, char*, size_t) {
  if (Fail("ReadLink")) return -1;
  if (Find(fd) == nullptr) return -1;
  // There are no symbolic links here, so every open descriptor gives the error for something that
  // is not a link.
  return Error(EINVAL);
}

int MemFileOps::Close(int fd) {
  // A failing close still releases the descriptor, as close(2) does.
  bool fail = Fail("Close");
  // The erase comes before the planned failure is returned, and an unknown descriptor gives EBADF
  // even when that failure was due.
  if (descriptors_.erase(fd) == 0) return Error(EBADF);
  return fail ? -1 : 0;
}

int MemFileOps::RenameAt(int from_dir, const char* from_name, int to_dir,
                         const char* to_name) {
  if (Fail("Rename")) return -1;
  std::string from_path, to_path;
  if (!PathAt(from_dir, from_name, &from_path) ||
      !PathAt(to_dir, to_name, &to_path))
    return -1;
  const std::string& from = from_path;
  const std::string& to = to_path;
  std::shared_ptr<Inode> inode = Lookup(from);
  if (inode == nullptr) return Error(ENOENT);
  std::shared_ptr<Inode> target = Lookup(to);
  if (target != nullptr && S_ISDIR(target->mode) != S_ISDIR(inode->mode))
    return Error(S_ISDIR(target->mode) ? EISDIR : ENOTDIR);
  // Two names of one file: rename succeeds and leaves both, as POSIX has it, and nothing is added
  // to renamed_.
  if (target == inode) return 0;
  names_.erase(Normal(from));
  names_[Normal(to)] = inode;
  // Keeps a snapshot of what was moved into place, so later writes to the file do not alter the
  // record.
  renamed_[Normal(to)].push_back(FileState{inode->mode, inode->data});
  return 0;
}

int MemFileOps::LinkAt(int from_dir, const char* from_name, int to_dir,
                       const char* to_name) {
  if (Fail("Link")) return -1;
  std::string from, to;
  if (!PathAt(from_dir, from_name, &from) || !PathAt(to_dir, to_name, &to))
    return -1;
  std::shared_ptr<Inode> inode = Lookup(from);
  if (inode == nullptr) return Error(ENOENT);
  if (S_ISDIR(inode->mode)) return Error(EPERM);
  if (Lookup(to) != nullptr) return Error(EEXIST);
  names_[Normal(to)] = inode;
  return 0;
}

int MemFileOps::UnlinkAt(int dir, const char* name) {
  if (Fail("Unlink")) return -1;
  std::string path;
  if (!PathAt(dir, name, &path)) return -1;
  std::shared_ptr<Inode> inode = Lookup(path);
  if (inode == nullptr) return Error(ENOENT);
  if (S_ISDIR(inode->mode)) return Error(EISDIR);
  // Only the name goes. Open descriptors still reach the inode, and a flushed name returns after a
  // PowerCut unless the folder is flushed again.
  names_.erase(Normal(path));
  return 0;
}

}  // namespace zt::fuzz
