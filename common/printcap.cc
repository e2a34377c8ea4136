// SPDX-License-Identifier: Apache-2.0
#include "common/printcap.h"

#include <set>

namespace zt {
namespace {

constexpr std::string_view kWhitespace = " \t\r\n\v\f";
// Bytes that LPRng takes for no part of a name.
constexpr std::string_view kNotInName = "#=@";
constexpr std::string_view kIncludeWord = "include";
// The entry that lists LPRng's queues (in any case), and no queue itself.
constexpr std::string_view kAllEntry = "all";
// Longest include line followed, and most files read for one printcap.
constexpr std::size_t kMaxIncludeLineLength = 65536;
constexpr std::size_t kMaxPrintcapFiles = 64;

bool IsWhitespace(char c) {
  return kWhitespace.find(c) != std::string_view::npos;
}

// ASCII punctuation, as C's ispunct() in the "C" locale.
bool IsPunctuation(char c) {
  auto b = static_cast<unsigned char>(c);
  bool alnum = (b >= '0' && b <= '9') || (b >= 'a' && b <= 'z') ||
               (b >= 'A' && b <= 'Z');
  return b > 0x20 && b < 0x7F && !alnum;
}

// Whether `text` begins with `word` (lower case), in any case.
bool StartsWithWord(std::string_view text, std::string_view word) {
  if (text.size() < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != word[i]) return false;
  }
  return true;
}

bool IsIncludeWord(std::string_view text) {
  return StartsWithWord(text, kIncludeWord) &&
         text.size() > kIncludeWord.size() &&
         IsWhitespace(text[kIncludeWord.size()]);
}

// LPRng takes names in any case for its list of queues.
bool IsAllEntry(std::string_view name) {
  return name.size() == kAllEntry.size() && StartsWithWord(name, kAllEntry);
}

// One name of an entry, read a byte at a time: blanks around it are
// dropped, and no more of it is kept than a queue name may hold.
class NameReader {
 public:
  void Add(char c) {
    if (IsWhitespace(c)) {
      blank_after_ = started_;
      return;
    }
    if (blank_after_ || c == '\0' ||
        kNotInName.find(c) != std::string_view::npos)
      invalid_ = true;
    started_ = true;
    if (text_.size() < kMaxQueueNameLength)
      text_ += c;
    else
      too_long_ = true;
  }
  // LPRng takes it for a name.
  bool Valid() const { return started_ && !invalid_; }
  bool Offered() const { return Valid() && !too_long_ && !IsAllEntry(text_); }
  std::string_view Text() const { return text_; }
  void Clear() { *this = NameReader(); }

 private:
  std::string text_;
  bool started_ = false;
  bool blank_after_ = false;  // a blank followed the name's first byte
  bool invalid_ = false;
  bool too_long_ = false;
};

// Reads a printcap file's lines in order and passes on its queue names and
// the files that its include lines name.
class PrintcapParser {
 public:
  using IncludeVisitor = std::function<void(const std::string& path)>;
  PrintcapParser(const QueueNameVisitor& visit, IncludeVisitor include)
      : visit_(visit), include_(std::move(include)) {}

  // One line of the file, without its newline.
  void Line(std::string_view line);
  void End() {
    if (continued_) EndLogicalLine();
  }

 private:
  // What the line being read is, once its first non-blank byte is known.
  enum class Part { kUndecided, kNames, kFields, kComment, kInclude };

  void Text(std::string_view text);
  void Begin(std::string_view text);
  void Names(std::string_view text);
  void EndName();
  void EndLogicalLine();

