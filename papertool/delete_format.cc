#include "papertool/delete_format.h"

#include <fcntl.h>

#include "common/label_format.h"
#include "common/model.h"
#include "papertool/paper_tool.h"
#include "papertool/rewrite.h"

namespace zt {
namespace {

// Whether `line` holds a record of `name`; if so stores its identifier.
bool MatchRecord(std::string_view line, std::string_view name,
                 std::string* id) {
  std::size_t start =
      line.substr(0, line.find('\0')).find(kLabelFormatIdPrefix);
  if (start == std::string_view::npos) return false;
  std::string_view record = line.substr(start);
  std::optional<int> length = ReadHexField(record, kNameLengthPos, 2);
  if (!length || record.size() <= kRecordNamePos) return false;
  if (record.substr(kRecordNamePos, static_cast<std::size_t>(*length)) != name)
    return false;
  id->assign(record.substr(0, kLabelFormatIdLength));
  return true;
}

}  // namespace

std::vector<std::string> PaperToolDeleteArgs(const PaperRequest& request) {
  return {"-P", request.szPrinter, "-d", request.szLabel, "-show", "1"};
}

int FindLabelFormatId(FileOps& ops, const std::string& path,
                      std::string_view name, std::string* id) {
  int fd = ops.Open(path.c_str(), O_RDONLY, 0);
  if (fd < 0) return 0;
  FileReader reader(ops, fd);
  std::string line;
  int found = 0;
  while (found == 0 && ReadFileLine(&line, &reader) > 0) {
    if (MatchRecord(line, name, id)) found = 1;
  }
  ops.Close(fd);
  return found;
}

int DeleteLabelFormat(PaperRequest request, const std::string& root,
                      FileOps& ops, const PaperToolRunner& run) {
  if (run(PaperToolPath(root, request.szModel), PaperToolDeleteArgs(request)) !=
      0)
    return kFormatPaperToolFailed;
  std::string id;
  request.szPath = FuncFilePath(root, request.szModel);
  if (!FindLabelFormatId(ops, request.szPath, request.szLabel, &id))
    return kFormatNotFound;
  if (RewriteDriverFile(ops, request.szPath, DropLines(id)) != 0)
    return kFormatFileFailed;
  request.szPath = PaperInfPath(root, request.szModel);
  if (!FindLabelFormatId(ops, request.szPath, request.szLabel, &id))
    return kFormatNotFound;
  if (RewriteDriverFile(ops, request.szPath, DropLines(id)) != 0)
    return kFormatFileFailed;
  request.szPath = RcFilePath(root, request.szModel);
  if (RewriteDriverFile(ops, request.szPath,
                        ReplaceLines(id, std::string(kDefaultMediaSizeLine))) !=
      0)
    return kFormatFileFailed;
  request.szPath = ImagingAreaPath(root, request.szModel);
  if (RewriteDriverFile(ops, request.szPath, DropLines(id)) != 0)
    return kFormatFileFailed;
  return kFormatDone;
}

}  // namespace zt
