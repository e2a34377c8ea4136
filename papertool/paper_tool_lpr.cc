// SPDX-License-Identifier: Apache-2.0
#include "papertool/paper_tool_lpr.h"

#include <cerrno>
#include <cstring>

#include "common/label_format.h"
#include "common/model.h"
#include "common/pending_change.h"
#include "filesafety/folder_lock.h"
#include "filesafety/stale_temp_files.h"
#include "papertool/delete_format.h"
#include "papertool/finish_change.h"

namespace zt {
namespace {

constexpr const char* kBannerRule = "===========================\n";

// Prints the system's text for errno, as a deletion's failure to open a
// driver file is reported.
int ReportSystemError(std::ostream& out) {
  out << std::strerror(errno) << "\n";
  return kExitFailure;
}

int RunDelete(const PaperRequest& request, const ModelFiles& files,
              const PaperToolEnv& env, std::ostream& out) {
  switch (DeleteLabelFormat(request, files, env.ops, env.run)) {
    case kFormatDone:
      return kExitSuccess;
    case kFormatNotFound:
      out << "Not found '" << request.szLabel << "'\n";
      return kExitSuccess;
    case kFormatFileFailed:
      return ReportSystemError(out);
    default:
      return kExitFailure;
  }
}

int RunAdd(const PaperRequest& request, const ModelFiles& files,
           const PaperToolEnv& env, std::ostream& out) {
  // A format of the same name is replaced: deleted first.
  std::string kept_id;
  int deleted = DeleteLabelFormat(request, files, env.ops, env.run, &kept_id);
  if (deleted == kFormatFileFailed) return ReportSystemError(out);
  if (deleted != kFormatDone && deleted != kFormatNotFound) return kExitFailure;
  return AddLabelFormat(request, files, env.ops, env.clock, env.run,
                        &kept_id) == kFormatDone
             ? kExitSuccess
             : kExitFailure;
}

}  // namespace

void PrintPaperToolUsage(const PaperRequest& request, std::ostream& out) {
  const std::string& model = request.szModel;
  std::string display = DisplayName(model);
  out << kBannerRule;
  out << " LPRng Paper Size Tool (" << kToolVersion << ")\t" << kLegalNotice
      << "\n";
  out << " Usage: ztpapertoollpr_xxxx -P KV-xxxx Printer Name [-n add a Lable "
         "Format Name (<="
      << kMaxLabelNameLength
      << " bytes) -w Media Width(unit:mm) -h Media Height(unit:mm)]/[-d "
         "delete Lable Format Name]\n";
  out << " For example:\n";
  out << " 1. Add a new Label Format with \"New Label Format\" name and 29mm "
         "width and 70mm length:\n";
  out << "\t\"ztpapertoollpr_" << model << " -P " << display
      << " -n New\\ Label\\ Format -w 29 -h 70\" [enter]\n\n";
  out << " 2. Remove the Label Format with \"New Label Format\" name:\n";
  out << "\t\"ztpapertoollpr_" << model << " -P " << display
      << " -d New\\ Label\\ Format\" [enter]\n\n";
  out << kBannerRule;
}

int RunPaperToolLpr(const std::vector<std::string>& args,
                    const PaperToolEnv& env, std::ostream& out) {
  std::string program = args.empty() ? std::string() : args[0];
  const Model* model = FindModel(program, TokenOrder::kPaperTool);
  if (model == nullptr) {
    out << InvalidProgramNameMessage(program);
    return kExitSuccess;
  }
  PaperRequest request;
  request.szModel = model->short_name;
  PaperCommand command = ParseCommandLine(args, &request);
  if (command == PaperCommand::kUsage) {
    PrintPaperToolUsage(request, out);
    return kExitSuccess;
  }
  const ModelFiles files = FilesOf(env.root, model->short_name);
  // Held across the paper tool's calls and every file's replacement, so that
  // a replacement (a deletion and the addition after it) is one step to every
  // other run on the model.
  FolderLock lock(env.ops);
  FolderLock::WaitNotice notice;
  if (env.notices != nullptr)
    notice = WaitingNotice(kPaperToolLprName, files.model, *env.notices);
  if (lock.Acquire({files.inf_folder}, FolderLock::kExclusive, notice,
                   env.lock_wait) != 0) {
    if (!lock.timed_out()) return ReportSystemError(out);
    // Said where the waiting line went: the run changed nothing.
    if (env.notices != nullptr)
      WriteLockTimeout(kPaperToolLprName, files.model, lock.failed_folder(),
                       env.lock_wait, *env.notices);
    return kExitFailure;
  }
  RemoveStaleTempFiles(env.ops, ModelTempPaths(files));
  // A change that a killed run left half done is finished first.
  std::string refusal;
  switch (FinishPendingChange(files, env.ops, env.run, &refusal)) {
    case kFormatDone:
      break;
    case kFormatRecordRefused:
      out << RefusedRecordMessage(files.pending_change, refusal);
      return kExitFailure;
    case kFormatFileFailed:
      return ReportSystemError(out);
    default:
      return kExitFailure;
  }
  int status = command == PaperCommand::kDelete
                   ? RunDelete(request, files, env, out)
                   : RunAdd(request, files, env, out);
  // Every name the run replaced reaches the disk before it reports success.
  if (status == kExitSuccess && env.ops.SyncFolders() != 0)
    return kExitFailure;
  return status;
}

}  // namespace zt
