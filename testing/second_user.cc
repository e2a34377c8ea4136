// SPDX-License-Identifier: Apache-2.0
#include "testing/second_user.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "testing/run_program.h"

namespace zt::testing {
namespace {

constexpr char kUserAdd[] = "/usr/sbin/useradd";
constexpr char kUserDel[] = "/usr/sbin/userdel";
// useradd and userdel give up after some seconds of waiting for the user
// database's lock, which the tests running side by side would otherwise
// contend for: the tests' own lock, taken first, lets one change it at a
// time. Root's own folder holds it.
constexpr char kUserChangeLock[] = "/run/kelpra-tests-users.lock";
// How often a creation is tried, should useradd fail all the same (another
// program of the machine holding the database), and the pause between.
constexpr int kUserAddTries = 10;
constexpr std::chrono::milliseconds kUserAddPause{500};

// Holds the tests' lock on changes of the user database while it lives.
class UserChangeLock {
 public:
  UserChangeLock()
      : fd_(::open(kUserChangeLock,
                   O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600)) {
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
  }
  ~UserChangeLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  UserChangeLock(const UserChangeLock&) = delete;
  UserChangeLock& operator=(const UserChangeLock&) = delete;

 private:
  int fd_;
};

// A name of its own for each user a test process creates: the process id
// and a count.
std::string NewUserName() {
  static std::atomic<int> count{0};
  return "zttest" + std::to_string(::getpid()) + "n" +
         std::to_string(count++);
}

}  // namespace

SecondUser::SecondUser() : name_(NewUserName()) {
  if (::geteuid() != 0) {
    why_not_ = "a second user needs root to create it";
    return;
  }
  RunResult added;
  for (int attempt = 0; attempt < kUserAddTries; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(kUserAddPause);
    UserChangeLock lock;
    added = RunProgram(kUserAdd,
                       {"useradd", "--system", "--user-group",
                        "--no-create-home", "--shell", "/usr/sbin/nologin",
                        name_},
                       "/");
    if (added.status == 0) break;
  }
  const struct passwd* entry =
      added.status == 0 ? ::getpwnam(name_.c_str()) : nullptr;
  if (entry == nullptr) {
    why_not_ = "useradd failed: " + added.err;
    return;
  }
  uid_ = entry->pw_uid;
  gid_ = entry->pw_gid;
  created_ = true;
}

SecondUser::~SecondUser() {
  if (!created_) return;
  UserChangeLock lock;
  RunProgram(kUserDel, {"userdel", name_}, "/");
}

void SecondUser::Run(const std::function<void()>& action) const {
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(gid_) != 0 ||
        ::setuid(uid_) != 0)
      ::_exit(1);
    action();
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace zt::testing
