// SPDX-License-Identifier: Apache-2.0
#include "diagnose/access.h"

#include <grp.h>
#include <pwd.h>

#include <algorithm>
#include <cstdlib>

namespace zt {
namespace {

// Room for one entry of the user or group database.
constexpr std::size_t kEntryBuffer = 16384;

std::optional<Account> FromEntry(const struct passwd& entry) {
  Account account{entry.pw_name, entry.pw_uid, entry.pw_gid, {}};
  std::vector<gid_t> groups(kMaxGroupsOfAUser);
  int count = kMaxGroupsOfAUser;
  // On a negative result the call may have set count to the number of groups it needs, which can
  // be more than the vector holds, so count is cut back before the resize. Of 1500 groups, 1024
  // stay.
  if (::getgrouplist(entry.pw_name, entry.pw_gid, groups.data(), &count) < 0)
    count = std::min(count, kMaxGroupsOfAUser);
  groups.resize(static_cast<std::size_t>(std::max(count, 0)));
  // May looks only at groups, so the primary group has to be in the list even when the call left
  // it out or the list was cut off.
  if (std::find(groups.begin(), groups.end(), entry.pw_gid) == groups.end())
    groups.push_back(entry.pw_gid);
  account.groups = std::move(groups);
  return account;
}

bool AllDigits(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return c >= '0' && c <= '9';
  });
}

}  // namespace

std::optional<Account> FindAccount(const std::string& name) {
  struct passwd entry;
  struct passwd* found = nullptr;
  std::vector<char> buffer(kEntryBuffer);
  // At most nine digits are taken as a number, so the value stays at or below 999999999 and fits
  // in uid_t; a longer run of digits is looked up as a name.
  if (AllDigits(name) && name.size() < 10) {
    auto uid = static_cast<uid_t>(std::strtoul(name.c_str(), nullptr, 10));
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr)
      return FromEntry(entry);
    return std::nullopt;
  }
  if (::getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(),
                   &found) == 0 &&
      found != nullptr)
    return FromEntry(entry);
  return std::nullopt;
}

Account AccountOf(uid_t uid, gid_t gid) {
  struct passwd entry;
  struct passwd* found = nullptr;
  std::vector<char> buffer(kEntryBuffer);
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 &&
      found != nullptr)
    return *FromEntry(entry);
  return Account{"uid " + std::to_string(uid), uid, gid, {gid}};
}

bool May(const struct stat& status, const Account& who, int kind) {
  if (who.uid == 0) {
    // Root needs no mode bits to read or write, but running a plain file needs one of the three
    // execute bits: 0644 fails and 0001 passes.
    if ((kind & kMayRun) == 0) return true;
    return S_ISDIR(status.st_mode) || (status.st_mode & 0111) != 0;
  }
  mode_t bits;
  // The first class that fits decides alone: an owner with mode 0066 gets bits 0 and is refused
  // even though the others may read.
  if (status.st_uid == who.uid) {
    bits = (status.st_mode >> 6) & 7;
  } else if (std::find(who.groups.begin(), who.groups.end(), status.st_gid) !=
             who.groups.end()) {
    bits = (status.st_mode >> 3) & 7;
  } else {
    bits = status.st_mode & 7;
  }
  // Each bit asked for has to be set: kMayWrite | kMayRun is 3, and bits 5 leave only 1 of it, so
  // the answer is no.
  return (bits & static_cast<mode_t>(kind)) == static_cast<mode_t>(kind);
}

std::string UserName(uid_t uid) {
  struct passwd entry;
  struct passwd* found = nullptr;
  std::vector<char> buffer(kEntryBuffer);
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 &&
      found != nullptr)
    return entry.pw_name;
  return "uid " + std::to_string(uid);
}

std::string GroupName(gid_t gid) {
  struct group entry;
  struct group* found = nullptr;
  std::vector<char> buffer(kEntryBuffer);
  if (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == 0 &&
      found != nullptr)
    return entry.gr_name;
  return "gid " + std::to_string(gid);
}

}  // namespace zt
