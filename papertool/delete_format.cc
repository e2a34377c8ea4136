#include "papertool/delete_format.h"

#include <cerrno>

#include "common/label_format.h"
#include "common/model.h"
#include "papertool/paper_tool.h"
#include "papertool/rewrite.h"

namespace zt {
namespace {

// Whether `line` holds a record of `name`; if so stores its identifier.
bool MatchRecord(std::string_view line, std::string_view name,
                 std::string* id) {
  std::optional<CustomTapeRecord> record = LookupRecord(line);
  if (!record || record->name != name) return false;
  id->assign(record->id);
  return true;
}

// Whether a line of `lines` holds a record of `name`; the first one stores
// its identifier. Only the lines where the name occurs can hold one.
bool FindRecordIn(std::string_view lines, std::string_view name,
                  std::string* id) {
  std::size_t pos = 0;
  // (An empty name is found at every line start, and at the end: no line.)
  for (std::size_t at; (at = FindText(lines, name, pos)) < lines.size();) {
    LineSpan line = LineAround(lines, at);
    if (MatchRecord(lines.substr(line.start, line.end - line.start), name, id))
      return true;
    pos = line.end;
  }
  return false;
}

// What the lookup of a name in a driver file came to.
enum class Lookup {
  kFound,       // the identifier is in `id`
  kNotFound,    // no record of the name, or the file cannot be opened
  kReadFailed,  // errno tells why (EFBIG: too large to be read)
};

// FindLabelFormatId's lookup.
Lookup LookUpName(FileOps& ops, const std::string& path, std::string_view name,
                  std::string* id) {
  int fd = OpenDriverFile(ops, path);
  // A file too large to read might hold the record: that is no "not found".
  if (fd < 0) return errno == EFBIG ? Lookup::kReadFailed : Lookup::kNotFound;
  bool found = false;
  int result = ReadLineBlocks(ops, fd, [&](std::string_view lines) {
    found = FindRecordIn(lines, name, id);
    return !found;
  });
  int saved = errno;
  ops.Close(fd);
  errno = saved;
  if (result != 0) return Lookup::kReadFailed;
  return found ? Lookup::kFound : Lookup::kNotFound;
}

// Looks `name` up in the driver file at `path` and drops every line that
// holds the identifier found, which is left in `id`.
int FindAndDrop(FileOps& ops, const std::string& path, std::string_view name,
                std::string* id);

// FindAndDrop where the identifier found will most likely be `*id`: one
// pass looks the name up while it drops that identifier's lines, and keeps
// the result only if the lookup agrees. Otherwise (or if that pass fails)
// FindAndDrop runs, as if the pass had never been.
int FindAndDropExpected(FileOps& ops, const std::string& path,
                        std::string_view name, std::string* id);

}  // namespace

std::optional<CustomTapeRecord> LookupRecord(std::string_view line) {
  std::size_t start =
      line.substr(0, line.find('\0')).find(kLabelFormatIdPrefix);
  if (start == std::string_view::npos) return std::nullopt;
  std::string_view record = line.substr(start);
  std::optional<int> length = ReadHexField(record, kNameLengthPos, 2);
  if (!length || record.size() <= kRecordNamePos) return std::nullopt;
  // The drop sees a line only up to its first NUL byte: an identifier that
  // holds one could never be dropped, so it makes no record.
  std::string_view id = record.substr(0, kLabelFormatIdLength);
  if (id.find('\0') != std::string_view::npos) return std::nullopt;
  return CustomTapeRecord{
      record.substr(kRecordNamePos, static_cast<std::size_t>(*length)), id};
}

std::vector<std::string> PaperToolDeleteArgs(const PaperRequest& request) {
  return {"-P", request.szPrinter, "-d", request.szLabel, "-show", "1"};
}

int FindLabelFormatId(FileOps& ops, const std::string& path,
                      std::string_view name, std::string* id) {
  switch (LookUpName(ops, path, name, id)) {
    case Lookup::kFound:
      return 1;
    case Lookup::kNotFound:
      return 0;
    case Lookup::kReadFailed:
      break;
  }
  return -1;
}

namespace {

int FindAndDrop(FileOps& ops, const std::string& path, std::string_view name,
                std::string* id) {
  switch (LookUpName(ops, path, name, id)) {
    case Lookup::kFound:
      break;
    case Lookup::kNotFound:
      return kFormatNotFound;
    case Lookup::kReadFailed:
      return kFormatFileFailed;
  }
  return RewriteDriverFile(ops, path, DropLines(*id)) == 0 ? kFormatDone
                                                           : kFormatFileFailed;
}

int FindAndDropExpected(FileOps& ops, const std::string& path,
                        std::string_view name, std::string* id) {
  bool found = false;
  std::string found_id;
  RewriteCheck check{[&](std::string_view lines) {
                       if (!found) found = FindRecordIn(lines, name, &found_id);
                     },
                     [&] { return found && found_id == *id; }};
  RewriteOutcome pass = RewriteDriverFileIf(ops, path, DropLines(*id), check);
  if (pass == RewriteOutcome::kReplaced) return kFormatDone;
  int saved = errno;
  int result = FindAndDrop(ops, path, name, id);
  // A temporary file that the pass could not remove is gone only if the
  // drop replaced it; otherwise its removal failed the run.
  if (pass == RewriteOutcome::kKeptTempLeft && result == kFormatNotFound) {
    errno = saved;
    return kFormatFileFailed;
  }
  return result;
}

}  // namespace

int DeleteLabelFormat(PaperRequest request, const std::string& root,
                      FileOps& ops, const PaperToolRunner& run) {
  if (run(PaperToolPath(root, request.szModel), PaperToolDeleteArgs(request)) !=
      0)
    return kFormatPaperToolFailed;
  std::string id;
  request.szPath = FuncFilePath(root, request.szModel);
  if (int result = FindAndDrop(ops, request.szPath, request.szLabel, &id);
      result != kFormatDone)
    return result;
  request.szPath = PaperInfPath(root, request.szModel);
  if (int result =
          FindAndDropExpected(ops, request.szPath, request.szLabel, &id);
      result != kFormatDone)
    return result;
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
