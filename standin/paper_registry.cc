// SPDX-License-Identifier: Apache-2.0
#include "standin/paper_registry.h"

#include <cerrno>
#include <cstring>

#include "common/label_format.h"
#include "filesafety/file_ops.h"

namespace zt::standin {
namespace {

// Both counts leave out the program name: three or six pairs of option and value. The count alone
// tells ParseCall which form it has.
constexpr std::size_t kDeleteArgCount = 6;
constexpr std::size_t kAddArgCount = 12;
const char* const kDeleteOptions[] = {"-P", "-d", "-show"};
// The order is part of the call's syntax. CheckAddition reads the values at fixed positions 5, 7
// and 9, so a change here must be made there too.
const char* const kAddOptions[] = {"-P", "-n", "-w", "-h", "-specid", "-show"};
/// The identifier's part that the name's length and the size give.
constexpr std::size_t kIdSizePart = 10;
// Identifier, width, height, printer and name, in the order in which FormatFormats writes them.
constexpr int kFieldCount = 5;

std::optional<PaperCall> Refuse(std::string* error, std::string why) {
  *error = std::move(why);
  return std::nullopt;
}

// A whole decimal number from 1 to `max`, or 0.
std::int64_t Decimal(std::string_view text, std::int64_t max) {
  // Ten digits are enough for INT32_MAX, and the largest ten-digit number still fits into 64 bits,
  // so the loop below cannot overflow. Leading zeros count towards the ten.
  if (text.empty() || text.size() > 10) return 0;
  std::int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
  }
  // "0" gives the same result as malformed text, so callers need just one test for both.
  return value <= max ? value : 0;
}

// Lower-case digits are refused separately from characters that are no hex digits. An empty text
// passes, so the caller checks the length itself.
bool IsUpperHex(std::string_view text) {
  for (char c : text)
    if (HexDigitValue(c) < 0 || (c >= 'a' && c <= 'f')) return false;
  return true;
}

// Checks the values of an addition; "" when they are sound.
std::string CheckAddition(const std::vector<std::string>& args,
                          PaperFormat* format) {
  format->width = Decimal(args[5], kMaxLabelWidth);
  if (format->width == 0) return "width must be 1 to 255 mm: " + args[5];
  format->height = Decimal(args[7], INT32_MAX);
  if (format->height == 0)
    return "height must be a whole number of mm: " + args[7];
  format->id = args[9];
  // Needs the name already stored in the format, since its length goes into the identifier. Just
  // the first kIdSizePart characters of this text are compared.
  std::string expected = BuildLabelFormatId(format->name.size(), format->width,
                                            format->height, 0, 0);
  // The length is tested first: the substr below would throw on an identifier shorter than
  // kIdSizePart.
  if (format->id.size() != kLabelFormatIdLength ||
      format->id.compare(0, kIdSizePart, expected, 0, kIdSizePart) != 0 ||
      !IsUpperHex(std::string_view(format->id).substr(kIdSizePart)))
    return "identifier does not fit the name and size: " + format->id;
  return "";
}

// Tabs separate the fields of a stored line and a newline ends it, so neither may appear raw in a
// name. The backslash is doubled to keep the reverse unambiguous: a real tab becomes \t, while a
// typed backslash and t become \\t.
std::string Escape(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '\t')
      out += "\\t";
    else if (c == '\n')
      out += "\\n";
    else
      out += c;
  }
  return out;
}

// Reverses Escape. Returns false on an escape that Escape does not write, and `out` then holds the
// part decoded so far.
bool Unescape(std::string_view text, std::string* out) {
  out->clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out->push_back(text[i]);
      continue;
    }
    // Steps onto the character after the backslash; a backslash at the very end has none.
    if (++i == text.size()) return false;
    char c = text[i];
    if (c != '\\' && c != 't' && c != 'n') return false;
    out->push_back(c == 't' ? '\t' : c == 'n' ? '\n' : '\\');
  }
  return true;
}

bool ParseFormatLine(std::string_view line, PaperFormat* format) {
  // The views point into the caller's text; the format gets its own copies below.
  std::string_view fields[kFieldCount];
  for (int i = 0; i < kFieldCount - 1; ++i) {
    std::size_t tab = line.find('\t');
    if (tab == std::string_view::npos) return false;
    fields[i] = line.substr(0, tab);
    line.remove_prefix(tab + 1);
  }
  fields[kFieldCount - 1] = line;
  format->id = fields[0];
  // Stored sizes need only be positive and fit INT32_MAX. The label width limit and the identifier
  // check apply to new entries, in CheckAddition.
  format->width = Decimal(fields[1], INT32_MAX);
  format->height = Decimal(fields[2], INT32_MAX);
  return format->width > 0 && format->height > 0 &&
         Unescape(fields[3], &format->printer) &&
         Unescape(fields[4], &format->name);
}

// Returns non-zero on failure. The caller then reports errno, so no call that could change it
// belongs between the failing step and the return.
int WriteFormats(const std::string& path, const std::string& content) {
  FileOps& ops = RealFileOps();
  // A fixed name: a killed run leaves at most one, which the next clears.
  std::string temp = TempPathFor(path);
  int fd = CreateTempFile(ops, temp);
  if (fd < 0) return -1;
  // The new name reaches the disk before the caller hears of success.
  if (CommitFile(ops, fd, temp, path, content) != 0) return -1;
  // A failure here still fails the run, although CommitFile has already succeeded.
  return ops.SyncFolders();
}

}  // namespace

