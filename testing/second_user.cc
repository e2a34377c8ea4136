// SPDX-License-Identifier: Apache-2.0
#include "testing/second_user.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include "testing/run_program.h"

namespace zt::testing {
namespace {

constexpr char kUserAdd[] = "/usr/sbin/useradd";
constexpr char kUserDel[] = "/usr/sbin/userdel";

}  // namespace

// The name carries the test process's id: tests that run at the same time
// each have their own user.
SecondUser::SecondUser() : name_("zttest" + std::to_string(::getpid())) {
  if (::geteuid() != 0) {
    why_not_ = "a second user needs root to create it";
    return;
  }
  RunResult added =
      RunProgram(kUserAdd,
                 {"useradd", "--system", "--user-group", "--no-create-home",
                  "--shell", "/usr/sbin/nologin", name_},
                 "/");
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
  if (created_) RunProgram(kUserDel, {"userdel", name_}, "/");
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
