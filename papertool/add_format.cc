#include "papertool/add_format.h"

#include <sys/time.h>

#include <cerrno>
#include <cstdio>

#include "common/label_format.h"
#include "common/model.h"
#include "papertool/label_size.h"
#include "papertool/paper_tool.h"
#include "papertool/pending_change.h"
#include "papertool/rewrite.h"

namespace zt {
namespace {

// snprintf into a string of any length.
template <typename... Args>
std::string Format(const char* format, Args... args) {
  int length = std::snprintf(nullptr, 0, format, args...);
  std::string text(static_cast<std::size_t>(length), '\0');
  std::snprintf(text.data(), text.size() + 1, format, args...);
  return text;
}

}  // namespace

TimeOfDay CurrentTimeOfDay() {
  struct timeval now;
  ::gettimeofday(&now, nullptr);
  return TimeOfDay{now.tv_sec, now.tv_usec};
}

std::vector<std::string> PaperToolAddArgs(const PaperRequest& request,
                                          const std::string& id) {
  return {"-P",      request.szPrinter,
          "-n",      request.szLabel,
          "-w",      std::to_string(request.nWidth),
          "-h",      std::to_string(request.nHeight),
          "-specid", id,
          "-show",   "1"};
}

std::string FuncFileRecord(const std::string& id, const std::string& name) {
  return id + "/" + name + "\n";
}

std::string PaperInfRecord(const std::string& id, const std::string& name,
                           std::int64_t width_mm, std::int64_t height_mm) {
  return id + "/" + name +
         Format(":\t%d\t%d\n", static_cast<int>(WidthInDots(width_mm)),
                static_cast<int>(HeightInDots(height_mm)));
}

std::string ImagingAreaRecord(const std::string& id, std::int64_t width_mm,
                              std::int64_t height_mm) {
  ImagingArea area = ImagingAreaOf(width_mm, height_mm);
  return Format("%s:\t%.2f\t%.2f\t%.2f\t%.2f\n", id.c_str(), area.left,
                area.bottom, area.right, area.top);
}

namespace {

// The paper tool's registration and the three rewrites of an addition.
int RegisterAndRecord(PaperRequest request, const std::string& root,
                      FileOps& ops, const PaperToolRunner& run,
                      const std::string& id) {
  if (run(PaperToolPath(root, request.szModel),
          PaperToolAddArgs(request, id)) != 0)
    return kFormatPaperToolFailed;
  request.szPath = FuncFilePath(root, request.szModel);
  if (RewriteDriverFile(
          ops, request.szPath,
          InsertAfterLines(std::string(kCustomTapeMarker),
                           FuncFileRecord(id, request.szLabel))) != 0)
    return kFormatFileFailed;
  request.szPath = PaperInfPath(root, request.szModel);
  if (RewriteDriverFile(ops, request.szPath, CopyLines(),
                        PaperInfRecord(id, request.szLabel, request.nWidth,
                                       request.nHeight)) != 0)
    return kFormatFileFailed;
  request.szPath = ImagingAreaPath(root, request.szModel);
  if (RewriteDriverFile(
          ops, request.szPath, CopyLines(),
          ImagingAreaRecord(id, request.nWidth, request.nHeight)) != 0)
    return kFormatFileFailed;
  return kFormatDone;
}

}  // namespace

int AddLabelFormat(PaperRequest request, const std::string& root, FileOps& ops,
                   const Clock& clock, const PaperToolRunner& run) {
  if (!IsRecordableLabelSize(request.nWidth, request.nHeight)) {
    errno = EINVAL;
    return kFormatFileFailed;
  }
  TimeOfDay now = clock();
  std::string id =
      BuildLabelFormatId(request.szLabel.size(), request.nWidth,
                         request.nHeight, now.seconds, now.microseconds);
  // Recorded before the paper tool's call: a run killed during it may leave
  // the format registered, and the next run then asks the paper tool to
  // delete it again.
  std::string record = PendingChangePath(root, request.szModel);
  if (RecordPendingChange(ops, record,
                          PendingChange{PendingChange::kAdd, request.szPrinter,
                                        request.szLabel, id, ""}) != 0)
    return kFormatFileFailed;
  return EndPendingChange(ops, record,
                          RegisterAndRecord(request, root, ops, run, id));
}

}  // namespace zt
