// SPDX-License-Identifier: Apache-2.0
#include "diagnose/diagnosis.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <set>
#include <span>
#include <sstream>
#include <string_view>

#include "common/apply.h"
#include "common/custom_media.h"
#include "common/label_format.h"
#include "common/model.h"
#include "common/paper_request.h"
#include "common/pending_change.h"
#include "common/printcap.h"
#include "common/printer_settings.h"
#include "common/rc_file.h"
#include "common/report.h"
#include "common/utf8.h"
#include "common/ztfiletool.h"
#include "diagnose/access.h"
#include "diagnose/system_files.h"
#include "filesafety/folder_lock.h"

namespace zt {
namespace {

/// How many queue names of the printcap file are listed.
constexpr std::size_t kMaxQueuesShown = 20;
/// The most of a file of /proc that is read.
constexpr std::size_t kMaxProcFileSize = std::size_t{16} << 20;
/// The label tool's exit statuses (-1 is seen as 255).
constexpr int kLabelToolFailure = 255;
/// ztdiagnose's own status for a command line it does not take.
constexpr int kUsageStatus = 2;
constexpr const char* kSeparator = "--";
constexpr const char* kUserOption = "-u";

std::string T(std::string_view text) { return TerminalText(text); }

std::string Octal(mode_t mode) {
  // The mask leaves at most four octal digits, the setuid, setgid and sticky bits included, so
  // eight bytes hold the text and its end: 0100644 becomes "0644".
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// A command's words as a shell would read them back.
std::string ShownCommand(const std::vector<std::string>& words) {
  std::string shown;
  for (const std::string& word : words) {
    if (!shown.empty()) shown += ' ';
    // An empty word is not plain and comes out as '', since it would vanish from the shown command
    // otherwise.
    bool plain = !word.empty();
    for (char c : word) {
      bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                (c >= '0' && c <= '9') ||
                std::string_view("_./:=@%+,-").find(c) != std::string_view::npos;
      plain = plain && ok;
    }
    if (plain) {
      shown += word;
      continue;
    }
    shown += '\'';
    // Inside single quotes a shell has no escape for a single quote, so the quotes are closed, an
    // escaped one is put in and they are opened again: it's becomes 'it'\''s'.
    for (char c : word) shown += c == '\'' ? std::string("'\\''") : std::string(1, c);
    shown += '\'';
  }
  return T(shown);
}

// A file or folder as it was found.
struct Entry {
  std::string path;
  int error = 0;  // errno of looking it up; 0 when it is there
  // Meaningful only while there() is true.
  struct stat status {};
  bool there() const { return error == 0; }
};

// The status of what `path` names (links followed), without opening it.
Entry Look(FileOps& ops, const std::string& path) {
  Entry entry;
  entry.path = path;
  // O_PATH needs no right to read the file itself and does not wait on it, so a file of mode 0000
  // or a named pipe without a writer can be looked at too. An error is kept before Close is
  // called, which could change errno.
  int fd = ops.Open(path.c_str(), O_PATH | O_CLOEXEC, 0);
  if (fd < 0) {
    entry.error = errno;
    return entry;
  }
  if (ops.Fstat(fd, &entry.status) != 0) entry.error = errno;
  ops.Close(fd);
  return entry;
}

// The folders from the top of `folder`'s path down to it.
std::vector<Entry> Way(FileOps& ops, const std::string& folder) {
  // Builds the paths one part longer at a time and then looks at each. Empty parts are dropped, so
  // "/a//b/" gives "/", "/a" and "/a/b", while "./kv350e/inf" gives ".", "./kv350e" and
  // "./kv350e/inf". An empty folder name gives an empty way.
  std::vector<std::string> paths;
  std::string path;
  if (folder.starts_with('/')) paths.push_back("/");
  std::size_t at = 0;
  while (at <= folder.size()) {
    std::size_t end = folder.find('/', at);
    if (end == std::string::npos) end = folder.size();
    std::string part = folder.substr(at, end - at);
    at = end + 1;
    if (part.empty()) continue;
    path = path.empty() ? (folder.starts_with('/') ? "/" + part : part)
                        : path + "/" + part;
    paths.push_back(path);
  }
  std::vector<Entry> way;
  for (const std::string& each : paths) way.push_back(Look(ops, each));
  return way;
}

// Someone whose access the diagnosis tells.
struct Person {
  Account account;
  std::string role;  // "", " (the print filter)", " (who runs the command)"
  std::string Named() const { return T(account.name) + role; }
};

// The first folder of `way` that `who` cannot enter, or nullptr.
const Entry* Blocker(const std::vector<Entry>& way, const Account& who) {
  // Goes from the top and stops at the first closed folder, as the kernel does on its way to a
  // file. Root may enter any folder that is there, so for root a result means something missing or
  // something that is no folder. The pointer leads into way, which has to outlive it.
  for (const Entry& folder : way) {
    if (!folder.there() || !S_ISDIR(folder.status.st_mode) ||
        !May(folder.status, who, kMayRun))
      return &folder;
  }
  return nullptr;
}

std::string OwnerAndMode(const struct stat& status) {
  return "owner " + T(UserName(status.st_uid)) + ", group " +
         T(GroupName(status.st_gid)) + ", mode " + Octal(status.st_mode);
}

// Why `who` cannot pass `blocker`.
std::string BlockedBy(const Entry& blocker, const Account& who) {
  if (!blocker.there())
    return "the folder " + T(blocker.path) + " is missing";
  if (!S_ISDIR(blocker.status.st_mode))
    return T(blocker.path) + " is no folder";
  return T(who.name) + " may not enter the folder " + T(blocker.path) + " (" +
         OwnerAndMode(blocker.status) + ")";
}

std::string Kind(const struct stat& status) {
  if (S_ISREG(status.st_mode)) return "a regular file";
  if (S_ISDIR(status.st_mode)) return "a folder";
  if (S_ISFIFO(status.st_mode)) return "a named pipe";
  if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode)) return "a device";
  if (S_ISSOCK(status.st_mode)) return "a socket";
  return "no regular file";
}

// A driver file and the folders on its way.
struct DriverFile {
  std::string label;  // "the function file"
  Entry entry;
  // Not owned: it points to inf_way or lpd_way of Findings, or to a local of PredictSettingsTool,
  // which has to outlive this.
  const std::vector<Entry>* way;  // the folders down to its own
};

// The errno with which opening `file` for reading fails for `who`, or 0.
int ReadError(const DriverFile& file, const Account& who) {
  // The way comes first, as a folder that cannot be entered hides whatever is wrong with the file
  // behind it. A missing folder gives ENOENT, something that is no folder ENOTDIR, and no right to
  // enter EACCES.
  if (const Entry* blocker = Blocker(*file.way, who))
    return blocker->there() ? (S_ISDIR(blocker->status.st_mode) ? EACCES : ENOTDIR)
                            : ENOENT;
  const Entry& entry = file.entry;
  if (!entry.there()) return entry.error;
  // The kind and the size are judged before the right to read, so a folder of mode 0000 in the
  // file's place gives EISDIR and not EACCES.
  if (S_ISDIR(entry.status.st_mode)) return EISDIR;
  if (!S_ISREG(entry.status.st_mode)) return EINVAL;
  if (entry.status.st_size > kMaxDriverFileSize) return EFBIG;
  if (!May(entry.status, who, kMayRead)) return EACCES;
  return 0;
}

// The errno with which `who` fails to make or rename a file in the folder
// at the end of `way`, or 0.
int FolderWriteError(const std::vector<Entry>& way, const Account& who) {
  if (const Entry* blocker = Blocker(way, who))
    return blocker->there() ? EACCES : ENOENT;
  // Making or renaming a file needs the right to write in the folder and to enter it, 2 + 1 = 3;
  // the mode of the file itself plays no part. A folder of mode 0755 gives the others 5 & 3 = 1,
  // so EACCES.
  if (way.empty() || !May(way.back().status, who, kMayWrite | kMayRun))
    return EACCES;
  return 0;
}

// What the next label format run by `user` makes of the change record:
// ReviewPendingChange, a record that cannot be read refused with the
// system's text for why, as the run refuses it.
PendingRecord Judge(FileOps& ops, const ModelFiles& files, uid_t user) {
  PendingRecord record = ReviewPendingChange(ops, files, user);
  if (record.status == PendingRecord::kFailed) {
    record.status = PendingRecord::kRefused;
    record.reason = std::strerror(errno);
  }
  return record;
}

// A sentence on why `file` fails `who` with `error`.
std::string WhyFileFails(const DriverFile& file, const Account& who,
                         int error) {
  std::string it = file.label + " " + T(file.entry.path);
  if (const Entry* blocker = Blocker(*file.way, who))
    return it + " cannot be reached: " + BlockedBy(*blocker, who);
  switch (error) {
    case ENOENT:
      return it + " is missing";
    case EISDIR:
      return it + " is a folder";
    case EINVAL:
      return it + " is " + Kind(file.entry.status);
    case EFBIG:
      return it + " is larger than the tools read";
    case EACCES:
      // EACCES has two sources in ReplaceFault: the file cannot be read, or it can and its folder
      // refuses a new file. Asking May again tells them apart.
      if (!May(file.entry.status, who, kMayRead))
        return it + " may not be read by " + T(who.name) + " (" +
               OwnerAndMode(file.entry.status) + ")";
      return T(who.name) + " may not write in the folder " +
             T(file.way->back().path) + " (" +
             OwnerAndMode(file.way->back().status) +
             "), where the tools replace " + file.label;
    default:
      return it + ": " + std::strerror(error);
  }
}

// What a command would do.
struct Outcome {
  // One predicted ending. The functions below fill it in by position as status, out, err and why,
  // so a new field has to go behind these four, or their braces shift.
  int status = 0;
  std::string out;  // standard output
  std::string err;  // standard error
  std::string why;
  // A usage text on standard output that is told by its name ("its usage
  // banner"), instead of `out`.
  std::string usage = "";
  bool paper_tool_decides = false;  // it ends with 255 if the paper tool fails
};

// Everything found for one model.
struct Findings {
  ModelFiles files;
  // The driver files below keep pointers to these two ways, so both have to live as long as the
  // files are used.
  std::vector<Entry> inf_way;
  std::vector<Entry> lpd_way;
  DriverFile func, rc, paper_inf, imaging, record, paper_tool;
  Person root, filter, runner;
  // When false, filter holds the unknown name with a made-up uid of 0, so this has to be checked
  // before that uid is used; otherwise the unknown user would count as root.
  bool filter_known = true;
  std::string filter_source;
  std::vector<KernelLock> locks;
  // Kept in step with locks: entry i belongs to locks[i], so both have to grow together.
  std::vector<std::string> lock_holders;  // per lock, the holder's command
  // Tells a table without locks from one that could not be opened; both leave locks empty.
  bool locks_read = false;
};

// Files of /proc report no size: read to their end, within a bound. False
// when the file cannot be opened.
bool ReadProcFile(const std::string& path, std::string* content) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  std::string& text = *content;
  text.clear();
  if (fd < 0) return false;
  char buffer[65536];
  ssize_t got;
  // The bound is tested before each read, so the text may pass it by less than one buffer. An
  // interrupted read is tried again; any other error ends the loop, and what was read so far still
  // counts, with true returned.
  while (text.size() < kMaxProcFileSize &&
         (got = ::read(fd, buffer, sizeof buffer)) != 0) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return true;
}

