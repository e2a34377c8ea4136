// SPDX-License-Identifier: Apache-2.0
#include "filesafety/stop_cleanup.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iterator>

namespace zt {
namespace {

// Keeps a fixed table of folder and name pairs, which a signal handler unlinks before the process
// ends by that same signal. Registering and dropping edit the table with the stop signals blocked,
// so the handler runs before or after an edit, not within one. The first name that passes the
// checks installs the handlers, which stay in place when names are dropped.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// A registered name. The handler reads a slot only while `used` is set;
// slots change only with the stop signals blocked, so it never sees one
// half written.
struct Slot {
  volatile sig_atomic_t used;
  int dir;
  char name[kMaxNameRemovedOnStop + 1];
};

Slot slots[kMaxNamesRemovedOnStop];
bool installed = false;

extern "C" void RemoveAndStop(int signal_number) {
  int saved = errno;
  for (Slot& slot : slots) {
    if (slot.used) ::unlinkat(slot.dir, slot.name, 0);
  }
  // Without this reset the raised signal would enter this handler again instead of ending the
  // process.
  struct sigaction default_action = {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  ::sigaction(signal_number, &default_action, nullptr);
  // Delivered with its default action once the handler returns, which
  // unblocks it.
  ::raise(signal_number);
  errno = saved;
}

// Blocks the stop signals for as long as it lives.
class StopSignalsBlocked {
 public:
  StopSignalsBlocked() {
    sigset_t stop;
    sigemptyset(&stop);
    for (int signal_number : kStopSignals) sigaddset(&stop, signal_number);
    ::sigprocmask(SIG_BLOCK, &stop, &old_);
  }
  StopSignalsBlocked(const StopSignalsBlocked&) = delete;
  StopSignalsBlocked& operator=(const StopSignalsBlocked&) = delete;
  // Restores the earlier mask, so a signal the caller had blocked stays blocked; a stop signal
  // that arrived meanwhile is delivered here.
  ~StopSignalsBlocked() { ::sigprocmask(SIG_SETMASK, &old_, nullptr); }

 private:
  sigset_t old_;
};

void InstallHandlers() {
  struct sigaction remove = {};
  remove.sa_handler = RemoveAndStop;
  sigemptyset(&remove.sa_mask);
  for (int signal_number : kStopSignals) {
    sigaddset(&remove.sa_mask, signal_number);
  }
  for (int signal_number : kStopSignals) {
    struct sigaction old;
    // Replaces only a default action, so a handler set earlier stays too.
    if (::sigaction(signal_number, nullptr, &old) == 0 &&
        old.sa_handler == SIG_DFL && !(old.sa_flags & SA_SIGINFO))
      ::sigaction(signal_number, &remove, nullptr);
  }
  installed = true;
}

bool Same(const Slot& slot, int dir, std::string_view name) {
  return slot.used && slot.dir == dir &&
         std::strlen(slot.name) == name.size() &&
         std::memcmp(slot.name, name.data(), name.size()) == 0;
}

}  // namespace

bool KeepForRemoval(int dir, std::string_view name) {
  // An embedded NUL would cut the name short: "a\0b" would make the handler remove "a".
  if (name.size() > kMaxNameRemovedOnStop ||
      name.find('\0') != std::string_view::npos)
    return false;
  StopSignalsBlocked blocked;
  if (!installed) InstallHandlers();
  // A repeated name takes no second slot, so one drop ends it, and it succeeds even with a full
  // table.
  for (Slot& slot : slots) {
    if (Same(slot, dir, name)) return true;
  }
  for (Slot& slot : slots) {
    if (slot.used) continue;
    slot.dir = dir;
    std::memcpy(slot.name, name.data(), name.size());
    slot.name[name.size()] = '\0';
    slot.used = 1;
    return true;
  }
  return false;
}

void DropFromRemoval(int dir, std::string_view name) {
  StopSignalsBlocked blocked;
  for (Slot& slot : slots) {
    if (Same(slot, dir, name)) slot.used = 0;
  }
}

// The system may reuse a closed descriptor's number, and a slot left behind would then remove a
// name in another folder.
void DropFolderFromRemoval(int dir) {
  StopSignalsBlocked blocked;
  for (Slot& slot : slots) {
    if (slot.used && slot.dir == dir) slot.used = 0;
  }
}

}  // namespace zt
