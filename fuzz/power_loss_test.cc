// Power cuts at every call of a settings change: each driver file is old or
// new after any of them, the next listing works, and a change that ended
// with 0 survives a power cut right after it.
#include "fuzz/power_loss.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <sstream>

#include "common/model.h"
#include "settings/settings_tool.h"
#include "settings/test_util.h"

namespace zt::fuzz {
namespace {

const std::string kRc = RcFilePath(kPowerLossRoot, "kv350e");
const std::string kOtherRc = "/r/etc/kelpra/rc";
constexpr char kOldRc[] = "[KV350E]\nCopies=1\nMediaSize=62x29\n";

// A settings tool run with `args` after the printer.
std::function<int(FileOps&)> SettingsRun(std::vector<std::string> args) {
  return [args](FileOps& ops) {
    std::vector<std::string> all = {"ztsettings_kv350e", "-P", "KV350E"};
    all.insert(all.end(), args.begin(), args.end());
    std::ostringstream out, err;
    return RunSettingsTool(all, kPowerLossRoot, ops, out, err);
  };
}

TEST(MemFileOpsPowerCutTest, KeepsOnlyWhatWasFlushed) {
  MemFileOps fs;
  fs.AddDir("/d");
  fs.AddFile("/d/a", "old");
  // Data flushed, names not: the old file comes back, the new name goes.
  int fd = fs.Open("/d/a.new", O_WRONLY | O_CREAT | O_EXCL, 0666);
  ASSERT_EQ(WriteAll(fs, fd, "new"), 0);
  ASSERT_EQ(fs.Fsync(fd), 0);
  ASSERT_EQ(fs.Close(fd), 0);
  ASSERT_EQ(fs.Rename("/d/a.new", "/d/a"), 0);
  fs.PowerCut();
  EXPECT_EQ(fs.Files(), (FileMap{{"/d/a", {S_IFREG | 0666, "old"}}}));
  // Name flushed, data not: the file is there, empty.
  fd = fs.Open("/d/b", O_WRONLY | O_CREAT | O_EXCL, 0666);
  ASSERT_EQ(WriteAll(fs, fd, "data"), 0);
  ASSERT_EQ(fs.SyncFolders(), 0);
  fs.PowerCut();
  EXPECT_EQ(fs.Files().at("/d/b").data, "");
  // A removal not flushed is undone; nothing after the cut has any effect.
  fs.CutPowerAfterCall(1);
  EXPECT_EQ(fs.Unlink("/d/a"), 0);
  EXPECT_EQ(fs.Unlink("/d/b"), -1);
  EXPECT_EQ(errno, EIO);
  EXPECT_EQ(fs.SyncFolders(), -1);
  fs.PowerCut();
  EXPECT_EQ(fs.Files().size(), 2u);
}

// The model finds a change that never flushes its folder.
TEST(PowerLossTest, FindsAChangeThatIsNotOnDisk) {
  PowerLossScenario scenario;
  scenario.name = "unflushed";
  scenario.lay_out = [](MemFileOps& fs) {
    fs.AddDir("/d");
    fs.AddFile("/d/a", "old");
  };
  scenario.run = [](FileOps& ops) {
    int fd = CreateTempFile(ops, "/d/a.$$$");
    return CommitFile(ops, fd, "/d/a.$$$", "/d/a", "new");
  };
  scenario.whole_files = {"/d/a"};
  EXPECT_NE(FindPowerLossFault(scenario).find("ended with 0, but a power cut"),
            std::string::npos);
}

TEST(PowerLossTest, SettingsChanges) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> whole_files;
    const char* leftover;  // a file a killed run left beside the rc file
  };
  const Case cases[] = {
      {"settings change", {"-copy", "3", "-cutend", "ON"}, {kRc}, nullptr},
      {"settings change after a killed one", {"-media", "62x100"}, {kRc},
       ".$$$"},
      {"settings change beside a stale backup", {"-feed", "20"}, {kRc}, ".old"},
      {"-rcfile change",
       {"-rcfile", kOtherRc, "-copy", "7"},
       {kRc, kOtherRc},
       nullptr},
  };
  for (const Case& c : cases) {
    PowerLossScenario scenario;
    scenario.name = c.name;
    scenario.lay_out = [&c](MemFileOps& fs) {
      LayOutModel(fs, testing::kExampleFuncFile, kOldRc);
      fs.AddDir("/r/etc");
      fs.AddDir("/r/etc/kelpra");
      fs.AddFile(kOtherRc, kOldRc);
      if (c.leftover != nullptr) fs.AddFile(kRc + c.leftover, "half");
    };
    scenario.run = SettingsRun(c.args);
    scenario.whole_files = c.whole_files;
    scenario.next_runs = ListsSettings;
    EXPECT_EQ(FindPowerLossFault(scenario), "");
  }
}

}  // namespace
}  // namespace zt::fuzz