Findings Find(const Model& model, const DiagnosisPlaces& places,
              const Account& runner, FileOps& ops) {
  Findings found;
  found.files = FilesOf(places.root, model.short_name);
  const ModelFiles& files = found.files;
  found.inf_way = Way(ops, files.inf_folder);
  found.lpd_way = Way(ops, FolderOf(files.paper_tool));
  // The inf folder is opened once; its files are looked up through it.
  int inf = ops.OpenAt(AT_FDCWD, files.inf_folder.c_str(),
                       O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC, 0);
  if (inf >= 0) ops.BindFolder(files.inf_folder, inf);
  auto file = [&](const char* label, const std::string& path,
                  const std::vector<Entry>* way) {
    return DriverFile{label, Look(ops, path), way};
  };
  found.func = file("the function file", files.func_file, &found.inf_way);
  found.rc = file("the rc file", files.rc_file, &found.inf_way);
  found.paper_inf =
      file("the paper information file", files.paper_inf, &found.inf_way);
  found.imaging =
      file("the imaging-area file", files.imaging_area, &found.inf_way);
  found.record =
      file("the change record", files.pending_change, &found.inf_way);
  found.paper_tool = file("the paper tool", files.paper_tool, &found.lpd_way);

  found.root = Person{AccountOf(0, 0), ""};
  std::string conf;
  // The default stays unless lpd.conf can be read whole and names a user; filter_source tells
  // which of the three cases held.
  std::string filter_name = kDefaultFilterUser;
  if (ReadFile(ops, places.lpd_conf, &conf) == ReadStatus::kComplete) {
    std::optional<std::string> user = LpdConfUser(conf);
    if (user) {
      filter_name = *user;
      found.filter_source = "as " + T(places.lpd_conf) + " says (user=" +
                            T(*user) + ")";
    } else {
      found.filter_source = "LPRng's default: " + T(places.lpd_conf) +
                            " names no user";
    }
  } else {
    found.filter_source = "LPRng's default: there is no " +
                          T(places.lpd_conf) + " to name another";
  }
  std::optional<Account> filter = FindAccount(filter_name);
  found.filter_known = filter.has_value();
  found.filter = Person{filter ? *filter : Account{filter_name, 0, 0, {}},
                        " (the print filter)"};
  found.runner = Person{runner, " (who runs the command)"};
  // People lists root once even when root also runs the command, so root's entry has to take over
  // the runner's role. The same goes for a filter user who runs it, where filter_known keeps the
  // made-up uid of 0 from matching root.
  if (runner.uid == 0) found.root.role = found.runner.role;
  if (found.filter_known && runner.uid == found.filter.account.uid)
    found.filter.role = " (the print filter, and who runs the command)";

  Entry inf_entry = found.inf_way.back();
  // The locks are matched by the folder's device and inode, so the folder has to be there for them
  // to be found.
  if (inf_entry.there()) {
    std::string table;
    found.locks_read = ReadProcFile(places.proc_locks, &table);
    found.locks =
        LocksOn(table, inf_entry.status.st_dev, inf_entry.status.st_ino);
    for (const KernelLock& lock : found.locks) {
      std::string cmdline;
      // The holder may end before its file is opened, which leaves cmdline empty. An entry is
      // pushed all the same, to keep lock_holders in step with locks.
      ReadProcFile("/proc/" + std::to_string(lock.pid) + "/cmdline", &cmdline);
      found.lock_holders.push_back(ShownCommandLine(cmdline));
    }
  }
  return found;
}

