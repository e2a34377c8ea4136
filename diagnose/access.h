// SPDX-License-Identifier: Apache-2.0
// Who may do what with a file, worked out from its mode, owner and group as
// the kernel checks them, for users other than the one who asks: root, the
// user the print filter runs as, the user who runs a command.
//
// Access control lists, read-only mounts and file attributes are not
// looked at: the modes are what the driver's files rely on.
#ifndef KELPRA_DIAGNOSE_ACCESS_H_
#define KELPRA_DIAGNOSE_ACCESS_H_

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace zt {

/// A user, with the groups the kernel counts for it.
struct Account {
  std::string name;
  uid_t uid = 0;
  gid_t gid = 0;
  std::vector<gid_t> groups;  // every group, the primary one included
};

/// The most groups of one user that are looked at.
inline constexpr int kMaxGroupsOfAUser = 1024;

/// The account named `name` (or, when it is all digits, of that number),
/// or nullopt when the user database has none.
std::optional<Account> FindAccount(const std::string& name);
/// The account of the number `uid`: its name "uid <n>" and no group but
/// `gid` when the user database has none.
Account AccountOf(uid_t uid, gid_t gid);

enum AccessKind { kMayRead = 4, kMayWrite = 2, kMayRun = 1 };

/// Whether `who` may access a file of `status` as `kind` says (one of
/// AccessKind): root reads and writes anything and runs what has any
/// execute bit (and enters any folder); other users by the bits of the
/// owner, else of the group, else of the others.
bool May(const struct stat& status, const Account& who, int kind);

/// A user name for a number, or "uid <n>"; a group name, or "gid <n>".
std::string UserName(uid_t uid);
std::string GroupName(gid_t gid);

}  // namespace zt

#endif  // KELPRA_DIAGNOSE_ACCESS_H_
