// SPDX-License-Identifier: Apache-2.0
#include "diagnose/system_files.h"

#include <sys/sysmacros.h>

#include <charconv>

namespace zt {
namespace {

// Picks single facts out of system texts that the caller has already read: the filter user of an
// lpd.conf, the lock entries on one file, and a process's command line in showable form. Nothing
// here opens a file or keeps state between calls, and the results are copies that don't depend on
// the caller's text. The two parsers that go line by line skip a line that doesn't fit, so a
// damaged entry costs that entry alone.
constexpr std::string_view kBlanks = " \t\r";

std::string_view Trim(std::string_view text) {
  std::size_t begin = text.find_first_not_of(kBlanks);
  // A text of blanks alone stops here; substr would throw if given npos as its start.
  if (begin == std::string_view::npos) return {};
  return text.substr(begin, text.find_last_not_of(kBlanks) - begin + 1);
}

// The next blank-separated field of `text` from `*at`, or empty.
std::string_view Field(std::string_view text, std::size_t* at) {
  // Once the text is used up, further calls keep returning an empty field, so LocksOn can ask for
  // its fields in a row and judge a short line at the end.
  std::size_t begin = text.find_first_not_of(kBlanks, *at);
  if (begin == std::string_view::npos) {
    *at = text.size();
    return {};
  }
  std::size_t end = text.find_first_of(kBlanks, begin);
  if (end == std::string_view::npos) end = text.size();
  *at = end;
  return text.substr(begin, end - begin);
}

template <typename Number>
bool ReadNumber(std::string_view text, int base, Number* number) {
  // The whole text must be a number: "12x" is refused because the conversion stops before its end,
  // and an empty text is an error too. Base 16 takes "fe" as 254, without any "0x".
  auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), *number, base);
  return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

std::optional<std::string> LpdConfUser(std::string_view text) {
  constexpr std::string_view kKey = "user";
  std::optional<std::string> user;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = Trim(text.substr(start, end - start));
    start = end + 1;
    // A line of the bare key is dropped here, which also keeps the index below within the line.
    if (!line.starts_with(kKey) || line.size() == kKey.size()) continue;
    char after = line[kKey.size()];
    // Tells the key from a longer word: in "username=lp" the byte after "user" is "n".
    if (after != '=' && after != ' ' && after != '\t') continue;
    std::string_view value = Trim(line.substr(kKey.size()));
    // For "user = lp" the rest is "= lp" by now; without the "=" and the blank after it, "lp"
    // remains.
    if (value.starts_with('=')) value = Trim(value.substr(1));
    // An empty value doesn't undo an earlier one: "user=lp" followed by "user=" still gives "lp".
    if (!value.empty()) user = std::string(value);
  }
  return user;
}

std::vector<KernelLock> LocksOn(std::string_view proc_locks, dev_t device,
                                ino_t inode) {
  std::vector<KernelLock> locks;
  std::size_t start = 0;
  for (std::size_t lines = 0;
       start < proc_locks.size() && lines < kMaxKernelLockLines; ++lines) {
    std::size_t end = proc_locks.find('\n', start);
    if (end == std::string_view::npos) end = proc_locks.size();
    std::string_view line = proc_locks.substr(start, end - start);
    start = end + 1;
    // "3: FLOCK  ADVISORY  WRITE 24127 fe:00:10952739 0 EOF", a waiter with
    // "->" after the number.
    std::size_t at = 0;
    Field(line, &at);  // "3:"
    KernelLock lock;
    std::string_view field = Field(line, &at);
    if (field == "->") {
      lock.waiting = true;
      field = Field(line, &at);
    }
    lock.kind = std::string(field);
    Field(line, &at);  // ADVISORY or MANDATORY
    std::string_view mode = Field(line, &at);
    lock.exclusive = mode == "WRITE";
    std::string_view pid = Field(line, &at);
    std::string_view place = Field(line, &at);
    // In "fe:00:10952739" the colons are at 2 and 5, giving major 0xfe, minor 0 and inode
    // 10952739; the device parts are hexadecimal, the inode decimal.
    std::size_t first = place.find(':');
    std::size_t second =
        first == std::string_view::npos ? first : place.find(':', first + 1);
    unsigned major_number = 0;
    unsigned minor_number = 0;
    unsigned long long inode_number = 0;
    // The test for both colons comes first, since the cuts below it use their positions.
    if (second == std::string_view::npos ||
        !ReadNumber(pid, 10, &lock.pid) ||
        !ReadNumber(place.substr(0, first), 16, &major_number) ||
        !ReadNumber(place.substr(first + 1, second - first - 1), 16,
                    &minor_number) ||
        !ReadNumber(place.substr(second + 1), 10, &inode_number))
      continue;
    // An inode number is unique only within its device, so both must match.
    if (::makedev(major_number, minor_number) == device &&
        inode_number == static_cast<unsigned long long>(inode))
      locks.push_back(std::move(lock));
  }
  return locks;
}

std::string ShownCommandLine(std::string_view cmdline) {
  // Only the closing NUL goes; those between arguments become blanks below.
  if (cmdline.ends_with('\0')) cmdline.remove_suffix(1);
  std::string shown(cmdline.substr(0, kMaxShownCommandLine));
  for (char& c : shown)
    if (c == '\0') c = ' ';
  // Measured on the uncut text: 200 bytes are shown as they are, 201 bytes as the first 200 and
  // "...".
  if (cmdline.size() > kMaxShownCommandLine) shown += "...";
  return shown;
}

}  // namespace zt