// The people whose access is told: root, the print filter's user, and
// who runs the command, each once; with whether the person changes files.
std::vector<std::pair<const Person*, bool>> People(const Findings& found) {
  // Root comes first and counts as one who changes files. With lp as the filter, a run by root
  // gives root and lp, a run by lp gives the same two with lp changing files as well, and a run by
  // alice gives all three. An unknown filter user is left out.
  std::vector<std::pair<const Person*, bool>> people = {{&found.root, true}};
  uid_t runner = found.runner.account.uid;
  if (found.filter_known && found.filter.account.uid != 0)
    people.push_back({&found.filter, found.filter.account.uid == runner});
  if (runner != 0 && !(found.filter_known && runner == found.filter.account.uid))
    people.push_back({&found.runner, true});
  return people;
}

// "root may read it and replace it" and the like, for each person.
std::string AccessLine(const DriverFile& file, const Findings& found,
                       bool replaced) {
  std::string line;
  // may_replace is whether the person is one who changes files at all. When it is false, the line
  // tells of reading only and says nothing of a folder that is closed to the print filter.
  auto add = [&](const Person& person, bool may_replace) {
    if (!line.empty()) line += "; ";
    line += person.Named() + " ";
    if (const Entry* blocker = Blocker(*file.way, person.account)) {
      line += "cannot reach it (" + BlockedBy(*blocker, person.account) + ")";
      return;
    }
    bool read = May(file.entry.status, person.account, kMayRead);
    // A file is replaced by a new one put in its place, so the rights on the folder decide, not
    // the file's own write bit.
    bool replace =
        may_replace && FolderWriteError(*file.way, person.account) == 0;
    if (read && replace) line += "may read and replace it";
    else if (read && may_replace) line += "may read it, not replace it";
    else if (read) line += "may read it";
    else line += "may not read it";
  };
  for (auto [person, changes] : People(found))
    add(*person, replaced && changes);
  return line + ".";
}

void DescribeFile(const DriverFile& file, const Findings& found,
                  bool replaced, std::ostream& out) {
  std::string it = file.label + " " + T(file.entry.path);
  // The label starts in lower case, for use in mid-sentence; at the head of a line "the rc file"
  // becomes "The rc file". The cast is needed because toupper takes no negative value but EOF.
  it[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(it[0])));
  // A missing folder is told in place of the missing file, as it is the cause. Root is the one
  // asked, since modes do not keep root out of a folder.
  if (const Entry* blocker = Blocker(*file.way, found.root.account);
      blocker != nullptr && !blocker->there()) {
    out << "  " << it << " is missing (" << BlockedBy(*blocker, found.root.account)
        << ").\n";
    return;
  }
  if (!file.entry.there()) {
    out << "  " << it << (file.entry.error == ENOENT
                              ? std::string(" is missing.\n")
                              : ": " + std::string(std::strerror(file.entry.error)) + ".\n");
    return;
  }
  out << "  " << it << ": " << Kind(file.entry.status);
  if (S_ISREG(file.entry.status.st_mode))
    out << " of " << file.entry.status.st_size << " bytes";
  out << ", " << OwnerAndMode(file.entry.status) << ".\n";
  out << "    " << AccessLine(file, found, replaced) << "\n";
}

void DescribePaperTool(const Findings& found, std::ostream& out) {
  const DriverFile& tool = found.paper_tool;
  // DescribeFile already has the words for a tool that is missing or out of reach. A tool that is
  // there is told here, since what counts for it is the right to run it, not to read or replace
  // it.
  if (!tool.entry.there() || Blocker(*tool.way, found.root.account) != nullptr) {
    DescribeFile(tool, found, false, out);
    return;
  }
  out << "  The paper tool " << T(tool.entry.path) << ": "
      << Kind(tool.entry.status) << ", " << OwnerAndMode(tool.entry.status)
      << ".\n    ";
  std::string line;
  for (auto [person, changes] : People(found)) {
    // Those who change no files are passed over, so the print filter shows up only when it is also
    // who runs the command. Root is never passed over, so the line is not left empty.
    if (!changes) continue;
    if (!line.empty()) line += "; ";
    bool runs = S_ISREG(tool.entry.status.st_mode) &&
                Blocker(*tool.way, person->account) == nullptr &&
                May(tool.entry.status, person->account, kMayRun);
    line += person->Named() + (runs ? " may run it" : " may not run it");
  }
  out << line << ".\n";
}

void DescribeFolder(const std::vector<Entry>& way, const Findings& found,
                    std::ostream& out) {
  const Entry& folder = way.back();
  if (const Entry* blocker = Blocker(way, found.root.account);
      blocker != nullptr && !blocker->there()) {
    out << "  The folder " << T(folder.path) << " is missing ("
        << BlockedBy(*blocker, found.root.account) << ").\n";
    return;
  }
  out << "  The folder " << T(folder.path) << ": " << OwnerAndMode(folder.status)
      << ".\n    ";
  std::string line;
  for (auto [person, changes] : People(found)) {
    if (!line.empty()) line += "; ";
    line += person->Named() + " ";
    if (const Entry* blocker = Blocker(way, person->account)) {
      line += "cannot reach it (" + BlockedBy(*blocker, person->account) + ")";
    } else if (!changes) {
      line += "may enter it";
    } else {
      line += FolderWriteError(way, person->account) == 0
                  ? "may make and replace files in it"
                  : "may enter it, not make or replace files in it";
    }
  }
  out << line << ".\n";
}

