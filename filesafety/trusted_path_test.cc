// SPDX-License-Identifier: Apache-2.0
#include "filesafety/trusted_path.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "testing/faulty_file_ops.h"
#include "testing/second_user.h"
#include "testing/temp_root.h"

namespace zt {
namespace {

using testing::SecondUser;
using testing::TempRoot;

// Folders of every kind, each with links to the file "safe/rc":
//   safe/    0755, the running user's  rc, to_rc, to_dir -> ., chain ->
//            ../sticky/to_rc, loop -> loop
//   sticky/  1777                      to_rc, to_dir -> ../safe
//   group/   0775                      to_rc
//   other/   0755, the second user's   rc, to_rc, to_dir -> ../safe
class TrustedPathTest : public ::testing::Test {
 protected:
  TrustedPathTest() {
    root_.Write("safe/rc", "[p]\n");
    root_.Write("other/rc", "[q]\n");
    Folder("safe", 0755);
    Folder("sticky", 01777);
    Folder("group", 0775);
    Folder("other", 0755);
    Link("../safe/rc", "sticky/to_rc");
    Link("../safe/rc", "group/to_rc");
    Link("../safe/rc", "other/to_rc");
    Link("rc", "safe/to_rc");
    Link(".", "safe/to_dir");
    Link("../safe", "sticky/to_dir");
    Link("../safe", "other/to_dir");
    Link("../sticky/to_rc", "safe/chain");
    Link("loop", "safe/loop");
    Link(root_ / "safe/rc", "safe/absolute");
    if (other_.created()) {
      EXPECT_EQ(::chown((root_ / "other").c_str(), other_.uid(), other_.gid()),
                0);
    }
  }

  void Folder(const std::string& name, mode_t mode) {
    ::mkdir((root_ / name).c_str(), mode);
    ASSERT_EQ(::chmod((root_ / name).c_str(), mode), 0) << name;
  }
  void Link(const std::string& target, const std::string& name) {
    ASSERT_EQ(::symlink(target.c_str(), (root_ / name).c_str()), 0) << name;
  }

  // The device and inode of a folder below the root.
  static std::string Identity(const struct stat& status) {
    return std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
  }
  std::string FolderIdentity(const std::string& name) const {
    struct stat status;
    EXPECT_EQ(::stat((root_ / name).c_str(), &status), 0) << name;
    return Identity(status);
  }

  TempRoot root_;
  SecondUser other_;
};

TEST_F(TrustedPathTest, RefusesALinkThatSomeoneElseCouldHavePut) {
  struct Case {
    std::string path;
    bool needs_other;  // the row needs the second user's folder
    int error;         // 0: the path is trusted
    std::string folder;
  };
  const Case cases[] = {
      {"safe/rc", false, 0, "safe"},
      {"safe/to_rc", false, 0, "safe"},
      {"safe/to_dir/rc", false, 0, "safe"},
      {"safe/to_dir/to_dir/./rc", false, 0, "safe"},
      {"safe/absolute", false, 0, "safe"},
      {"safe/../safe/rc", false, 0, "safe"},
      {"safe//rc", false, 0, "safe"},
      {"safe/missing", false, 0, "safe"},
      {"sticky/missing", false, 0, "sticky"},
      {"other/rc", true, 0, "other"},  // no link on the way
      {"sticky/to_rc", false, ELOOP, ""},
      {"sticky/to_dir/rc", false, ELOOP, ""},
      {"group/to_rc", false, ELOOP, ""},
      {"safe/chain", false, ELOOP, ""},  // the link it leads to is not
      {"safe/loop", false, ELOOP, ""},   // more links than followed
      {"other/to_rc", true, ELOOP, ""},
      {"other/to_dir/rc", true, ELOOP, ""},
      {"missing/rc", false, ENOENT, ""},
      {"safe/rc/rc", false, ENOTDIR, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    if (c.needs_other && !other_.created()) continue;
    struct stat folder;
    int result =
        CheckTrustedPath(RealFileOps(), root_ / c.path, ::geteuid(), &folder);
    EXPECT_EQ(result, c.error == 0 ? 0 : -1);
    if (c.error == 0) {
      EXPECT_EQ(Identity(folder), FolderIdentity(c.folder));
    } else {
      EXPECT_EQ(errno, c.error) << std::strerror(errno);
    }
  }
  if (!other_.created()) GTEST_SKIP() << other_.why_not();
}

TEST_F(TrustedPathTest, AFolderOfTheRunningUserIsTrustedLikeRoots) {
  if (!other_.created()) GTEST_SKIP() << other_.why_not();
  // As the second user would run: its own folder is safe, root's too.
  EXPECT_EQ(
      CheckTrustedPath(RealFileOps(), root_ / "other/to_rc", other_.uid()), 0);
  EXPECT_EQ(CheckTrustedPath(RealFileOps(), root_ / "safe/to_rc", other_.uid()),
            0);
  EXPECT_EQ(
      CheckTrustedPath(RealFileOps(), root_ / "sticky/to_rc", other_.uid()),
      -1);
}

// The descriptors that the process holds.
int OpenDescriptors() {
  int count = 0;
  DIR* fds = ::opendir("/proc/self/fd");
  while (fds != nullptr && ::readdir(fds) != nullptr) ++count;
  if (fds != nullptr) ::closedir(fds);
  return count;
}

TEST_F(TrustedPathTest, AFailedCallRefusesThePathAndLeavesNoDescriptor) {
  const int before = OpenDescriptors();
  testing::FailEachCall(EIO, false, [&](testing::FaultyFileOps& ops, int) {
    int result = CheckTrustedPath(ops, root_ / "safe/to_dir/to_rc", 0);
    // A descriptor that only looked at a folder loses nothing on close.
    bool harmless = ops.failed().empty() || ops.failed() == "Close";
    EXPECT_EQ(result, harmless ? 0 : -1) << ops.failed();
    EXPECT_EQ(OpenDescriptors(), before);
  });
}

}  // namespace
}  // namespace zt
