// SPDX-License-Identifier: Apache-2.0
#include "settings/settings_tool.h"

#include <unistd.h>

#include <span>

#include "common/apply.h"
#include "common/func_file.h"
#include "common/model.h"
#include "common/printer_settings.h"
#include "common/rc_file.h"
#include "common/report.h"
#include "common/ztfiletool.h"
#include "filesafety/folder_lock.h"
#include "filesafety/stale_temp_files.h"
#include "settings/usage.h"

namespace zt {
namespace {

// The rc file: the model's default one, or the path of the last "-rcfile"
// pair after the printer name.
std::string ChooseRcFile(const std::vector<std::string>& args,
                         const ModelFiles& files) {
  std::string path = files.rc_file;
  for (std::size_t i = 1; i + 1 < args.size(); i += 2) {
    if (args[i] == kRcFileOption) path = args[i + 1];
  }
  return path;
}

// From the function file on, for a command line "<program> -P <printer>
// ...". One record and one list per run.
int RunWithPrinter(const std::vector<std::string>& args,
                   const ModelFiles& files, FileOps& ops, std::ostream& out,
                   std::ostream& err, std::chrono::milliseconds lock_wait) {
  RcFilePlace rc_file(ops, ChooseRcFile(args, files), ::geteuid());
  bool listing = args.size() == 3;
  // Held until the rc file has been replaced; the listing only reads.
  FolderLock lock(ops);
  if (int result = LockPrinterFiles(
          lock, files, rc_file,
          listing ? FolderLock::kShared : FolderLock::kExclusive,
          WaitingNotice(kSettingsToolName, files.model, err), lock_wait, err);
      result != 0)
    return result;
  RemoveStaleTempFiles(ops, ModelTempPaths(files));
  RcInfo rc;
  CustomMediaList formats;
  FileAccess access;
  std::span<const std::string> pairs(args.begin() + kFirstPairPosition,
                                     args.end());
  if (int result = ReadPrinterSettings(ops, files, rc_file, listing, pairs,
                                       &rc, &formats, &access, err);
      result != 0)
    return result;
  // A file that a user named keeps who may read and write it; the model's
  // own rc file, however its path is spelt, stays readable and writable by
  // all, as the print filter needs.
  if (rc_file.SameFileAs(files.rc_file)) access.mode = kDriverFileMode;
  if (listing)
    return PrintUsage(args[0], out, args[2], /*brief=*/0, rc, formats);
  if (args.size() == 4 || args.size() % 2 == 0)
    return ReportError(err, ERR_INVALID_OPTION);
  if (int result = ApplyCommandParameters(args, &rc, formats, err);
      result != 0)
    return result;
  return SaveRcFile(ops, rc_file.reached(), rc, err, access, &rc_file.path());
}

}  // namespace

int RunSettingsTool(const std::vector<std::string>& args,
                    const std::string& root, FileOps& ops, std::ostream& out,
                    std::ostream& err, std::chrono::milliseconds lock_wait) {
  // Without even a program name the name is empty, and holds no token.
  std::string program = args.empty() ? std::string() : args[0];
  const Model* model = FindModel(program, TokenOrder::kSettingsTool);
  if (model == nullptr) {
    out << InvalidProgramNameMessage(program);
    out.flush();
    return 0;
  }
  if (args.size() == 1) {
    RcInfo rc;
    CustomMediaList media;
    return PrintUsage(program, out, std::nullopt, /*brief=*/1, rc, media);
  }
  if (args.size() == 2) return ReportError(err, ERR_INVALID_OPTION);
  if (args[1] != kPrinterSwitch)
    return ReportError(err, ERR_INVALID_OPTION, args[1] + " " + args[2]);
  return RunWithPrinter(args, FilesOf(root, model->short_name), ops, out, err,
                        lock_wait);
}

}  // namespace zt
