/*
 * Locks a set of folders by opening them all, sorting them by device and inode, and calling flock
 * on one descriptor per distinct folder. The descriptors in `fds_` carry the locks, so closing
 * them is what unlocks. After a failure Acquire still walks the remaining descriptors, to close
 * them.
 */
#include "common/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <tuple>

namespace zt {

struct FolderLock::Held {
  int fd;
  dev_t device;
  ino_t inode;
  std::string folder;
};

// On failure the descriptors opened so far stay in `opened`, and the caller has to close them.
int FolderLock::OpenAll(const std::vector<std::string>& folders,
                        std::vector<Held>* opened) {
  for (const std::string& folder : folders) {
    int fd = ops_.Open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK, 0);
    if (fd < 0 && (errno == ENOENT || errno == ENOTDIR)) continue;
    struct stat status;
    if (fd < 0 || ops_.Fstat(fd, &status) != 0) {
      int saved = errno;
      if (fd >= 0) ops_.Close(fd);
      failed_folder_ = folder;
      errno = saved;
      return -1;
    }
    opened->push_back(Held{fd, status.st_dev, status.st_ino, folder});
  }
  return 0;
}

int FolderLock::Acquire(const std::vector<std::string>& folders, Mode mode) {
  // flock treats two separate opens of a folder as rivals even within one process, so a lock kept
  // from an earlier call could block this one forever.
  Release();
  std::vector<Held> opened;
  int result = OpenAll(folders, &opened);
  std::sort(opened.begin(), opened.end(), [](const Held& a, const Held& b) {
    return std::tie(a.device, a.inode) < std::tie(b.device, b.inode);
  });
  const int operation = mode == kShared ? LOCK_SH : LOCK_EX;
  for (std::size_t i = 0; i < opened.size(); ++i) {
    const Held& held = opened[i];
    // Sorting puts equal folders side by side: "inf" and "inf/." share one inode, and an exclusive
    // lock on the second would wait for the first.
    bool same = i > 0 && held.device == opened[i - 1].device &&
                held.inode == opened[i - 1].inode;
    if (result == 0 && !same) {
      int locked;
      while ((locked = ops_.Flock(held.fd, operation)) != 0 && errno == EINTR) {
      }
      if (locked != 0) {
        result = -1;
        failed_folder_ = held.folder;
      }
    }
    // A second descriptor of a folder already locked is not needed.
    if (result == 0 && !same) {
      fds_.push_back(held.fd);
    } else {
      int saved = errno;
      ops_.Close(held.fd);
      errno = saved;
    }
  }
  if (result != 0) {
    int saved = errno;
    Release();
    errno = saved;
  }
  return result;
}

void FolderLock::Release() {
  // Closing the last descriptor of the folder releases its lock.
  for (int fd : fds_) ops_.Close(fd);
  fds_.clear();
}

// "inf/rc" gives "inf", "/rc" gives "/" and "rc" gives ".".
std::string FolderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace zt
