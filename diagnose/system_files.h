// SPDX-License-Identifier: Apache-2.0
// What the diagnosis reads of the system beside the driver files: the user
// that LPRng runs filters as (its lpd.conf), and the kernel's table of file
// locks (/proc/locks).
#ifndef KELPRA_DIAGNOSE_SYSTEM_FILES_H_
#define KELPRA_DIAGNOSE_SYSTEM_FILES_H_

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zt {

/// The user LPRng runs filters as when its lpd.conf names none.
inline constexpr const char* kDefaultFilterUser = "daemon";

/// The value of the last "user" line of an lpd.conf text ("user=lp" or
/// "user lp", blanks around it dropped; lines beginning with "#" are
/// comments), or nullopt when it has none.
std::optional<std::string> LpdConfUser(std::string_view text);

/// One lock of the kernel's table on a file.
struct KernelLock {
  pid_t pid = 0;
  std::string kind;       // FLOCK, POSIX, OFDLCK, ...
  bool exclusive = false; // WRITE; else READ
  bool waiting = false;   // a process waiting for the lock ("->")
};

/// The most lines of the kernel's table that are read.
inline constexpr std::size_t kMaxKernelLockLines = 100000;

/// The locks that the text of /proc/locks lists on the file of device
/// `device` and inode `inode`, in its order.
std::vector<KernelLock> LocksOn(std::string_view proc_locks, dev_t device,
                                ino_t inode);

/// The command line of a process as /proc/<pid>/cmdline gives it (its
/// arguments separated by NUL bytes): the arguments joined by blanks, at
/// most kMaxShownCommandLine bytes of them.
inline constexpr std::size_t kMaxShownCommandLine = 200;
std::string ShownCommandLine(std::string_view cmdline);

}  // namespace zt

#endif  // KELPRA_DIAGNOSE_SYSTEM_FILES_H_
