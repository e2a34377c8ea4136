// SPDX-License-Identifier: Apache-2.0
#include "filesafety/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>
#include <tuple>

namespace zt {
namespace {

// How long a run waits for a lock before it says so; how soon it looks
// again at first, and at most how long between two looks: each wait is
// twice the one before, so that many runs queued on a slow machine cost it
// little, and a short wait is over soon.
constexpr auto kWaitBeforeNotice = std::chrono::seconds(1);
constexpr auto kFirstWaitStep = std::chrono::milliseconds(1);
constexpr auto kLongestWaitStep = std::chrono::milliseconds(50);

bool Busy(int error) { return error == EWOULDBLOCK || error == EINTR; }

}  // namespace

int FolderLock::OpenAll(const std::vector<Folder>& folders,
                        std::vector<Held>* opened) {
  for (const Folder& wanted : folders) {
    const std::string& folder = wanted.path;
    // One open for reading of its own, which can hold a lock and be flushed.
    bool by_path = wanted.at < 0;
    int fd = ops_.OpenAt(by_path ? AT_FDCWD : wanted.at,
                         by_path ? folder.c_str() : ".",
                         O_RDONLY | O_DIRECTORY | O_NONBLOCK, 0);
    if (fd < 0 && by_path && (errno == ENOENT || errno == ENOTDIR)) continue;
    struct stat status;
    if (fd < 0 || ops_.Fstat(fd, &status) != 0) {
      int saved = errno;
      if (fd >= 0) ops_.Close(fd);
      failed_folder_ = wanted.shown;
      errno = saved;
      return -1;
    }
    opened->push_back(
        Held{fd, status.st_dev, status.st_ino, folder, wanted.shown, by_path});
  }
  return 0;
}

int FolderLock::LockOne(const Held& held, int operation,
                        const WaitNotice& notice, Deadline deadline) {
  using Clock = std::chrono::steady_clock;
  std::chrono::steady_clock::duration step = kFirstWaitStep;
  for (;;) {
    if (ops_.Flock(held.fd, operation | LOCK_NB) == 0) return 0;
    if (!Busy(errno)) return -1;
    Clock::time_point now = Clock::now();
    // Also before giving up: a run that gives up after a second or more has
    // waited, however late it came to look again.
    if (notice && !noticed_ && now - wait_start_ >= kWaitBeforeNotice) {
      noticed_ = true;
      notice(held.shown);
    }
    if (now >= deadline) {
      timed_out_ = true;
      errno = ETIMEDOUT;
      return -1;
    }
    std::this_thread::sleep_for(std::min(step, deadline - now));
    step = std::min<Clock::duration>(2 * step, kLongestWaitStep);
  }
}

int FolderLock::LockAll(std::vector<Held>* opened, int operation,
                        const WaitNotice& notice, Deadline deadline) {
  std::sort(opened->begin(), opened->end(), [](const Held& a, const Held& b) {
    return std::tie(a.device, a.inode) < std::tie(b.device, b.inode);
  });
  int result = 0;
  for (std::size_t i = 0; i < opened->size(); ++i) {
    Held& held = (*opened)[i];
    // While all goes well, every folder before this one is held.
    const Held* same = nullptr;
    if (result == 0 && i > 0 && held.device == (*opened)[i - 1].device &&
        held.inode == (*opened)[i - 1].inode)
      same = &held_.back();
    if (result == 0 && same == nullptr && LockOne(held, operation, notice, deadline) != 0) {
      result = -1;
      failed_folder_ = held.shown;
    }
    if (result == 0 && same != nullptr) {
      // A second path of a folder already locked: reached through the
      // descriptor that holds its lock.
      int saved = errno;
      ops_.Close(held.fd);
      errno = saved;
      held.fd = same->fd;
    } else if (result != 0) {
      int saved = errno;
      ops_.Close(held.fd);
      errno = saved;
      continue;
    }
    held_.push_back(held);
  }
  return result;
}

int FolderLock::AllInPlace() {
  for (const Held& held : held_) {
    if (!held.by_path) continue;
    int fd = ops_.OpenAt(AT_FDCWD, held.folder.c_str(),
                         O_RDONLY | O_DIRECTORY | O_NONBLOCK, 0);
    if (fd < 0 && (errno == ENOENT || errno == ENOTDIR)) return 0;
    struct stat status;
    int result = fd < 0 || ops_.Fstat(fd, &status) != 0 ? -1
                 : status.st_dev == held.device && status.st_ino == held.inode
                     ? 1
                     : 0;
    int saved = errno;
    if (fd >= 0) ops_.Close(fd);
    errno = saved;
    if (result != 1) {
      if (result < 0) failed_folder_ = held.shown;
      return result;
    }
  }
  return 1;
}

int FolderLock::Acquire(const std::vector<Folder>& folders, Mode mode,
                        const WaitNotice& notice,
                        std::chrono::milliseconds bound) {
  const int operation = mode == kShared ? LOCK_SH : LOCK_EX;
  wait_start_ = has_wait_from_ ? wait_from_ : std::chrono::steady_clock::now();
  const Deadline deadline = wait_start_ + bound;
  timed_out_ = false;
  for (;;) {
    Release();
    std::vector<Held> opened;
    int result = OpenAll(folders, &opened);
    if (result != 0) {
      int saved = errno;
      for (const Held& held : opened) ops_.Close(held.fd);
      errno = saved;
      return -1;
    }
    result = LockAll(&opened, operation, notice, deadline);
    if (result == 0) result = AllInPlace();
    if (result == 1) {
      for (const Held& held : held_)
        ops_.BindFolder(held.folder, held.fd, held.by_path);
      return 0;
    }
    if (result < 0) {
      int saved = errno;
      Release();
      errno = saved;
      return -1;
    }
    // A folder was moved or replaced while this run waited for it: lock
    // what stands at its path now.
  }
}

void FolderLock::Release() {
  // Closing the last descriptor of the folder releases its lock.
  int last = -1;
  for (const Held& held : held_) {
    ops_.UnbindFolder(held.fd);
    if (held.fd != last) ops_.Close(held.fd);
    last = held.fd;
  }
  held_.clear();
}

FolderLock::WaitNotice WaitingNotice(std::string tool, std::string model,
                                     std::ostream& out) {
  return [tool = std::move(tool), model = std::move(model),
          &out](const std::string& folder) {
    out << tool << ": waiting for another run on " << model << " (lock on "
        << folder << ")\n";
    out.flush();
  };
}

void WriteLockTimeout(const std::string& tool, const std::string& model,
                      const std::string& folder, std::chrono::milliseconds wait,
                      std::ostream& out) {
  out << tool << ": gave up waiting for another run on " << model << " after "
      << std::chrono::duration_cast<std::chrono::seconds>(wait).count()
      << " s (lock on " << folder << ")\n";
  out.flush();
}

}  // namespace zt