std::string LockHolders(const Findings& found) {
  std::string text;
  // Waiting entries are no holders: a table with only those gives an empty text, which the callers
  // take for a free lock. An exclusive lock is told as a change and a shared one as a listing, as
  // in "process 4711 (ztsettings_kv350e -P KV350E), for a listing".
  for (std::size_t i = 0; i < found.locks.size(); ++i) {
    const KernelLock& lock = found.locks[i];
    if (lock.waiting) continue;
    if (!text.empty()) text += ", ";
    text += "process " + std::to_string(lock.pid);
    if (!found.lock_holders[i].empty())
      text += " (" + T(found.lock_holders[i]) + ")";
    text += lock.exclusive ? ", for a change" : ", for a listing";
  }
  return text;
}

// What a run does while another holds the lock.
std::string WaitText(std::chrono::seconds bound) {
  return "after a second it says so, and after " +
         std::to_string(bound.count()) +
         " seconds it gives up, having changed nothing, with one line naming "
         "the locked folder (ztsettings with status 13, ztpapertoollpr with "
         "255)";
}

void DescribeLock(const Findings& found, std::chrono::seconds bound,
                  std::ostream& out) {
  const Entry& inf = found.inf_way.back();
  if (!inf.there()) return;
  out << "The lock:\n  ";
  std::string holders = LockHolders(found);
  std::size_t waiting = 0;
  for (const KernelLock& lock : found.locks) waiting += lock.waiting;
  // This comes before the test for holders: an unread table gives no holder either and would be
  // told as a free lock.
  if (!found.locks_read) {
    out << "The kernel's table of locks cannot be read: whether the model's "
           "lock is held is not known.\n";
    return;
  }
  if (holders.empty()) {
    out << "The model's lock (on the folder " << T(inf.path)
        << ") is free.\n";
    return;
  }
  out << "The model's lock (on the folder " << T(inf.path)
      << ") is held by " << holders << ", as /proc/locks tells";
  if (waiting > 0) out << "; " << waiting << " more wait for it";
  out << ". A run waits until it is let go: " << WaitText(bound) << ".\n";
}

std::string RecordText(const PendingChange& change) {
  return std::string(change.kind == PendingChange::kAdd ? "an addition"
                                                        : "a deletion") +
         " of \"" + T(change.label) + "\" (" + T(change.id) + ") for printer " +
         T(change.printer);
}

void DescribeRecord(const Findings& found, FileOps& ops, std::ostream& out) {
  out << "The change record:\n  ";
  const DriverFile& record = found.record;
  if (!record.entry.there()) {
    out << "There is none (" << T(record.entry.path)
        << "): no label format change was left unfinished.\n";
    return;
  }
  PendingRecord judged = Judge(ops, found.files, found.runner.account.uid);
  // Judge works with the rights of this process, which may be root's when -u names another user.
  // What the runner could read is therefore worked out from the modes as well, and a failure turns
  // the verdict into a refusal. ENOENT does not count as one and leaves Judge's verdict as it is.
  int error = ReadError(record, found.runner.account);
  if (error != 0 && error != ENOENT) {
    judged.status = PendingRecord::kRefused;
    judged.reason = std::strerror(error);
  }
  switch (judged.status) {
    case PendingRecord::kNone:
      out << "There is none.\n";
      break;
    case PendingRecord::kFound:
      out << T(record.entry.path) << " tells of " << RecordText(judged.change)
          << " that a run began and did not end. The next ztpapertoollpr run "
             "on "
          << found.files.model
          << (judged.change.kind == PendingChange::kAdd
                  ? " undoes the addition"
                  : " finishes the deletion")
          << " before its own work.\n";
      break;
    case PendingRecord::kRefused:
      out << T(record.entry.path) << " is there, and the next ztpapertoollpr "
          << "run on " << found.files.model
          << " refuses to replay it (" << T(judged.reason)
          << "): that run, and every one after it, ends with 255 until the "
             "record is removed.\n";
      break;
    case PendingRecord::kFailed:
    case PendingRecord::kLookupFailed:
      out << T(record.entry.path) << " is there, and the function file, which "
          << "the next run checks it against, cannot be read.\n";
      break;
  }
}

void DescribePrintcap(const std::string& printer, const std::string& printcap,
                      FileOps& ops, std::ostream& out) {
  out << "The print queues:\n  ";
  Entry entry = Look(ops, printcap);
  if (!entry.there()) {
    out << "There is no printcap file " << T(printcap)
        << ": LPRng has no queue, and completion offers none after -P.\n";
    return;
  }
  std::vector<std::string> names;
  std::set<std::string> seen;
  bool named = false;
  std::size_t count = 0;
  // Names are counted and compared for the whole file, while only the first kMaxQueuesShown are
  // kept: 25 different names give 20 and "and 5 more", and a printer in place 23 is still found. A
  // name seen before is passed over, so it is not counted twice.
  ReadPrintcapQueueNames(ops, printcap, [&](std::string_view name) {
    if (!seen.insert(std::string(name)).second) return;
    ++count;
    if (name == printer) named = true;
    if (names.size() < kMaxQueuesShown) names.emplace_back(name);
  });
  std::string list;
  for (const std::string& name : names) list += (list.empty() ? "" : ", ") + T(name);
  if (count > names.size())
    list += " and " + std::to_string(count - names.size()) + " more";
  if (named) {
    out << T(printcap) << " has a queue named " << T(printer) << ".\n";
  } else {
    out << T(printcap) << " has no queue named " << T(printer)
        << (count == 0 ? std::string(": it has none") : " (it has " + list + ")")
        << ". The tools do not check -P, but the print filter prints only "
           "for the queues of the printcap.\n";
  }
}

void DescribeRcPrinter(const Findings& found, const std::string& printer,
                       FileOps& ops, std::ostream& out) {
  // The lines on the rc file have already told why it cannot be read, so nothing more is printed
  // here. What LoadRcFile writes about bad lines goes to ignored, as the report has its own
  // sentence for them.
  if (ReadError(found.rc, found.root.account) != 0) return;
  RcInfo rc;
  std::ostringstream ignored;
  if (LoadRcFile(ops, found.files.rc_file, &rc, ignored) != 0) {
    out << "  The rc file's section lines are not valid: the settings tool "
           "ends with status 5 on it.\n";
    return;
  }
  out << "  The rc file's section names the printer " << T(rc.szName);
  if (rc.szName != printer)
    out << ", not " << T(printer)
        << ": the settings tool does not check -P, and keeps " << T(rc.szName)
        << "; every printer of the model shares this rc file (a printer "
           "of its own needs its own rc file, named with -rcfile)";
  out << ".\n";
}

