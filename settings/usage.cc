// SPDX-License-Identifier: Apache-2.0
#include "settings/usage.h"

#include <algorithm>
#include <cstring>

namespace zt {
namespace {

// Columns of the listing; longer texts are printed whole.
constexpr std::size_t kOptionWidth = 6;
constexpr std::size_t kValueWidth = 9;
constexpr std::string_view kBlanks = "         ";
static_assert(kBlanks.size() >= std::max(kOptionWidth, kValueWidth));
// The rows before CutAtEnd (Copies, Language, CutLabel) are not listed.
constexpr int kFirstListedRow = kCutAtEndIndex;

// The text goes out through a fixed buffer, written to the stream whenever
// it fills: no line, and not the whole listing, is built as a string of its
// own, however many custom label formats there are.
class Output {
 public:
  explicit Output(std::ostream& out) : out_(out) {}
  ~Output() { Flush(); }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  Output& operator<<(std::string_view text) {
    while (text.size() > kBufferSize - used_) {
      std::size_t part = kBufferSize - used_;
      std::memcpy(buffer_ + used_, text.data(), part);
      used_ += part;
      text.remove_prefix(part);
      Flush();
    }
    std::memcpy(buffer_ + used_, text.data(), text.size());
    used_ += text.size();
    return *this;
  }

  // `text` left-aligned in a field of `width` characters.
  Output& Padded(std::string_view text, std::size_t width) {
    *this << text;
    if (text.size() < width) *this << kBlanks.substr(0, width - text.size());
    return *this;
  }

  void Flush() {
    out_.write(buffer_, static_cast<std::streamsize>(used_));
    used_ = 0;
  }

 private:
  static constexpr std::size_t kBufferSize = 65536;
  std::ostream& out_;
  std::size_t used_ = 0;
  char buffer_[kBufferSize];
};

// "   <value> : <display>"
void ValueLine(Output& out, std::string_view value, std::string_view display) {
  out << "   ";
  out.Padded(value, kValueWidth) << " : " << display << "\n";
}

// " <option> : <key>", or " <option> " when there is no key.
void OptionLine(Output& out, std::string_view option, const char* key) {
  out << " ";
  out.Padded(option, kOptionWidth);
  if (key == nullptr)
    out << " \n";
  else
    out << " : " << key << "\n";
}

void OptionLines(Output& out, const RcInfo& rc, const CustomMediaList& media) {
  for (int i = kFirstListedRow; i < rc.nItemCount && i < kParamItemCount; ++i) {
    const ParamItem& item = rc.pItems[i];
    if (item.pszCommand == nullptr) continue;
    OptionLine(out, item.pszCommand, item.pszName);
    if (item.nValueCount == 0) out << "   numerical value\n";
    for (int v = 0; v < item.nValueCount; ++v)
      ValueLine(out, item.ppszValue[v], item.ppszDisplay[v]);
  }
  for (int i = 0, count = media.nCount(); i < count; ++i) {
    std::string_view name = media.Entry(i).szName;
    ValueLine(out, name, name);
  }
  OptionLine(out, "-rcfile", nullptr);
  out << "   ";
  out.Padded("The rc file full path", kValueWidth) << "\n";
}

}  // namespace

int PrintUsage(std::string_view program, std::ostream& out,
               std::optional<std::string_view> printer, int brief,
               const RcInfo& rc, const CustomMediaList& media) {
  {
    Output text(out);
    if (printer.has_value())
      text << "Usage on " << *printer << ":\n";
    else
      text << "Usage:\n";
    text << program << " -P " << printer.value_or("[printer name]")
         << " <[option command] [setting]>...\n\n";
    if (brief != 1) OptionLines(text, rc, media);
  }
  out.flush();
  return 0;
}

}  // namespace zt
