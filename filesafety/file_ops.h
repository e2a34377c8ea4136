// SPDX-License-Identifier: Apache-2.0
// File access for the driver files, behind an interface that tests replace.
//
// Every system call that the tools make on driver files goes through a
// `FileOps`. `RealFileOps()` passes them to the C library; tests derive from
// `FileOps` (see testing/faulty_file_ops.h) to fail any one call.
//
// The helpers below follow one convention: 0 on success, -1 on failure with
// errno telling why. errno is kept across the cleanup that a failure does
// (closing descriptors, removing a partly written file).
//
// Replacing a file, the calling sequence:
//
//   int fd = CreateTempFile(ops, TempPathFor(target_path));
//   if (fd < 0) ...                   // errno tells why; nothing to undo
//   if (CommitFile(ops, fd, temp_path, target_path, content) < 0) ...
//                                     // the temporary file is gone again and
//                                     // the target is as it was
//   ... more files ...
//   if (ops.SyncFolders() < 0) ...    // before the run reports success
//
// `CommitFile` writes the content, flushes it to disk, gives the file mode
// 0666 and renames it over the target in one step, so that a reader of the
// target finds either the whole old file or the whole new one. The rename
// itself reaches the disk when its folder is flushed: SyncFolders flushes
// once each folder changed since its last call, so that one flush after the
// last rename covers every file of a change, and a power cut before it
// leaves the change undone on disk (or a beginning of it, in order).
#ifndef KELPRA_FILESAFETY_FILE_OPS_H_
#define KELPRA_FILESAFETY_FILE_OPS_H_

#include <sys/stat.h>
#include <sys/types.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>

namespace zt {

class FileOps {
 public:
  virtual ~FileOps() = default;

  // Calls by path. A path in a bound folder (see BindFolder) is reached
  // through that folder's descriptor, by its last component; any other path
  // as it stands. Renames, links and removals that succeed mark their
  // folder for SyncFolders.
  int Open(const char* path, int flags, mode_t mode);
  int Rename(const char* from, const char* to);
  int Link(const char* from, const char* to);
  int Unlink(const char* path);

  /// From now on, paths whose folder part is `folder` (as FolderOf gives it)
  /// are reached through the open folder `fd`, wherever that folder has
  /// been moved and whatever now stands at its path. Without
  /// `follow_links`, Open takes no symbolic link there (O_NOFOLLOW): the
  /// folder was found by a walk that followed the links it accepted itself.
  void BindFolder(const std::string& folder, int fd, bool follow_links = true);
  /// Ends the binding of `fd`, before it is closed; a mark for SyncFolders
  /// goes with it.
  void UnbindFolder(int fd);
  /// The descriptor that `folder` is bound to, or -1.
  int BoundFolder(const std::string& folder) const;
  /// Whether a link at `path` may be followed: false in a folder bound
  /// without following links.
  bool LinksFollowed(const char* path) const {
    return Resolve(path).follow_links;
  }
  /// Flushes to disk every folder in which a rename, link or removal has
  /// been made since the last call, once each, so that those changes
  /// survive a power cut. Returns 0, or -1 with errno set (every folder is
  /// tried all the same).
  int SyncFolders();

  /// Registers the file at `path` for removal should a stop signal end the
  /// run (stop_cleanup.h) until it is renamed away or removed through these
  /// calls. CreateTempFile registers every temporary file it creates.
  void RemoveOnStop(const char* path);
  /// Ends that registration of `path` without removing the file.
  void KeepOnStop(const char* path);

  // The system calls. `dir` is a folder's descriptor or AT_FDCWD.
  virtual int OpenAt(int dir, const char* name, int flags, mode_t mode);
  /// mkstemp(3): replaces the trailing "XXXXXX" of `path_template`.
  virtual int MakeTemp(std::string* path_template);
  virtual ssize_t Read(int fd, void* buffer, size_t size);
  /// lseek(2) to `offset` from the start of the file.
  virtual off_t Seek(int fd, off_t offset);
  virtual int Fstat(int fd, struct stat* status);
  /// flock(2).
  virtual int Flock(int fd, int operation);
  virtual ssize_t Write(int fd, const void* buffer, size_t size);
  virtual int Fsync(int fd);
  virtual int Fchmod(int fd, mode_t mode);
  /// fchown(2); -1 for `owner` or `group` leaves it as it is.
  virtual int Fchown(int fd, uid_t owner, gid_t group);
  /// readlinkat(2) of the symbolic link that `fd` (opened with O_PATH and
  /// O_NOFOLLOW) stands for: at most `size` bytes of its target, without an
  /// end mark. Returns the bytes given, or -1 with errno set.
  virtual ssize_t ReadLink(int fd, char* buffer, size_t size);
  virtual int Close(int fd);
  virtual int RenameAt(int from_dir, const char* from, int to_dir,
                       const char* to);
  virtual int LinkAt(int from_dir, const char* from, int to_dir,
                     const char* to);
  virtual int UnlinkAt(int dir, const char* name);
  /// Where the registrations of RemoveOnStop go: KeepForRemoval and
  /// DropFromRemoval of stop_cleanup.h; a FileOps whose files are not on
  /// the real file system registers nothing.
  virtual void RegisterRemovalOnStop(int dir, const char* name);
  virtual void UnregisterRemovalOnStop(int dir, const char* name);

 private:
  /// Where `path` is reached: a bound folder's descriptor and the last
  /// component, or AT_FDCWD and the path itself.
  struct Place {
    int dir;
    std::string name;
    std::string folder;
    bool follow_links = true;
  };
  Place Resolve(const char* path) const;
  void MarkChanged(const Place& place);
  /// Rename or Link: `call` between the places of `from` and `to`; marks
  /// the target's folder changed, and the source's when the name leaves it.
  using TwoNameCall = int (FileOps::*)(int, const char*, int, const char*);
  int BetweenPlaces(TwoNameCall call, const char* from, const char* to,
                    bool name_leaves_source);