// --- What a command would do ---------------------------------------------

std::string PaperToolWhy(const Findings& found, const Account& who) {
  // An empty result means that no reason was found why the tool could not be started. The way is
  // tested first because a tool behind a missing folder is missing as well, and the folder is then
  // the reason worth telling.
  const DriverFile& tool = found.paper_tool;
  if (const Entry* blocker = Blocker(*tool.way, who))
    return "the paper tool " + T(tool.entry.path) +
           " cannot be started: " + BlockedBy(*blocker, who);
  if (!tool.entry.there())
    return "the paper tool " + T(tool.entry.path) +
           " is missing, so it cannot be started";
  if (!S_ISREG(tool.entry.status.st_mode))
    return "the paper tool " + T(tool.entry.path) + " is " +
           Kind(tool.entry.status) + ", so it cannot be started";
  if (!May(tool.entry.status, who, kMayRun))
    return "the paper tool " + T(tool.entry.path) + " may not be run by " +
           T(who.name) + " (" + OwnerAndMode(tool.entry.status) + ")";
  return "";
}

// Why the label tool gives its usage banner for `args`.
std::string UsageFault(const std::vector<std::string>& args) {
  // The program name and whole pairs make an odd count: the name, -P KV350E and -n "Shelf Label"
  // are 5 words and pass here, 4 words do not.
  if (args.size() % 2 == 0)
    return "its arguments after the program name are not whole pairs of an "
           "option and its value";
  PaperRequest ignored;
  bool given[kPaperOptionCount] = {};
  for (std::size_t i = 1; i + 1 < args.size(); i += 2) {
    int option = FindPaperOption(args[i]);
    if (option < 0)
      return "\"" + T(args[i]) +
             "\" is no option (the options are -P, -n, -d, -w and -h)";
    // The value alone, in a command line that is whole otherwise.
    std::vector<std::string> probe = {args[0], "-P", "p", "-d", "n"};
    // -n and -d exclude each other, so -n, -w and -h are tried in an addition, and -P and -d in a
    // deletion. The pair goes to the end of a command that is complete without it, so a usage
    // verdict points to this value.
    if (option == kAddOption || option == kWidthOption ||
        option == kHeightOption)
      probe = {args[0], "-P", "p", "-n", "n", "-w", "1", "-h", "1"};
    probe.push_back(args[i]);
    probe.push_back(args[i + 1]);
    if (ParseCommandLine(probe, &ignored) == PaperCommand::kUsage) {
      switch (option) {
        case kPrinterOption:
          return "the printer name after " + T(args[i]) +
                 " must have 1 to 1024 bytes";
        case kAddOption:
        case kDeleteOption:
          return "the label format name after " + T(args[i]) + " (\"" +
                 T(args[i + 1]) +
                 "\") must have 1 to 32 bytes, without a newline or "
                 "\"[CustomTape]\"";
        default:
          return "the value after " + T(args[i]) + " (\"" + T(args[i + 1]) +
                 "\") is no size in millimetres the tool takes (a number of "
                 "at least 1; a width of at most 255)";
      }
    }
    given[option] = true;
  }
  // From here each pair is right by itself, so the fault lies in what is missing or combined. For
  // -P KV350E -n "Shelf Label" the first two tests pass and the third gives the answer.
  if (!given[kPrinterOption]) return "-P and a printer name are missing";
  if (given[kAddOption] && given[kDeleteOption])
    return "-n (add) and -d (delete) exclude each other";
  if (given[kAddOption]) return "an addition (-n) needs -w and -h";
  return "neither -n (add) nor -d (delete) is given";
}

// The label tool's messages are predicted on standard output, so the text goes into out and err
// stays empty; without a text the prediction is that nothing is printed.
Outcome Failed(std::string why, std::string out = "") {
  return Outcome{kLabelToolFailure, std::move(out), "", std::move(why)};
}

std::string SystemText(int error) { return std::string(std::strerror(error)) + "\n"; }

// The files that a deletion replaces, in its order.
std::vector<const DriverFile*> DeletionFiles(const Findings& found) {
  // The order counts: ReplaceFault stops at the first file with a fault, and the text of its errno
  // is what the run is said to print.
  return {&found.func, &found.paper_inf, &found.rc, &found.imaging};
}

// The first file of `files` that `who` cannot replace: its sentence and
// errno, or an empty sentence.
std::pair<std::string, int> ReplaceFault(
    const std::vector<const DriverFile*>& files, const Account& who) {
  for (const DriverFile* file : files) {
    // Reading is asked before the right to write in the folder, so a missing file is told as
    // missing even in a closed folder. Sentence and errno are returned together, so that they tell
    // of the same fault.
    int error = ReadError(*file, who);
    if (error == 0) error = FolderWriteError(*file->way, who);
    if (error != 0) return {WhyFileFails(*file, who, error), error};
  }
  return {"", 0};
}

// A run that nothing found stops: the paper tool's own answer decides.
Outcome PaperToolDecides() {
  Outcome outcome{0, "", "",
                  "nothing that the diagnosis finds stops it; the paper tool "
                  "is the driver's, and whether it succeeds only it knows"};
  outcome.paper_tool_decides = true;
  return outcome;
}

