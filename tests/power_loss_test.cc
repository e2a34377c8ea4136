// SPDX-License-Identifier: Apache-2.0
// Power cuts at every call of a settings or label format change: each driver
// file is old or new after any of them, the next listing works, and a change
// that ended with 0 survives a power cut right after it.
#include "tests/power_loss.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "common/label_format.h"
#include "common/model.h"
#include "papertool/paper_tool_lpr.h"
#include "papertool/testing/label_tests.h"
#include "settings/settings_tool.h"
#include "testing/faulty_file_ops.h"
#include "testing/settings_texts.h"

namespace zt::fuzz {
namespace {

const std::string kRc = kPowerLossFiles.rc_file;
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

// The fault layer of the tests sits over the in-memory files as over the
// real ones: the chosen call fails, the others reach the files below.
TEST(MemFileOpsPowerCutTest, TheFaultLayerSitsOverIt) {
  MemFileOps fs;
  fs.AddDir("/d");
  testing::FaultyFileOps ops(fs);
  ops.FailCall(2, ENOSPC);
  int fd = ops.Open("/d/a", O_WRONLY | O_CREAT | O_EXCL, 0666);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(WriteAll(ops, fd, "data"), -1);
  EXPECT_EQ(ops.failed(), "Write");
  EXPECT_EQ(ops.Close(fd), 0);
  EXPECT_EQ(fs.Files(), (FileMap{{"/d/a", {S_IFREG | 0666, ""}}}));
  EXPECT_FALSE(fs.FileLeftOpen());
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
      InstallDriverFiles({.func = testing::kExampleFuncFile,
                          .paperinf = std::nullopt,
                          .rc = kOldRc,
                          .imaging = std::nullopt},
                         fs);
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

// The label format files agree: every identifier of the paper information
// and imaging-area files has its function file record and the reverse, and
// the rc file selects no identifier that is gone. "" when they do.
std::string Disagreement(const MemFileOps& fs) {
  const ModelFiles& model = kPowerLossFiles;
  FileMap files = fs.Files();
  auto ids = [&](const std::string& path, bool records) {
    std::set<std::string> found;
    LineReader lines(files[path].data);
    for (std::string line; lines.ReadLine(&line);) {
      if (records) {
        if (auto record = FindCustomTapeRecord(line))
          found.insert(std::string(record->id));
      } else if (line.starts_with(kLabelFormatIdPrefix)) {
        found.insert(line.substr(0, kLabelFormatIdLength));
      }
    }
    return found;
  };
  std::set<std::string> func = ids(model.func_file, true);
  if (ids(model.paper_inf, false) != func)
    return "the paper information file's formats are not the function file's";
  if (ids(model.imaging_area, false) != func)
    return "the imaging-area file's formats are not the function file's";
  LineReader rc(files[model.rc_file].data);
  for (std::string line; rc.ReadLine(&line);) {
    if (line.starts_with("MediaSize=ZtL") && !func.contains(line.substr(10)))
      return "the rc file selects a format that is gone: " + line;
  }
  return "";
}

// A label format tool run with `command` after the printer.
std::function<int(FileOps&)> LabelRun(std::vector<std::string> command) {
  return [command](FileOps& ops) {
    PaperToolEnv env{kPowerLossRoot, ops, testing::kFixedClock};
    // The paper tool registers and removes without fail.
    env.run = [](const std::string&, const std::vector<std::string>&) {
      return 0;
    };
    std::vector<std::string> args = {"ztpapertoollpr_kv350e", "-P", "KV350E"};
    args.insert(args.end(), command.begin(), command.end());
    std::ostringstream out;
    return RunPaperToolLpr(args, env, out);
  };
}

// A label format tool run: each driver file is whole after any cut (old,
// new, or for a replacement as its deletion left it), and an addition or
// deletion that ended with 0 is wholly on disk. After the cut the same
// command runs again: it finishes what the cut one began (a record of the
// change tells it what), ends with 0 and leaves the files as one run without
// a cut does, agreeing, with nothing beside them; then the settings are
// listed. On a model without an rc file, another name is added after the
// cut instead.
TEST(PowerLossTest, LabelFormatChanges) {
  const std::string recorded = "ZtL031D046A1B2C";
  const std::string func = std::string(testing::kExampleFuncFile) + recorded +
                           "/Box\n";
  const std::string paper_inf = "62x29:\t695\t271\n" + recorded +
                                "/Box:\t306\t754\n" +
                                "ZtL101D046A1B2C/New Label Format:\t306\t754\n";
  const std::string imaging = "62x29:\t4.32\n" + recorded +
                              ":\t4.32\nZtL101D046A1B2C:\t4.32\n";
  const std::string rc = "[KV350E]\nMediaSize=" + recorded + "\n";
  struct Case {
    std::vector<std::string> command;
    bool rc_file;
  };
  const Case cases[] = {
      {{"-n", "Shelf", "-w", "29", "-h", "70"}, true},
      {{"-n", "Box", "-w", "62", "-h", "80"}, true},
      {{"-d", "Box"}, true},
      // An addition needs no rc file, nor does undoing one.
      {{"-n", "Shelf", "-w", "29", "-h", "70"}, false},
  };
  const ModelFiles& model = kPowerLossFiles;
  for (const Case& c : cases) {
    const std::vector<std::string>& command = c.command;
    PowerLossScenario scenario;
    scenario.name = command[0] + " " + command[1] +
                    (c.rc_file ? "" : " without an rc file");
    scenario.lay_out = [&](MemFileOps& fs) {
      InstallDriverFiles({.func = func,
                          .paperinf = paper_inf,
                          .rc = c.rc_file ? std::optional(rc) : std::nullopt,
                          .imaging = imaging},
                         fs);
    };
    scenario.run = LabelRun(command);
    scenario.whole_files = {model.func_file, model.paper_inf,
                            model.imaging_area, model.rc_file};
    MemFileOps once;
    scenario.lay_out(once);
    ASSERT_EQ(scenario.run(once), 0);
    const FileMap after = once.Files();
    ASSERT_EQ(Disagreement(once), "");
    scenario.next_runs = [&](MemFileOps& fs) -> std::string {
      if (!c.rc_file) {
        // Without an rc file, adding the name again fails (a replacement
        // deletes first, and a deletion needs the rc file): another name is
        // added, after what the cut run began is finished.
        if (int status = LabelRun({"-n", "Other", "-w", "62", "-h", "29"})(fs);
            status != 0)
          return "the next run ended with " + std::to_string(status);
        for (const auto& entry : fs.Files()) {
          if (!after.contains(entry.first)) return entry.first + " is left";
        }
        return Disagreement(fs);
      }
      if (int status = scenario.run(fs); status != 0)
        return "the next run ended with " + std::to_string(status);
      if (fs.Files() != after) {
        for (const auto& [path, state] : fs.Files()) {
          if (!after.contains(path)) return path + " is left";
          if (after.at(path) != state) return path + " holds \"" + state.data;
        }
        return "a file is missing";
      }
      if (std::string fault = Disagreement(fs); !fault.empty()) return fault;
      return ListsSettings(fs);
    };
    EXPECT_EQ(FindPowerLossFault(scenario), "");
  }
}

// Which of `states` `fs` holds: its index, or -1 (with what differs from
// the first in `difference`).
int WhichState(const MemFileOps& fs, const std::vector<FileMap>& states,
               std::string* difference) {
  const FileMap files = fs.Files();
  for (std::size_t i = 0; i < states.size(); ++i) {
    if (files == states[i]) return static_cast<int>(i);
  }
  for (const auto& [path, state] : files) {
    if (!states[0].contains(path)) {
      *difference = path + " is left";
      return -1;
    }
    if (states[0].at(path) != state) {
      *difference = path + " holds \"" + state.data + "\"";
      return -1;
    }
  }
  *difference = "a file is missing";
  return -1;
}

// A label format change killed, or cut off by a power cut, and the next run
// of the same command stopped too, after any call of each: the run after
// them finishes what both began, ends with 0 and leaves the files as runs
// without a stop do: the command, after what each stopped run may have done
// in the end, nothing, its deletion of the name or all of it (a name
// recorded twice loses one record per deletion).
TEST(PowerLossTest, LabelFormatChangesStoppedTwice) {
  const std::string head = testing::kExampleFuncFile;
  const std::string box = "ZtL031D046A1B2C", other_box = "ZtL031D046B0000";
  auto paper_inf = [](const std::string& id) {
    return id + "/Box:\t306\t754\n";
  };
  auto imaging = [](const std::string& id) { return id + ":\t4.32\n"; };
  const std::string rc = "[KV350E]\nMediaSize=" + box + "\n";
  struct Fixture {
    const char* name;
    testing::DriverFiles files;
  };
  const Fixture fixtures[] = {
      {"one record",
       {head + box + "/Box\n", paper_inf(box), rc, imaging(box)}},
      // The paper information file records the name under another
      // identifier, which the rc and imaging-area files then lose.
      {"a second identifier",
       {head + other_box + "/Box\n", paper_inf(box), rc, imaging(box)}},
      // A deletion drops the first record of the name alone.
      {"the name recorded twice",
       {head + box + "/Box\n" + other_box + "/Box\n",
        paper_inf(box) + paper_inf(other_box), rc,
        imaging(box) + imaging(other_box)}},
  };
  const std::vector<std::string> commands[] = {
      {"-d", "Box"},
      {"-n", "Box", "-w", "62", "-h", "80"},
      {"-n", "Shelf", "-w", "29", "-h", "70"},
  };
  for (const Fixture& fixture : fixtures) {
    for (const std::vector<std::string>& command : commands) {
      for (Stop stop : {Stop::kKill, Stop::kPowerCut}) {
        PowerLossScenario scenario;
        scenario.name = std::string(fixture.name) + ", " + command[0] + " " +
                        command[1] +
                        (stop == Stop::kKill ? ", killed" : ", power cuts");
        SCOPED_TRACE(scenario.name);
        scenario.lay_out = [&](MemFileOps& fs) {
          InstallDriverFiles(fixture.files, fs);
        };
        scenario.run = LabelRun(command);
        scenario.stop = stop;
        scenario.stopped_run = scenario.run;
        const ModelFiles& model = kPowerLossFiles;
        scenario.whole_files = {model.func_file, model.paper_inf,
                                model.imaging_area, model.rc_file};
        // What the command leaves after what each of the two stopped runs
        // may have done in the end: nothing, its deletion of the name (the
        // change it had begun finished, the addition undone), or all.
        const std::function<int(FileOps&)> steps[] = {
            nullptr, LabelRun({"-d", command[1]}), scenario.run};
        std::vector<FileMap> ends;
        for (const auto& first : steps) {
          for (const auto& second : steps) {
            MemFileOps runs;
            scenario.lay_out(runs);
            for (const auto& step : {first, second}) {
              if (step) {
                ASSERT_EQ(step(runs), 0);
              }
            }
            ASSERT_EQ(scenario.run(runs), 0);
            ends.push_back(runs.Files());
          }
        }
        scenario.next_runs = [&](MemFileOps& fs) -> std::string {
          if (int status = scenario.run(fs); status != 0)
            return "the next run ended with " + std::to_string(status);
          std::string difference;
          if (WhichState(fs, ends, &difference) < 0) return difference;
          return "";
        };
        EXPECT_EQ(FindPowerLossFault(scenario), "");
      }
    }
  }
}

}  // namespace
}  // namespace zt::fuzz
