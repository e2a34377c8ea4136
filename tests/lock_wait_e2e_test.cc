// SPDX-License-Identifier: Apache-2.0
// The bound of the lock wait, with the programs built to wait a short
// while: a user who holds the model's lock makes root's runs fail once the
// bound has passed, each with one line that names the locked folder and a
// status of its own, and change nothing; they never hang. The same lock
// still keeps a user's runs and root's apart.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/driver_files.h"
#include "testing/run_program.h"
#include "testing/second_user.h"
#include "testing/settings_texts.h"
#include "testing/temp_root.h"

namespace zt {
namespace {

using testing::ProgramCall;
using testing::RunProgramsAtOnce;
using testing::RunResult;
using testing::SecondUser;
using testing::TempRoot;

constexpr char kInf[] = "kv350e/inf";
constexpr char kSettingsWaiting[] =
    "ztsettings: waiting for another run on kv350e (lock on ./kv350e/inf)\n";
constexpr char kLabelWaiting[] =
    "ztpapertoollpr: waiting for another run on kv350e (lock on "
    "./kv350e/inf)\n";
constexpr char kStateWaiting[] =
    "ztstate: waiting for another run on kv350e (lock on ./kv350e/inf)\n";
constexpr char kGaveUp[] =
    "Error: ./kv350e/inf :locked by another run for too long, nothing "
    "changed !!\n";
const std::string kSettingsGaveUp = kSettingsWaiting + std::string(kGaveUp);
const std::string kStateGaveUp = kStateWaiting + std::string(kGaveUp);
const std::string kLabelGaveUp = kLabelWaiting +
    std::string(
        "ztpapertoollpr: gave up waiting for another run on kv350e after ") +
    std::to_string(ZT_SHORT_LOCK_WAIT_SECONDS) + " s (lock on ./kv350e/inf)\n";

// The second user holding the lock of `folder` in a child process, as
// `flock <folder> sleep infinity` would, until it is destroyed.
class LockHeldByUser {
 public:
  LockHeldByUser(const SecondUser& user, const std::string& folder,
                 int operation) {
    int ready[2];
    if (::pipe(ready) != 0 || ::pipe(release_) != 0) return;
    child_ = ::fork();
    if (child_ == 0) {
      ::close(ready[0]);
      ::close(release_[1]);
      int fd = -1;
      if (::setgid(user.gid()) == 0 && ::setuid(user.uid()) == 0)
        fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
      if (fd < 0 || ::flock(fd, operation) != 0) ::_exit(1);
      (void)!::write(ready[1], "x", 1);
      char byte;
      (void)!::read(release_[0], &byte, 1);  // until the test lets go
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release_[0]);
    char byte;
    held_ = child_ > 0 && ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
  }
  ~LockHeldByUser() {
    ::close(release_[1]);
    if (child_ > 0) ::waitpid(child_, nullptr, 0);
  }
  LockHeldByUser(const LockHeldByUser&) = delete;
  LockHeldByUser& operator=(const LockHeldByUser&) = delete;
  bool held() const { return held_; }

 private:
  int release_[2] = {-1, -1};
  pid_t child_ = -1;
  bool held_ = false;
};

struct Case {
  const char* what;
  ProgramCall call;
  int status;
  std::string out;
  std::string err;
};

ProgramCall SetCopies() {
  return {SETTINGS_BINARY, {"ztsettings_kv350e", "-P", "KV350E", "-copy", "3"}};
}
ProgramCall Listing() {
  return {SETTINGS_BINARY, {"ztsettings_kv350e", "-P", "KV350E"}};
}
ProgramCall AddBox() {
  return {LPR_BINARY,
          {"ztpapertoollpr_kv350e", "-P", "KV350E", "-n", "Box", "-w", "29",
           "-h", "70"}};
}
ProgramCall State() { return {STATE_BINARY, {"ztstate", "kv350e", "KV350E"}}; }

class LockWaitE2eTest : public ::testing::Test {
 protected:
  LockWaitE2eTest() {
    root_.Write(testing::kFunc, testing::kExampleFuncFile);
    root_.Write(testing::kRc, testing::RcText("KV350E"));
    root_.Write(testing::kPaperInf, "");
    root_.Write(testing::kImaging, "");
    std::filesystem::create_directories(root_ / "kv350e/lpd");
    std::filesystem::copy_file(STANDIN_BINARY, root_ / testing::kTool);
    // The second user reaches the inf folder, as any user does.
    ::chmod(root_.path().c_str(), 0755);
  }

  // Runs every case at once while the second user holds the lock in
  // `operation`; then each must end as its row says, the files unchanged
  // by those that gave up.
  void RunWhileHeld(int operation, const std::vector<Case>& cases) {
    if (!other_.created()) GTEST_SKIP() << other_.why_not();
    std::vector<ProgramCall> calls;
    for (const Case& c : cases) calls.push_back(c.call);
    std::vector<std::string> before = root_.List(kInf);
    std::string rc = root_.Read(testing::kRc);
    std::vector<RunResult> results;
    {
      LockHeldByUser holder(other_, root_ / kInf, operation);
      ASSERT_TRUE(holder.held());
      results = RunProgramsAtOnce(calls, root_.path());
    }
    for (std::size_t i = 0; i < cases.size(); ++i) {
      SCOPED_TRACE(cases[i].what);
      EXPECT_EQ(results[i].status, cases[i].status);
      EXPECT_EQ(results[i].out.substr(0, cases[i].out.size()), cases[i].out);
      EXPECT_EQ(results[i].err, cases[i].err);
    }
    EXPECT_EQ(root_.List(kInf), before);
    EXPECT_EQ(root_.Read(testing::kRc), rc);
  }

  TempRoot root_;
  SecondUser other_;
};

TEST_F(LockWaitE2eTest, AnExclusiveHolderMakesEveryRunGiveUp) {
  RunWhileHeld(LOCK_EX, {
                            {"change", SetCopies(), 13, "", kSettingsGaveUp},
                            {"listing", Listing(), 13, "", kSettingsGaveUp},
                            {"label", AddBox(), 255, "", kLabelGaveUp},
                            {"ztstate", State(), 13, "", kStateGaveUp},
                        });
}

// A shared holder (flock -s) lets readers through and stops the changes.
TEST_F(LockWaitE2eTest, ASharedHolderStopsOnlyTheChanges) {
  RunWhileHeld(LOCK_SH, {
                            {"change", SetCopies(), 13, "", kSettingsGaveUp},
                            {"listing", Listing(), 0, "Usage on KV350E:", ""},
                            {"label", AddBox(), 255, "", kLabelGaveUp},
                            {"ztstate", State(), 0, "{\"model\":", ""},
                        });
}

}  // namespace
}  // namespace zt