  struct Binding {
    int fd;
    bool follow_links;
  };
  std::map<std::string, Binding> bound_;   // folder path -> descriptor
  std::set<int> changed_bound_;            // bound folders changed
  std::set<std::string> changed_unbound_;  // other folders changed
};

/// The folder part of `path` ("." when it has none).
std::string FolderOf(const std::string& path);

/// The FileOps that passes every call to the C library.
FileOps& RealFileOps();

/// One read of up to `size` bytes, retried while a signal interrupts it.
/// Returns the bytes read, 0 at the end, or -1 with errno set.
ssize_t ReadSome(FileOps& ops, int fd, void* buffer, size_t size);

/// Writes all of `data`, retrying after EINTR and partial writes. A write
/// that makes no progress fails with EIO (or its own errno).
int WriteAll(FileOps& ops, int fd, std::string_view data);

/// The largest driver file the tools read: real ones hold a few kilobytes.
inline constexpr off_t kMaxDriverFileSize = off_t{256} << 20;

/// Opens the driver file at `path` for reading, without blocking on a FIFO or
/// a device, without following a symbolic link but through the trusted walk
/// (WalkTrustedPath: a link only where nobody but root and the running user
/// could have put it, else ELOOP), and checks that it is a regular file of at most
/// kMaxDriverFileSize bytes. Returns the descriptor, or -1 with errno set:
/// EISDIR for a folder, EINVAL for any other file that is not a regular
/// file, EFBIG for one that is too large. `size` (when given) gets its size,
/// `status` (when given) the whole of what fstat(2) tells of it.
int OpenDriverFile(FileOps& ops, const std::string& path,
                   off_t* size = nullptr, struct stat* status = nullptr);

/// Result of ReadFile.
enum class ReadStatus {
  kComplete,    // the whole file is in the content
  kOpenFailed,  // nothing was read; errno tells why
  kReadFailed,  // a read failed; the content holds what came before it
};

/// Appends what is left of the open file `fd` to `content`. Returns 0, or
/// -1 when a read fails or the content would pass kMaxDriverFileSize
/// (EFBIG); errno tells why, and `content` holds what came before.
int ReadToEnd(FileOps& ops, int fd, std::string* content);

/// Reads the whole driver file at `path` into `content`; it is opened with
/// OpenDriverFile, which fills `status` (when given). A file that grows past
/// kMaxDriverFileSize while it is read fails with EFBIG.
ReadStatus ReadFile(FileOps& ops, const std::string& path,
                    std::string* content, struct stat* status = nullptr);

/// Reads the open file `fd` to its end in blocks of whole lines (newlines
/// included; a last line without one ends the last block) and passes each
/// block to `visit`, which returns false to stop. Returns 0, or -1 when a
/// read fails or the file grows past kMaxDriverFileSize (EFBIG) while it is
/// read; errno tells why.
int ReadLineBlocks(FileOps& ops, int fd,
                   const std::function<bool(std::string_view lines)>& visit,
                   std::size_t block_size = 65536);

/// Reads a text line by line. A line comes back whole, without its newline
/// and up to its first NUL byte, if any; the last line may lack a newline.
class LineReader {
 public:
  /// The text must outlive the reader.
  explicit LineReader(std::string_view text) : rest_(text) {}
  explicit LineReader(std::string&& text) = delete;
  /// False at the end of the text.
  bool ReadLine(std::string* line);
  /// The next line as it stands in the text, without its newline but with
  /// any NUL bytes; false at the end of the text.
  bool ReadRawLine(std::string_view* line);

 private:
  std::string_view rest_;
};

/// What a temporary file's name adds to the name of the file it replaces.
inline constexpr std::string_view kTempSuffix = ".$$$";

/// The temporary file's path: `path` followed by ".$$$".
std::string TempPathFor(const std::string& path);

/// Mode that every driver file the tools write is given.
inline constexpr mode_t kDriverFileMode = 0666;

/// Creates the temporary file `temp_path` for writing: a stale one left by a
/// killed run (or a link planted in its place, never the link's target) is
/// removed first, then the file is created exclusively, without following a
/// link, readable and writable by its owner alone until CommitFile gives it
/// its own mode: what a file of a closer mode holds is nobody else's on its
/// way. Returns the descriptor, or -1 with errno set.
int CreateTempFile(FileOps& ops, const std::string& temp_path);

/// Who owns a file that CommitFile writes, and who may use it. A mode alone
/// leaves the owner and group that the run creates the file with.
struct FileAccess {
  FileAccess(mode_t file_mode = kDriverFileMode)
      : mode(file_mode) {}
  FileAccess(mode_t file_mode, uid_t file_owner, gid_t file_group)
      : mode(file_mode), owner(file_owner), group(file_group) {}
  mode_t mode;
  uid_t owner = static_cast<uid_t>(-1);  // -1: as created
  gid_t group = static_cast<gid_t>(-1);
};

/// Completes the replacement of `target` by the open temporary file `fd` at
/// `temp_path`: writes `content`, gives it the owner, group and mode of
/// `access` (0666 by default), flushes it to disk (the mode with it), closes
/// the file and renames it over `target`. On failure the temporary file is
/// closed and removed, `target` is untouched, and -1 is returned with errno
/// from the failed step (EFBIG for content larger than kMaxDriverFileSize;
/// then nothing is written).
int CommitFile(FileOps& ops, int fd, const std::string& temp_path,
               const std::string& target, std::string_view content,
               const FileAccess& access = {});

}  // namespace zt

#endif  // KELPRA_FILESAFETY_FILE_OPS_H_