Outcome PredictLabelTool(const std::vector<std::string>& args,
                         const Findings& found, FileOps& ops) {
  // The checks stand in the order in which the run meets its obstacles, and the first that fails
  // is the prediction: command line, change record, paper tool, the files of a recorded format,
  // then what only an addition needs. Moving one changes which message is quoted.
  const Account& who = found.runner.account;
  PaperRequest request;
  request.szModel = found.files.model;
  PaperCommand command = ParseCommandLine(args, &request);
  if (command == PaperCommand::kUsage) {
    Outcome usage{0, "", "", "the command line is not one it takes: " +
                                UsageFault(args) +
                                "; any fault of its command line gives the "
                                "usage banner and status 0"};
    usage.usage = "its usage banner";
    return usage;
  }
  // The change record comes first.
  if (found.record.entry.there()) {
    PendingRecord judged = Judge(ops, found.files, who.uid);
    int error = ReadError(found.record, who);
    if (error != 0 && error != ENOENT) {
      judged.status = PendingRecord::kRefused;
      judged.reason = std::strerror(error);
    }
    // RefusedRecordMessage gets the path and the reason as they are, since PrintOutcome puts each
    // quoted line through T itself. The sentence for why is printed without that step, so its
    // parts need T here.
    if (judged.status == PendingRecord::kRefused)
      return Failed("the change record " + T(found.record.entry.path) +
                        " is not replayed (" + T(judged.reason) +
                        "); every run on the model ends so until it is "
                        "removed",
                    RefusedRecordMessage(found.files.pending_change,
                                         judged.reason));
    if (judged.status == PendingRecord::kLookupFailed)
      return Failed("the function file cannot be read to check the change "
                    "record against",
                    SystemText(errno));
    if (judged.status == PendingRecord::kFound) {
      // Undoing an addition needs no rc file; a deletion does.
      std::vector<const DriverFile*> files = DeletionFiles(found);
      // Only a missing rc file is forgiven; one that is there but cannot be read still stops the
      // undoing. std::erase compares addresses here, so it takes out just that file.
      if (judged.change.kind == PendingChange::kAdd &&
          ReadError(found.rc, who) == ENOENT)
        std::erase(files, &found.rc);
      auto [why, fault] = ReplaceFault(files, who);
      if (!why.empty())
        return Failed("it first finishes the change that the record " +
                          T(found.record.entry.path) + " tells of, and " + why,
                      SystemText(fault));
      if (judged.change.kind == PendingChange::kAdd) {
        std::string tool = PaperToolWhy(found, who);
        if (!tool.empty())
          return Failed("it first undoes the addition that the change record " +
                        T(found.record.entry.path) +
                        " tells of, which asks the paper tool to delete the "
                        "name, and " + tool);
      }
    }
  }
  const std::string name = "\"" + T(request.szLabel) + "\"";
  // Asked before the function file is looked at: the paper tool comes first even for a name that
  // is not recorded, so a tool that cannot be started gives 255 and not "Not found".
  std::string tool = PaperToolWhy(found, who);
  if (!tool.empty())
    return Failed(std::string(command == PaperCommand::kAdd
                                  ? "an addition first deletes any format of "
                                    "its name, and the deletion asks the "
                                    "paper tool first; "
                                  : "a deletion asks the paper tool first; ") +
                  tool);
  // The lookup in the function file: one that cannot be read holds none.
  std::string id;
  int func_error = ReadError(found.func, who);
  // A function file that the runner cannot read counts as holding no format, so lookup is 0 and a
  // deletion ends with "Not found" and status 0. Otherwise 1 means found, and a negative value
  // that the search itself failed.
  int lookup = func_error != 0
                   ? 0
                   : FindLabelFormatId(ops, found.files.func_file,
                                       request.szLabel, &id);
  if (lookup < 0)
    return Failed("the function file cannot be read", SystemText(errno));
  // Both commands come here, as an addition first deletes a format of its name. When the files can
  // be replaced, a deletion ends at PaperToolDecides, and an addition goes on to its own checks.
  if (lookup == 1) {
    auto [why, fault] = ReplaceFault(DeletionFiles(found), who);
    if (why.empty() && FolderWriteError(found.inf_way, who) != 0) {
      why = T(who.name) + " may not write the change record in the folder " +
            T(found.files.inf_folder);
      fault = EACCES;
    }
    if (!why.empty())
      return Failed(std::string(command == PaperCommand::kAdd
                                    ? "the format " + name +
                                          " is recorded, and the deletion "
                                          "that comes before the addition "
                                          "fails: "
                                    : "the format " + name +
                                          " is recorded, and its deletion "
                                          "fails: ") +
                        why,
                    SystemText(fault));
  }
  if (command == PaperCommand::kDelete) {
    if (lookup == 0) {
      Outcome outcome{0, "Not found '" + request.szLabel + "'\n", "",
                      func_error != 0
                          ? "no format can be found, as " +
                                WhyFileFails(found.func, who, func_error) +
                                "; the paper tool was asked to delete the "
                                "name all the same"
                          : "the function file " + T(found.func.entry.path) +
                                " holds no format named " + name +
                                " (names are compared byte for byte, case "
                                "and blanks included); the paper tool was "
                                "asked to delete the name all the same"};
      return outcome;
    }
    return PaperToolDecides();
  }
  if (!IsRecordableLabelSize(request.nWidth, request.nHeight))
    return Failed("a label of " + std::to_string(request.nWidth) + " by " +
                  std::to_string(request.nHeight) +
                  " mm cannot be recorded (a width of 1 to 255 mm)");
  // The rc file is not among these, unlike in a deletion. A missing function file gets this far,
  // as it made lookup 0 above: the addition then fails here with 255 and prints nothing.
  for (const DriverFile* file : {&found.func, &found.paper_inf, &found.imaging}) {
    int error = ReadError(*file, who);
    if (error != 0)
      return Failed("the addition needs " + file->label + ", and " +
                    WhyFileFails(*file, who, error) +
                    "; a failed addition prints nothing");
  }
  if (int error = FolderWriteError(found.inf_way, who); error != 0)
    return Failed(T(who.name) + " may not write in the folder " +
                  T(found.files.inf_folder) +
                  " (the change record and the new files go there); a "
                  "failed addition prints nothing");
  return PaperToolDecides();
}

Outcome SettingsError(int status, std::string err, std::string why) {
  return Outcome{status, "", std::move(err), std::move(why)};
}

