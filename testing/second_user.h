// SPDX-License-Identifier: Apache-2.0
// A second user for tests whose point is someone other than the running
// user: created by useradd (with a group of its own) when the test runs as
// root, and removed with that group when it goes.
//
//   SecondUser other;
//   if (!other.created()) GTEST_SKIP() << other.why_not();
//   ::chown(path, other.uid(), other.gid());
#ifndef KELPRA_TESTING_SECOND_USER_H_
#define KELPRA_TESTING_SECOND_USER_H_

#include <sys/types.h>

#include <functional>
#include <string>

namespace zt::testing {

class SecondUser {
 public:
  SecondUser();
  ~SecondUser();
  SecondUser(const SecondUser&) = delete;
  SecondUser& operator=(const SecondUser&) = delete;

  /// Whether the user exists: false when the test does not run as root or
  /// useradd failed; why_not() then says which.
  bool created() const { return created_; }
  const std::string& why_not() const { return why_not_; }
  const std::string& name() const { return name_; }
  uid_t uid() const { return uid_; }
  gid_t gid() const { return gid_; }
  /// Runs `action` as this user (its user and group) in a child process,
  /// and waits for it; a child that cannot become the user, or that
  /// action ends with _exit(status other than 0), fails the test.
  void Run(const std::function<void()>& action) const;

 private:
  std::string name_;
  bool created_ = false;
  std::string why_not_;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
};

}  // namespace zt::testing

#endif  // KELPRA_TESTING_SECOND_USER_H_
