// SPDX-License-Identifier: Apache-2.0
#include "common/printer_settings.h"

#include <algorithm>

#include "common/func_file.h"
#include "common/rc_file.h"
#include "common/report.h"

namespace zt {

int ReadPrinterSettings(FileOps& ops, const ModelFiles& files,
                        RcFilePlace& rc_file, bool all_formats,
                        std::span<const std::string> pairs, RcInfo* rc,
                        CustomMediaList* formats, FileAccess* access,
                        std::ostream& err) {
  rc->szName = files.model;
  FuncFile func_file(ops);
  if (int result = func_file.Open(files.func_file, err); result != 0)
    return result;
  // The rc file is read before the function file, whose reading reports
  // nothing, so that the function file is read once, knowing whether the
  // run needs its custom label formats.
  if (int result = rc_file.Check(err); result != 0) return result;
  if (int result = LoadRcFile(ops, rc_file.reached(), rc, err, access,
                              &rc_file.path());
      result != 0)
    return result;
  bool with_formats = all_formats || NeedsCustomFormats(*rc, pairs);
  func_file.Read(rc, with_formats ? formats : nullptr);
  SettleMediaSize(rc, *formats);
  return 0;
}

int LockPrinterFiles(FolderLock& lock, const ModelFiles& files,
                     RcFilePlace& rc_file, FolderLock::Mode mode,
                     const FolderLock::WaitNotice& notice,
                     std::chrono::milliseconds wait, std::ostream& err) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  const Clock::time_point deadline = start + wait;
  // One wait, however often the lock is taken: its notice and its bound
  // count from here.
  lock.WaitFrom(start);
  for (;;) {
    std::vector<FolderLock::Folder> folders{files.inf_folder};
    if (rc_file.found()) folders.push_back(rc_file.folder());
    if (lock.Acquire(folders, mode, notice, wait) != 0)
      return ReportError(err,
                         lock.timed_out() ? ERR_LOCK_TIMEOUT : ERR_OPEN_FILE,
                         lock.failed_folder());
    // The rc file's folder moved while the run waited (a reinstall, say):
    // the folder now at its path is locked instead. Past the bound the run
    // goes on, and refuses the rc file's path (RcFilePlace::Check).
    if (!rc_file.found() || rc_file.InPlace() || Clock::now() >= deadline)
      return 0;
    lock.Release();
    rc_file.WalkAgain();
  }
}

}  // namespace zt
