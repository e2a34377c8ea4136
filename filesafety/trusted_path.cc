// SPDX-License-Identifier: Apache-2.0
#include "filesafety/trusted_path.h"

#include <fcntl.h>

#include <cerrno>
#include <string_view>

namespace zt {
namespace {

// A component is looked at without being opened for reading, and a link
// stays a link.
constexpr int kLookFlags = O_PATH | O_NOFOLLOW;

// The walk's current folder and the links followed so far.
class PathWalk {
 public:
  PathWalk(FileOps& ops, uid_t user) : ops_(ops), user_(user) {}
  PathWalk(const PathWalk&) = delete;
  PathWalk& operator=(const PathWalk&) = delete;
  ~PathWalk() { Leave(); }

  // Follows `path` from the current folder, or from "/" when it is
  // absolute. Every component is entered as a folder, the last one too
  // unless `last_is_file`. `folder`, when given, gets the status of the
  // folder that holds the last component.
  int Follow(std::string_view path, bool last_is_file, struct stat* folder) {
    if (path.empty()) {
      errno = ENOENT;
      return -1;
    }
    if (path.front() == '/' && Enter(AT_FDCWD, "/") != 0) return -1;
    std::size_t start = 0;
    while (start < path.size()) {
      std::size_t end = path.find('/', start);
      if (end == std::string_view::npos) end = path.size();
      std::string name(path.substr(start, end - start));
      start = end + 1;
      if (name.empty()) continue;
      bool last = path.find_first_not_of('/', end) == std::string_view::npos;
      if (last && folder != nullptr && Status(folder) != 0) return -1;
      // A path that ends in a folder names no file in it: the folder
      // itself, which no file open takes.
      if (last && last_is_file) file_name_ = ".";
      if (name == ".") continue;
      if (name == "..") {
        if (Enter(dir_, "..") != 0) return -1;
        continue;
      }
      if (Step(name, last && last_is_file) != 0) return -1;
      if (last && last_is_file) return 0;
    }
    return 0;
  }

  // Makes the open folder `fd` (which stays the caller's) the current one.
  int StartAt(int fd) { return Enter(fd, "."); }

  // Hands over the folder that holds the file the walk ended at, and the
  // file's name in it.
  int TakeFile(WalkedFile* file) {
    if (Status(&file->folder_status) != 0) return -1;
    file->folder = dir_;
    file->name = file_name_;
    dir_ = AT_FDCWD;
    return 0;
  }

 private:
  // One component in the current folder: a link is followed, a folder
  // entered, and `file` is left as it is (or missing).
  int Step(const std::string& name, bool file) {
    if (file) file_name_ = name;
    int fd = ops_.OpenAt(dir_, name.c_str(), kLookFlags, 0);
    if (fd < 0) return file && errno == ENOENT ? 0 : -1;
    struct stat status;
    int result = ops_.Fstat(fd, &status);
    if (result == 0 && S_ISLNK(status.st_mode)) {
      result = FollowLink(fd, file);
    } else if (result == 0 && !file) {
      if (S_ISDIR(status.st_mode)) {
        Leave();
        dir_ = fd;
        dir_status_ = status;
        return 0;
      }
      errno = ENOTDIR;
      result = -1;
    }
    int saved = errno;
    ops_.Close(fd);
    errno = saved;
    return result;
  }

  // The link `fd` in the current folder, to a file or to a folder.
  int FollowLink(int fd, bool file) {
    struct stat here;
    if (Status(&here) != 0) return -1;
    if (!OnlyRootAndUserWrite(here, user_) || ++links_ > kMaxLinksOnPath) {
      errno = ELOOP;
      return -1;
    }
    std::string target(kMaxLinkTarget + 1, '\0');
    ssize_t got = ops_.ReadLink(fd, target.data(), target.size());
    if (got < 0) return -1;
    if (static_cast<std::size_t>(got) > kMaxLinkTarget) {
      errno = ENAMETOOLONG;
      return -1;
    }
    target.resize(static_cast<std::size_t>(got));
    return Follow(target, file, nullptr);
  }

  // Makes `name` in the folder `at` the current folder.
  int Enter(int at, const char* name) {
    int fd = ops_.OpenAt(at, name, O_PATH | O_DIRECTORY, 0);
    struct stat status;
    if (fd < 0 || ops_.Fstat(fd, &status) != 0) {
      int saved = errno;
      if (fd >= 0) ops_.Close(fd);
      errno = saved;
      return -1;
    }
    Leave();
    dir_ = fd;
    dir_status_ = status;
    return 0;
  }

  // The current folder's status; the working folder is opened for it only
  // when it is asked for.
  int Status(struct stat* status) {
    if (dir_ == AT_FDCWD && Enter(AT_FDCWD, ".") != 0) return -1;
    *status = dir_status_;
    return 0;
  }

  void Leave() {
    // A descriptor opened with O_PATH has nothing to lose on close.
    if (dir_ != AT_FDCWD) ops_.Close(dir_);
    dir_ = AT_FDCWD;
  }

  FileOps& ops_;
  uid_t user_;
  int dir_ = AT_FDCWD;
  struct stat dir_status_ = {};
  int links_ = 0;
  std::string file_name_;
};

}  // namespace

bool OnlyRootAndUserWrite(const struct stat& status, uid_t user) {
  bool owner = status.st_uid == 0 || status.st_uid == user;
  return owner && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

int CheckTrustedPath(FileOps& ops, const std::string& path, uid_t user,
                     struct stat* folder) {
  PathWalk walk(ops, user);
  return walk.Follow(path, /*last_is_file=*/true, folder);
}

int WalkTrustedPath(FileOps& ops, const std::string& path, uid_t user,
                    WalkedFile* file, bool from_bound_folder) {
  PathWalk walk(ops, user);
  std::string_view rest = path;
  int bound = from_bound_folder ? ops.BoundFolder(FolderOf(path)) : -1;
  std::size_t slash = path.rfind('/');
  if (bound >= 0 && slash != std::string::npos && slash + 1 < path.size()) {
    if (walk.StartAt(bound) != 0) return -1;
    rest.remove_prefix(slash + 1);
  }
  if (walk.Follow(rest, /*last_is_file=*/true, nullptr) != 0) return -1;
  return walk.TakeFile(file);
}

int OpenWalkedFile(FileOps& ops, const WalkedFile& file, int flags) {
  return ops.OpenAt(file.folder, file.name.c_str(), flags | O_NOFOLLOW, 0);
}

void WalkedFile::Close(FileOps& ops) {
  // A descriptor opened with O_PATH has nothing to lose on close.
  if (folder >= 0) ops.Close(folder);
  folder = -1;
}

}  // namespace zt