Outcome PredictSettingsTool(const std::vector<std::string>& args,
                            const Findings& found, FileOps& ops) {
  const Account& who = found.runner.account;
  // The tests on the count come first: past them args has at least three words, so args[1] and
  // args[2] are there.
  if (args.size() == 1) {
    Outcome synopsis{0, "", "", "the program name alone prints the synopsis"};
    synopsis.usage = "its synopsis";
    return synopsis;
  }
  if (args.size() == 2)
    return SettingsError(ERR_INVALID_OPTION, "Error: invalid option !!\n",
                         "the printer name after -P is missing");
  if (args[1] != kPrinterSwitch)
    return SettingsError(ERR_INVALID_OPTION,
                         "Error: " + args[1] + " " + args[2] +
                             " :invalid option !!\n",
                         "the first argument must be -P, exactly");
  if (int error = ReadError(found.func, who); error != 0)
    return SettingsError(ERR_OPEN_FILE,
                         "Error: " + found.files.func_file +
                             " :cannot open file !!\n",
                         WhyFileFails(found.func, who, error));
  std::string rc_path = found.files.rc_file;
  // The last -rcfile wins. It is looked for only where an option stands, at 1, 3, 5 and so on, so
  // a value spelt the same is not taken for the option.
  for (std::size_t i = 1; i + 1 < args.size(); i += 2)
    if (args[i] == kRcFileOption) rc_path = args[i + 1];
  // Looked up anew, as -rcfile may name a file outside the inf folder that Find looked at. rc
  // keeps a pointer to rc_way, which therefore has to be declared first and stay until the last
  // use of rc.
  std::vector<Entry> rc_way = Way(ops, FolderOf(rc_path));
  DriverFile rc{"the rc file", Look(ops, rc_path), &rc_way};
  if (int error = ReadError(rc, who); error != 0)
    return SettingsError(ERR_OPEN_FILE,
                         "Error: " + rc_path + " :cannot open file !!\n",
                         WhyFileFails(rc, who, error));
  // The rc file, reached as the tool reaches it: through the folder that
  // the walk of its path found, which the tool then locks (the diagnosis
  // binds it without the lock).
  RcFilePlace rc_place(ops, rc_path, who.uid);
  if (rc_place.found()) {
    FolderLock::Folder folder = rc_place.folder();
    int fd = ops.OpenAt(folder.at, ".",
                        O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC, 0);
    if (fd >= 0) ops.BindFolder(folder.path, fd, /*follow_links=*/false);
  }
  bool listing = args.size() == 3;
  RcInfo rc_info;
  CustomMediaList formats;
  FileAccess access;
  std::ostringstream said;
  std::span<const std::string> pairs(args.begin() + kFirstPairPosition,
                                     args.end());
  // The shared settings functions run here on local data and write their messages to said, so the
  // status and the quoted text are theirs and are not spelt out a second time.
  if (int result = ReadPrinterSettings(ops, found.files, rc_place, listing,
                                       pairs, &rc_info, &formats, &access, said);
      result != 0)
    return SettingsError(result, said.str(),
                         result == ERR_INVALID_PRINTER
                             ? "the rc file " + T(rc_path) +
                                   " has a key line before its section "
                                   "line, or a second or invalid section line"
                             : "the rc file " + T(rc_path) +
                                   " is not one the tool trusts (a link, or "
                                   "in a folder that others may write), or "
                                   "cannot be read whole");
  if (listing) {
    Outcome usage{0, "", "",
                  "with only -P and a printer name it lists the options, "
                  "their values and the label formats"};
    usage.usage = "its usage listing";
    return usage;
  }
  // Whole pairs make an odd count: ztsettings_kv350e -P KV350E -copy 3 has 5 words, and without
  // the 3 it has 4.
  if (args.size() == 4 || args.size() % 2 == 0)
    return SettingsError(ERR_INVALID_OPTION, "Error: invalid option !!\n",
                         "an option at the end lacks its value");
  // Works on rc_info in memory, so a bad value is found without a save: -copy 5000 gives status 12
  // and the message for it.
  if (int result = ApplyCommandParameters(args, &rc_info, formats, said);
      result != 0)
    return SettingsError(result, said.str(),
                         result == ERR_OUT_OF_RANGE
                             ? "the value is outside the range that the "
                               "function file allows"
                         : result == ERR_PROHIBITED_ITEM
                             ? "the function file does not allow that value "
                               "for this model"
                             : "the option is not one of the tool's, or its "
                               "value is no value of its list");
  // The save: the old file gets a second name beside it, "<rc file>.old".
  std::string backup = rc_path + std::string(kBackupSuffix);
  // The save makes files beside the rc file, so the folder's rights count even when the file
  // itself may be written: daemon, with an rc file of mode 0666 in a folder it cannot write in,
  // ends here with status 1.
  if (FolderWriteError(rc_way, who) != 0)
    return SettingsError(
        ERR_OPEN_FILE, "Error: " + backup + " :cannot open file !!\n",
        "before it writes the new rc file, the settings tool keeps the old "
        "one under a second name, " +
            T(backup) + ", and " + T(who.name) +
            " may not write in the folder " + T(rc_way.back().path) + " (" +
            OwnerAndMode(rc_way.back().status) +
            "); run it as a user who may, such as root");
  // A second name is a hard link, and Linux, when it protects hard links, lets a user link a file
  // of another owner only with the right to read and write it. Root and the owner pass without a
  // look at the modes.
  if (who.uid != 0 && who.uid != rc.entry.status.st_uid &&
      !May(rc.entry.status, who, kMayRead | kMayWrite))
    return SettingsError(
        ERR_OPEN_FILE, "Error: " + backup + " :cannot open file !!\n",
        "before it writes the new rc file, the settings tool keeps the old "
        "one under a second name, " +
            T(backup) + ", and the kernel lets only the rc file's owner (" +
            T(UserName(rc.entry.status.st_uid)) +
            ") or one who may read and write it give it one");
  return Outcome{0, "", "", "nothing that the diagnosis finds stops it"};
}

void PrintOutcome(const std::vector<std::string>& command,
                  const Outcome& outcome, const std::string& lock_holders,
                  std::chrono::seconds bound, std::ostream& out) {
  out << "The command " << ShownCommand(command) << ":\n";
  // An empty text means a free lock. The ending printed below is the one after the wait is over,
  // not that of a run which gave up waiting.
  if (!lock_holders.empty())
    out << "  It would first wait for the model's lock, held by "
        << lock_holders << ": " << WaitText(bound) << ".\n";
  out << "  It would end with status " << outcome.status;
  auto lines = [&](const std::string& text) {
    // Each line goes through T by itself, as the breaks between lines have to stay. A final
    // newline opens no further line, since start then equals the size; an empty line in the middle
    // is kept and printed as four blanks.
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      out << "    " << T(text.substr(start, end - start)) << "\n";
      start = end + 1;
    }
  };
  // A usage text is named and not quoted, so it is tested first. The predictions fill at most one
  // of out and err, which is why one of the two is enough below.
  if (!outcome.usage.empty()) {
    out << " and print " << outcome.usage << " on standard output.\n";
  } else if (outcome.out.empty() && outcome.err.empty()) {
    out << " and print nothing"
        << (outcome.paper_tool_decides
                ? ", unless the paper tool fails: then it ends with 255 and "
                  "prints nothing.\n"
                : ".\n");
  } else if (!outcome.out.empty()) {
    out << " and print on standard output:\n";
    lines(outcome.out);
  } else {
    out << " and print on standard error:\n";
    lines(outcome.err);
  }
  out << "  Why: " << outcome.why << ".\n";
}

void PrintUsage(std::ostream& err) {
  err << "usage: ztdiagnose [-u USER] MODEL PRINTER\n"
         "       ztdiagnose [-u USER] [MODEL PRINTER] -- COMMAND [ARGUMENT...]\n";
}

