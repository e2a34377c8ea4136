// SPDX-License-Identifier: Apache-2.0
// An in-memory file system behind FileOps, for the fuzz targets: faster
// than the real one, leaves nothing on disk, and can fail any one call
// (testing/call_faults.h) and cut reads and writes short.
//
//   MemFileOps fs;
//   fs.AddDir("root/kv350e/inf");
//   fs.AddFile("root/kv350e/inf/ztkv350erc", "[KV350E]\n");
//   fs.FailCall(7, EIO);     // the seventh call of any kind fails
//   fs.SetChunks("\x02\x00"); // reads and writes move at most 3, 1, 3, ...
//   ... run the code under test with `fs` ...
//   fs.Files();              // every file's mode and content, by path
//
// Files are inodes shared by their names, so a descriptor keeps reading the
// file it opened after a rename or unlink, and a hard link is a second name
// of the same content, as on a real file system.
//
// It also keeps what is on disk apart from what the running process sees:
// a file's data reach the disk when the file is flushed (Fsync), a folder's
// names when the folder is flushed. Power is cut like this:
//
//   fs.CutPowerAfterCall(7); // every call after the seventh fails (EIO)
//                            // and does nothing: the run has stopped
//   ... run the code under test ...
//   fs.PowerCut();           // only what was on disk stays; a new run
//                            // may start (no descriptor open, no fault)
//
// or the process is killed there: fs.EndProcess() keeps what it did.
//
// What AddFile and AddDir lay out is on disk from the start.
#ifndef KELPRA_TESTING_MEM_FILE_OPS_H_
#define KELPRA_TESTING_MEM_FILE_OPS_H_

#include <sys/stat.h>

#include <compare>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "filesafety/file_ops.h"
#include "testing/call_faults.h"

namespace zt::fuzz {

/// A file as a test sees it: its mode (type and permissions) and content.
struct FileState {
  mode_t mode;
  std::string data;
  bool operator==(const FileState&) const = default;
  auto operator<=>(const FileState&) const = default;
};

/// Every file but folders, by path.
using FileMap = std::map<std::string, FileState>;

class MemFileOps : public FileOps, public testing::CallFaults {
 public:
  /// A file of `mode` (S_IFREG by default; S_IFCHR or S_IFIFO for a
  /// device or a FIFO, which read as `data`).
  void AddFile(const std::string& path, std::string data,
               mode_t mode = S_IFREG | 0666);
  void AddDir(const std::string& path);

  /// Each Read and Write moves at most (next byte of `chunks` + 1) bytes,
  /// the bytes taken in turn; empty moves as much as asked.
  void SetChunks(std::string chunks) { chunks_ = std::move(chunks); }
  /// Every call after call number `n` (from 1) fails with EIO and has no
  /// effect, as if the process had stopped there; 0 stops none.
  void CutPowerAfterCall(int n) { StopAfterCall(n); }
  /// The machine starts again: every file holds what it held when it was
  /// last flushed, every folder the names it held when it was last flushed
  /// (a name added since is gone, a name removed since is back). No
  /// descriptor is open; calls count from 0, and nothing fails or stops.
  void PowerCut();
  /// The process ends (is killed) without a power cut: every file and
  /// folder stays as it saw them, on disk as it was. No descriptor is open;
  /// calls count from 0, and nothing fails or stops.
  void EndProcess();
  /// A file system of its own that holds what this one holds, in view and
  /// on disk: a run on it leaves this one as it is.
  MemFileOps Copy() const;
  /// Whether a descriptor of a file (not a folder) is still open.
  bool FileLeftOpen() const;
  /// The number of writes into files that are not regular files.
  int special_writes() const { return special_writes_; }
  FileMap Files() const;
  /// Every state that a rename put at a path, in order, for each path.
  const std::map<std::string, std::vector<FileState>>& Renamed() const {
    return renamed_;
  }

  int OpenAt(int dir, const char* name, int flags, mode_t mode) override;
  int MakeTemp(std::string* path_template) override;
  ssize_t Read(int fd, void* buffer, size_t size) override;
  off_t Seek(int fd, off_t offset) override;
  int Fstat(int fd, struct stat* status) override;
  int Flock(int fd, int operation) override;
  ssize_t Write(int fd, const void* buffer, size_t size) override;
  int Fsync(int fd) override;
  int Fchmod(int fd, mode_t mode) override;
  /// Files have no owner here: succeeds on an open descriptor.
  int Fchown(int fd, uid_t owner, gid_t group) override;
  /// There are no symbolic links here: EINVAL.
  ssize_t ReadLink(int fd, char* buffer, size_t size) override;
  int Close(int fd) override;
  int RenameAt(int from_dir, const char* from, int to_dir,
               const char* to) override;
  int LinkAt(int from_dir, const char* from, int to_dir,
             const char* to) override;
  int UnlinkAt(int dir, const char* name) override;
  // Its files are not on the real file system: no signal removes them.
  void RegisterRemovalOnStop(int, const char*) override {}
  void UnregisterRemovalOnStop(int, const char*) override {}

 private:
  struct Inode {
    mode_t mode;
    std::string data;
    // What is on disk.
    mode_t disk_mode = mode;
    std::string disk_data = data;
  };
  // A folder's names on disk: path to inode.
  using Names = std::map<std::string, std::shared_ptr<Inode>>;
  struct Descriptor {
    std::shared_ptr<Inode> inode;
    std::size_t offset = 0;
    bool writable = false;
    std::string path;  // the path it was opened by
  };

  /// `size` cut to the next chunk.
  std::size_t Chunk(std::size_t size);
  /// The descriptor `fd`, or nullptr with errno EBADF.
  Descriptor* Find(int fd);
  /// The path of `name` in the folder `dir` (or AT_FDCWD); false with
  /// errno set when `dir` is no open folder.
  bool PathAt(int dir, const char* name, std::string* path);
  /// The inode at `path`, or nullptr.
  std::shared_ptr<Inode> Lookup(const std::string& path) const;
  int NewDescriptor(std::shared_ptr<Inode> inode, bool writable,
                    std::string path);

  /// Puts `inode` at `path` as on disk from the start.
  void AddOnDisk(const std::string& path, std::shared_ptr<Inode> inode);
  /// Writes the names of the folder `folder` to disk.
  void FlushFolder(const std::string& folder);

  Names names_;
  std::map<std::string, Names> disk_names_;  // by folder
  std::shared_ptr<Inode> root_folder_ =
      std::make_shared<Inode>(Inode{S_IFDIR | 0755, ""});
  std::map<int, Descriptor> descriptors_;
  int next_fd_ = 100;
  int next_temp_ = 0;
  std::string chunks_;
  std::size_t next_chunk_ = 0;
  int special_writes_ = 0;
  std::map<std::string, std::vector<FileState>> renamed_;
};

}  // namespace zt::fuzz

#endif  // KELPRA_TESTING_MEM_FILE_OPS_H_