std::optional<PaperCall> ParseCall(const std::vector<std::string>& args,
                                   std::string* error) {
  PaperCall call;
  call.add = args.size() == kAddArgCount;
  if (!call.add && args.size() != kDeleteArgCount)
    return Refuse(error, "expected 6 or 12 arguments, got " +
                             std::to_string(args.size()));
  // Both accepted counts are even, so each option has a value after it. For i = 8 the table index
  // is 4, "-specid", and a mismatch is reported as argument 9.
  for (std::size_t i = 0; i < args.size(); i += 2) {
    const char* option = call.add ? kAddOptions[i / 2] : kDeleteOptions[i / 2];
    if (args[i] != option)
      return Refuse(error, "argument " + std::to_string(i + 1) + " is \"" +
                               args[i] + "\" where \"" + option + "\" belongs");
  }
  PaperFormat& format = call.format;
  format.printer = args[1];
  format.name = args[3];
  if (format.printer.empty()) return Refuse(error, "empty printer name");
  // The limit counts bytes, so a UTF-8 name with accented letters reaches it with fewer
  // characters.
  if (format.name.empty() || format.name.size() > kMaxLabelNameLength)
    return Refuse(error, "label format name must have 1 to 32 bytes");
  // The value is only checked here; neither ApplyCall nor RunPaperRegistry acts on it.
  if (args.back() != "0" && args.back() != "1")
    return Refuse(error, "-show takes 0 or 1: " + args.back());
  // Runs after the name has been stored and its length checked, because the expected identifier
  // depends on that length. A deletion needs only the printer and the name.
  if (call.add) {
    std::string why = CheckAddition(args, &format);
    if (!why.empty()) return Refuse(error, why);
  }
  return call;
}

std::string FormatFormats(const std::vector<PaperFormat>& formats) {
  std::string text;
  for (const PaperFormat& f : formats) {
    // The identifier needs no escaping: CheckAddition or the splitting on reading has already kept
    // tabs and newlines out of it.
    text += f.id + "\t" + std::to_string(f.width) + "\t" +
            std::to_string(f.height) + "\t" + Escape(f.printer) + "\t" +
            Escape(f.name) + "\n";
  }
  return text;
}

// Empty text is a valid list without entries. On false, `formats` keeps the lines read before the
// bad one, so the caller must not use it.
bool ParseFormats(std::string_view text, std::vector<PaperFormat>* formats) {
  formats->clear();
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    // FormatFormats ends each line with a newline, so a last line without one counts as damage,
    // such as a file cut short.
    if (end == std::string_view::npos) return false;
    PaperFormat format;
    if (!ParseFormatLine(text.substr(0, end), &format)) return false;
    formats->push_back(std::move(format));
    text.remove_prefix(end + 1);
  }
  return true;
}

void ApplyCall(const PaperCall& call, std::vector<PaperFormat>* formats) {
  // Printer and name together are the key. Erasing first makes an addition replace its earlier
  // entry, which moves to the end; the same name on another printer stays. Deleting an entry that
  // is not there changes nothing.
  std::erase_if(*formats, [&](const PaperFormat& f) {
    return f.printer == call.format.printer && f.name == call.format.name;
  });
  if (call.add) formats->push_back(call.format);
}

std::string FormatsPathBeside(std::string_view program_path) {
  std::size_t slash = program_path.rfind('/');
  // "bin/tool" gives "bin/", "/tool" gives "/", and a bare "tool" gives "./", the current folder.
  std::string path(slash == std::string_view::npos
                       ? std::string_view("./")
                       : program_path.substr(0, slash + 1));
  return path.append(kFormatsFileName);
}

int RunPaperRegistry(const std::vector<std::string>& args,
                     const std::string& formats_path, std::ostream& err) {
  std::string error;
  std::optional<PaperCall> call = ParseCall(args, &error);
  if (!call) {
    err << "ztpapertoolcups: " << error << "\n"
        << "usage: ztpapertoolcups -P printer -n name -w mm -h mm -specid id "
           "-show 1\n"
        << "       ztpapertoolcups -P printer -d name -show 1\n";
    return kExitBadCall;
  }
  std::string content;
  ReadStatus read = ReadFile(RealFileOps(), formats_path, &content);
  std::vector<PaperFormat> formats;
  // A file that does not exist yet counts as an empty list, so the first addition can create it.
  // errno is still the one left by ReadFile, so keep other calls from coming in between.
  if ((read == ReadStatus::kOpenFailed && errno != ENOENT) ||
      read == ReadStatus::kReadFailed) {
    err << "ztpapertoolcups: " << formats_path << ": " << std::strerror(errno)
        << "\n";
    return kExitFileError;
  }
  // Ends the run before anything is written, so a damaged file stays as it is instead of being
  // replaced by the entries that could be read.
  if (!ParseFormats(content, &formats)) {
    err << "ztpapertoolcups: " << formats_path << ": damaged formats file\n";
    return kExitFileError;
  }
  ApplyCall(*call, &formats);
  if (WriteFormats(formats_path, FormatFormats(formats)) != 0) {
    err << "ztpapertoolcups: " << formats_path << ": " << std::strerror(errno)
        << "\n";
    return kExitFileError;
  }
  return kExitDone;
}

}  // namespace zt::standin