// A field of every model, "a, b and c".
std::string ModelList(const char* Model::*field) {
  std::string list;
  std::span<const Model> models = AllModels();
  // field is a pointer to a member, so one loop lists short names as well as tokens. Two models
  // are joined by "and" alone, and a single one stands by itself.
  for (std::size_t i = 0; i < models.size(); ++i) {
    if (i > 0) list += i + 1 == models.size() ? " and " : ", ";
    list += models[i].*field;
  }
  return list;
}

enum class Tool { kNone, kSettings, kLabel };

Tool ToolOf(const std::string& program) {
  // Without a '/' rfind gives npos, and npos + 1 wraps to 0, so the whole name is kept. The tool's
  // name only has to occur in it, since the model follows, as in ztsettings_kv350e.
  std::string base = program.substr(program.rfind('/') + 1);
  if (base.find(kPaperToolLprName) != std::string::npos) return Tool::kLabel;
  if (base.find(kSettingsToolName) != std::string::npos) return Tool::kSettings;
  return Tool::kNone;
}

// The printer that a command names.
std::string PrinterOf(const std::vector<std::string>& command, Tool tool) {
  std::string printer;
  if (tool == Tool::kSettings) {
    // The settings tool takes -P only as its first argument, so no other place is searched. An
    // empty result leaves the printer from ztdiagnose's own arguments.
    if (command.size() >= 3 && command[1] == kPrinterSwitch) printer = command[2];
    return printer;
  }
  // For the label tool -P may stand in any pair, and the last one wins.
  for (std::size_t i = 1; i + 1 < command.size(); i += 2)
    if (FindPaperOption(command[i]) == kPrinterOption) printer = command[i + 1];
  return printer;
}

}  // namespace

int RunDiagnosis(const std::vector<std::string>& args,
                 const DiagnosisPlaces& places, FileOps& ops,
                 std::ostream& out, std::ostream& err) {
  std::vector<std::string> given;
  std::vector<std::string> command;
  std::optional<std::string> user;
  bool in_command = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    // The first "--" ends ztdiagnose's own words; a later one belongs to the command.
    if (in_command) {
      command.push_back(args[i]);
    } else if (args[i] == kSeparator) {
      in_command = true;
    } else if (args[i] == kUserOption && i + 1 < args.size() && given.empty()) {
      // -u is taken only before the model and only with a word after it. Otherwise it counts as a
      // given word: a lone -u makes one, which the count below refuses.
      user = args[++i];
    } else {
      given.push_back(args[i]);
    }
  }
  // The given words come as a pair and may be left out only when a command follows, whose name and
  // -P then tell the model and the printer.
  if ((in_command && command.empty()) || (!given.empty() && given.size() != 2) ||
      (!in_command && given.size() != 2)) {
    PrintUsage(err);
    return kUsageStatus;
  }
  // The effective ids, since the kernel checks access by these; -u replaces the account as a
  // whole, groups included.
  Account runner = AccountOf(::geteuid(), ::getegid());
  if (user) {
    std::optional<Account> account = FindAccount(*user);
    if (!account) {
      err << "ztdiagnose: no user " << T(*user) << "\n";
      return kUsageStatus;
    }
    runner = *account;
  }
  const Model* model = nullptr;
  std::string printer;
  if (!given.empty()) {
    model = FindModelByShortName(given[0]);
    if (model == nullptr) {
      err << "ztdiagnose: no model " << T(given[0])
          << " (the models are " << ModelList(&Model::short_name) << ")\n";
      return kUsageStatus;
    }
    printer = given[1];
  }
  Tool tool = command.empty() ? Tool::kNone : ToolOf(command[0]);
  std::vector<std::string> notes;
  if (!command.empty()) {
    if (tool == Tool::kNone) {
      err << "ztdiagnose: " << T(command[0])
          << " is neither a ztsettings_<model> nor a ztpapertoollpr_<model> "
             "name\n";
      return kUsageStatus;
    }
    // The order of tokens has to be that of the tool asked about, so that its name leads to the
    // same model here as in the tool.
    const Model* named = FindModel(
        command[0], tool == Tool::kLabel ? TokenOrder::kPaperTool
                                         : TokenOrder::kSettingsTool);
    // This is no refusal: the prediction for such a name is status 0 and a message, so the
    // diagnosis itself ends with 0. No driver files are looked at, as there is no model to look
    // for.
    if (named == nullptr) {
      PrintOutcome(command,
                   Outcome{0, InvalidProgramNameMessage(command[0]), "",
                           "its name holds no model's token (" +
                               ModelList(&Model::token) +
                               "), and a tool called so only says that the "
                               "name is invalid"},
                   "", places.lock_wait, out);
      return 0;
    }
    // The name of the command goes before the MODEL argument, as it decides which files the tool
    // works on. The note says so, since the report is then on another model than the one asked
    // for.
    if (model != nullptr && model != named)
      notes.push_back("The command's name holds the token " +
                      std::string(named->token) + ", so it works on the files "
                      "of " + named->short_name + ", not of " +
                      model->short_name + ": what follows is " +
                      named->short_name + "'s.");
    model = named;
    std::string named_printer = PrinterOf(command, tool);
    // The command's -P goes before the PRINTER argument, which stays when the command names none.
    if (!named_printer.empty()) printer = named_printer;
  }
  if (model == nullptr) {
    PrintUsage(err);
    return kUsageStatus;
  }

  Findings found = Find(*model, places, runner, ops);
  out << "Model " << model->short_name << ", printer " << T(printer)
      << ", install root " << T(places.root) << ".\n";
  for (const std::string& note : notes) out << note << "\n";
  out << "The print filter runs as " << T(found.filter.account.name) << ", "
      << found.filter_source
      << (found.filter_known ? "" : "; there is no such user") << ".\n";
  if (runner.uid != 0)
    out << "The command runs as " << T(runner.name) << ".\n";
  out << "The driver files:\n";
  DescribeFolder(found.inf_way, found, out);
  for (const DriverFile* file : {&found.func, &found.rc, &found.paper_inf,
                                 &found.imaging})
    DescribeFile(*file, found, true, out);
  DescribeRcPrinter(found, printer, ops, out);
  DescribePaperTool(found, out);
  DescribeLock(found, places.lock_wait, out);
  DescribeRecord(found, ops, out);
  DescribePrintcap(printer, places.printcap, ops, out);
  if (!command.empty()) {
    Outcome outcome = tool == Tool::kLabel
                          ? PredictLabelTool(command, found, ops)
                          : PredictSettingsTool(command, found, ops);
    PrintOutcome(command, outcome, LockHolders(found), places.lock_wait, out);
  }
  // The status tells how the diagnosis went and not how the command would end: a predicted 255
  // still gives 0 here.
  return 0;
}

}  // namespace zt
