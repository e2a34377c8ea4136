// SPDX-License-Identifier: Apache-2.0
#include "diagnose/access.h"

#include <gtest/gtest.h>

namespace zt {
namespace {

struct stat Status(mode_t mode, uid_t owner, gid_t group) {
  struct stat status {};
  status.st_mode = mode;
  status.st_uid = owner;
  status.st_gid = group;
  return status;
}

// The kernel's order: the owner's bits for the owner (even when the
// group's or the others' would allow more), else the group's for a member,
// else the others'; root reads and writes anything, and runs what anyone
// may run.
TEST(AccessTest, MayFollowsTheOwnerTheGroupThenTheOthers) {
  const Account root{"root", 0, 0, {0}};
  const Account alice{"alice", 1000, 1000, {1000, 7}};
  struct Case {
    mode_t mode;
    uid_t owner;
    gid_t group;
    const Account* who;
    int kind;
    bool may;
  };
  const Case cases[] = {
      {S_IFREG | 0666, 0, 0, &alice, kMayRead | kMayWrite, true},
      {S_IFREG | 0644, 0, 0, &alice, kMayWrite, false},
      {S_IFREG | 0644, 0, 0, &alice, kMayRead, true},
      {S_IFREG | 0640, 0, 7, &alice, kMayRead, true},   // a member
      {S_IFREG | 0604, 0, 7, &alice, kMayRead, false},  // the group's bits
      {S_IFREG | 0066, 1000, 0, &alice, kMayRead, false},  // the owner's
      {S_IFREG | 0600, 1000, 0, &alice, kMayRead | kMayWrite, true},
      {S_IFREG | 0000, 1000, 0, &root, kMayRead | kMayWrite, true},
      {S_IFREG | 0644, 0, 0, &root, kMayRun, false},
      {S_IFREG | 0001, 5, 5, &root, kMayRun, true},
      {S_IFDIR | 0700, 0, 0, &root, kMayRun, true},
      {S_IFDIR | 0700, 0, 0, &alice, kMayRun, false},
      {S_IFDIR | 0755, 0, 0, &alice, kMayWrite | kMayRun, false},
      {S_IFDIR | 0775, 0, 7, &alice, kMayWrite | kMayRun, true},
      {S_IFDIR | 0773, 0, 8, &alice, kMayRead, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::oct << c.mode << " " << c.owner
                                      << " " << c.who->name << " " << c.kind);
    EXPECT_EQ(May(Status(c.mode, c.owner, c.group), *c.who, c.kind), c.may);
  }
}

TEST(AccessTest, FindsAccountsByNameAndNumber) {
  std::optional<Account> root = FindAccount("root");
  ASSERT_TRUE(root);
  EXPECT_EQ(root->uid, 0u);
  EXPECT_EQ(FindAccount("0")->name, "root");
  EXPECT_FALSE(FindAccount("no-such-user-here"));
  EXPECT_EQ(AccountOf(4000000000u, 5).name, "uid 4000000000");
  EXPECT_EQ(UserName(0), "root");
}

}  // namespace
}  // namespace zt
