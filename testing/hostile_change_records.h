// SPDX-License-Identifier: Apache-2.0
// Change records that a run must not replay, one table for the reader's unit
// test and the label format tool's end-to-end test.
//
//   for (const HostileRecord& c : HostileChangeRecords()) {
//     if (c.refused_by == RefusedBy::kRun) continue;  // a reader alone
//     c.lay_out(root, "inf/ztpapertoollpr.pending", good_change);
//     ... ReadPendingChange(ops, root / path, "kv350e", c.reader) refuses it
//     with c.reason, and leaves it as it is ...
//   }
#ifndef KELPRA_TESTING_HOSTILE_CHANGE_RECORDS_H_
#define KELPRA_TESTING_HOSTILE_CHANGE_RECORDS_H_

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "common/label_format.h"
#include "common/pending_change.h"
#include "testing/temp_root.h"

namespace zt::testing {

/// Who refuses a record: its reader, ReadPendingChange, and so every run;
/// or only a run, which holds the record against the function file.
enum class RefusedBy { kReader, kRun };

struct HostileRecord {
  const char* name;
  /// Lays the record out at `path` (below `root`) from `good`, a change
  /// that the reader would take; files beside it go to the root itself.
  std::function<void(const TempRoot& root, const std::string& path,
                     const PendingChange& good)>
      lay_out;
  /// The reason that the refusal gives.
  std::string reason;
  RefusedBy refused_by = RefusedBy::kReader;
  /// The user that the reader runs as to refuse it: the record's owner is
  /// neither this user nor root. A run refuses it only when it runs as
  /// this user.
  uid_t reader = ::geteuid();
};

/// `good` changed by `change`, as a run writes its record.
inline std::string ChangedRecord(
    const PendingChange& good,
    const std::function<void(PendingChange*)>& change) {
  PendingChange changed = good;
  change(&changed);
  return FormatPendingChange(changed);
}

/// Every record that a run must not replay.
inline std::vector<HostileRecord> HostileChangeRecords() {
  using Root = const TempRoot&;
  using Path = const std::string&;
  using Good = const PendingChange&;
  const uid_t me = ::geteuid();
  // Another user's uid; with root (0) as the file's owner, one where root
  // is the running user is not in question.
  const uid_t other = me == 0 ? 4242 : me + 1;
  auto writable = [](mode_t mode) {
    return [mode](Root root, Path path, Good good) {
      root.Write(path, FormatPendingChange(good), mode);
    };
  };
  auto changed = [](std::function<void(PendingChange*)> change) {
    return [change](Root root, Path path, Good good) {
      root.Write(path, ChangedRecord(good, change), 0600);
    };
  };
  return {
      {"writable by others", writable(0602), "writable by group or others"},
      {"writable by everyone", writable(0666), "writable by group or others"},
      {"writable by its group", writable(0620), "writable by group or others"},
      {"writable by its group and read by it", writable(0660),
       "writable by group or others"},
      {"a symbolic link to a good record",
       [](Root root, Path path, Good good) {
         root.Write("elsewhere", FormatPendingChange(good), 0600);
         ASSERT_EQ(
             ::symlink((root / "elsewhere").c_str(), (root / path).c_str()), 0);
       },
       "a symbolic link"},
      {"a second link to it",
       [](Root root, Path path, Good good) {
         root.Write(path, FormatPendingChange(good), 0600);
         ASSERT_EQ(::link((root / path).c_str(), (root / "elsewhere").c_str()),
                   0);
       },
       "has 2 links"},
      {"not a regular file",
       [](Root root, Path path, Good) {
         ASSERT_EQ(::mkfifo((root / path).c_str(), 0600), 0);
       },
       "not a regular file"},
      {"a folder",
       [](Root root, Path path, Good) {
         ASSERT_EQ(::mkdir((root / path).c_str(), 0700), 0);
       },
       "not a regular file"},
      {"oversized, a good record first",
       [](Root root, Path path, Good good) {
         root.Write(path,
                    FormatPendingChange(good) +
                        std::string(kMaxPendingChangeSize, '\n'),
                    0600);
       },
       "larger than 4096 bytes"},
      {"oversized and sparse",
       [](Root root, Path path, Good good) {
         root.Write(path, FormatPendingChange(good), 0600);
         ASSERT_EQ(::truncate((root / path).c_str(), off_t{256} << 20), 0);
       },
       "larger than 4096 bytes"},
      {"owned by another user, who is not root",
       [me, other](Root root, Path path, Good good) {
         root.Write(path, FormatPendingChange(good), 0600);
         if (me == 0) {
           ASSERT_EQ(::chown((root / path).c_str(), other, other), 0);
         }
       },
       "owned by uid " + std::to_string(me == 0 ? other : me) +
           ", neither root nor the running user",
       RefusedBy::kReader, me == 0 ? me : other},
      {"another model's",
       changed([](PendingChange* c) { c->model = "kv340"; }),
       "written for model kv340"},
      {"damaged at its end",
       [](Root root, Path path, Good good) {
         std::string text = FormatPendingChange(good);
         root.Write(path, text.substr(0, text.size() - 1), 0600);
       },
       "damaged"},
      {"damaged at its start",
       [](Root root, Path path, Good good) {
         root.Write(path, FormatPendingChange(good).substr(1), 0600);
       },
       "damaged"},
      {"a printer name the command line refuses",
       changed([](PendingChange* c) { c->printer = std::string(1025, 'P'); }),
       "damaged"},
      {"a label format name the command line refuses",
       changed([](PendingChange* c) { c->label = "A\nB"; }), "damaged"},
      {"an empty label format name",
       changed([](PendingChange* c) { c->label = ""; }), "damaged"},
      {"an identifier that is not the name's",
       changed([](PendingChange* c) {
         c->id = BuildLabelFormatId(c->label.size(), 29, 70, 0, 2);
       }),
       "an identifier that the function file does not hold for its name",
       RefusedBy::kRun},
      {"an addition of a name recorded under another identifier",
       changed([](PendingChange* c) {
         c->kind = PendingChange::kAdd;
         c->id = BuildLabelFormatId(c->label.size(), 29, 70, 0, 2);
       }),
       "an identifier that the function file does not hold for its name",
       RefusedBy::kRun},
  };
}

}  // namespace zt::testing

#endif  // KELPRA_TESTING_HOSTILE_CHANGE_RECORDS_H_