  const QueueNameVisitor& visit_;
  IncludeVisitor include_;
  bool continued_ = false;  // the last line ended in a backslash
  Part part_ = Part::kUndecided;
  bool names_open_ = false;  // the entry's names go on over "|" lines
  bool first_name_ = false;  // the next name is the entry's first
  bool queue_ = false;       // the entry is a queue
  NameReader name_;
  std::string include_line_;
  bool include_too_long_ = false;
};

void PrintcapParser::Line(std::string_view line) {
  // A backslash before the newline (or before a carriage return that ends
  // the line, which stays) joins the next line to this one.
  bool continues = false;
  if (line.ends_with('\\')) {
    line.remove_suffix(1);
    continues = true;
  } else if (line.ends_with("\\\r")) {
    Text(line.substr(0, line.size() - 2));
    line = "\r";
    continues = true;
  }
  Text(line);
  continued_ = continues;
  if (!continues) EndLogicalLine();
}

void PrintcapParser::Text(std::string_view text) {
  if (part_ == Part::kUndecided) {
    std::size_t first = text.find_first_not_of(kWhitespace);
    if (first == std::string_view::npos) return;
    Begin(text.substr(first));
    return;
  }
  if (part_ == Part::kNames) {
    Names(text);
  } else if (part_ == Part::kInclude && !include_too_long_) {
    include_too_long_ =
        include_line_.size() + text.size() > kMaxIncludeLineLength;
    if (!include_too_long_) include_line_ += text;
  }
}

// The first non-blank byte of a line decides what the line is.
void PrintcapParser::Begin(std::string_view text) {
  char c = text[0];
  if (c == '#') {
    part_ = Part::kComment;
  } else if (c == ':' || (c == '|' && !names_open_)) {
    // Fields, of the entry before or of none.
    names_open_ = false;
    part_ = Part::kFields;
  } else if (c == '|') {
    // More names of the entry before: the name before this "|" ended with
    // its line.
    part_ = Part::kNames;
    Names(text.substr(1));
  } else if (IsIncludeWord(text)) {
    names_open_ = false;
    part_ = Part::kInclude;
    include_line_.clear();
    include_too_long_ = false;
    Text(text.substr(kIncludeWord.size()));
  } else {
    names_open_ = true;
    first_name_ = true;
    part_ = Part::kNames;
    Names(text);
  }
}

void PrintcapParser::Names(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '|') {
      EndName();
    } else if (c == ':') {
      EndName();
      names_open_ = false;
      part_ = Part::kFields;
      return;
    } else {
      name_.Add(c);
    }
  }
}

void PrintcapParser::EndName() {
  if (first_name_) {
    first_name_ = false;
    queue_ = name_.Valid() && !IsPunctuation(name_.Text()[0]) &&
             !IsAllEntry(name_.Text());
  }
  if (queue_ && name_.Offered()) visit_(name_.Text());
  name_.Clear();
}

void PrintcapParser::EndLogicalLine() {
  if (part_ == Part::kNames) EndName();
  if (part_ == Part::kInclude && !include_too_long_) {
    // Each word a file; LPRng takes absolute paths only.
    std::string_view rest = include_line_;
    while (!rest.empty()) {
      std::size_t start = rest.find_first_not_of(kWhitespace);
      if (start == std::string_view::npos) break;
      rest.remove_prefix(start);
      std::size_t end = std::min(rest.find_first_of(kWhitespace), rest.size());
      if (rest[0] == '/') include_(std::string(rest.substr(0, end)));
      rest.remove_prefix(end);
    }
  }
  part_ = Part::kUndecided;
}

// Passes each line of `lines`, without its newline, to `parser`.
void ParseLines(std::string_view lines, PrintcapParser* parser) {
  while (!lines.empty()) {
    std::size_t newline = lines.find('\n');
    if (newline == std::string_view::npos) newline = lines.size();
    parser->Line(lines.substr(0, newline));
    lines.remove_prefix(std::min(newline + 1, lines.size()));
  }
}

// Reads one file of the printcap at `depth` (0 for the printcap itself);
// `read` holds the files read so far, each of which is read once.
void ReadPrintcapFile(FileOps& ops, const std::string& path,
                      const QueueNameVisitor& visit, int depth,
                      std::set<std::string>* read) {
  if (depth > kMaxPrintcapIncludeDepth || read->size() >= kMaxPrintcapFiles ||
      !read->insert(path).second)
    return;
  int fd = OpenDriverFile(ops, path);
  if (fd < 0) return;
  PrintcapParser parser(visit, [&](const std::string& included) {
    ReadPrintcapFile(ops, included, visit, depth + 1, read);
  });
  // A read error ends the file like its end.
  ReadLineBlocks(ops, fd, [&](std::string_view lines) {
    ParseLines(lines, &parser);
    return true;
  });
  parser.End();
  ops.Close(fd);
}

}  // namespace

std::vector<std::string> PrintcapQueueNames(std::string_view text) {
  std::vector<std::string> names;
  std::set<std::string, std::less<>> seen;
  QueueNameVisitor visit = [&](std::string_view name) {
    if (seen.emplace(name).second) names.emplace_back(name);
  };
  PrintcapParser parser(visit, [](const std::string&) {});
  ParseLines(text, &parser);
  parser.End();
  return names;
}

void ReadPrintcapQueueNames(FileOps& ops, const std::string& path,
                            const QueueNameVisitor& visit) {
  std::set<std::string> read;
  ReadPrintcapFile(ops, path, visit, 0, &read);
}

}  // namespace zt
