#include "settings/usage.h"

#include <string>

namespace zt {
namespace {

// Columns of the listing; longer texts are printed whole.
constexpr std::size_t kOptionWidth = 6;
constexpr std::size_t kValueWidth = 9;
// Rows before this index are not listed.
constexpr int kFirstListedRow = 3;

std::string Padded(std::string_view text, std::size_t width) {
  std::string padded(text);
  if (padded.size() < width) padded.resize(width, ' ');
  return padded;
}

// "   <value> : <display>"
std::string ValueLine(std::string_view value, std::string_view display) {
  std::string line = "   ";
  return line.append(Padded(value, kValueWidth))
      .append(" : ")
      .append(display)
      .append("\n");
}

// " <option> : <key>", or " <option> " when there is no key.
std::string OptionLine(std::string_view option, const char* key) {
  std::string line = " ";
  line.append(Padded(option, kOptionWidth));
  if (key == nullptr) return line.append(" \n");
  return line.append(" : ").append(key).append("\n");
}

std::string OptionLines(const RcInfo& rc, const CustomMediaList& media) {
  std::string text;
  for (int i = kFirstListedRow; i < rc.nItemCount && i < kParamItemCount; ++i) {
    const ParamItem& item = rc.pItems[i];
    if (item.pszCommand == nullptr) continue;
    text += OptionLine(item.pszCommand, item.pszName);
    if (item.nValueCount == 0) text += "   numerical value\n";
    for (int v = 0; v < item.nValueCount; ++v)
      text += ValueLine(item.ppszValue[v], item.ppszDisplay[v]);
  }
  for (const CustomMedia& entry : media.pEntries)
    text += ValueLine(entry.szName, entry.szName);
  text += OptionLine("-rcfile", nullptr);
  text.append("   ").append(Padded("The rc file full path", kValueWidth));
  text += "\n";
  return text;
}

}  // namespace

int PrintUsage(std::string_view program, std::ostream& out,
               std::optional<std::string_view> printer, int brief,
               const RcInfo& rc, const CustomMediaList& media) {
  std::string text;
  if (printer.has_value())
    text.append("Usage on ").append(*printer).append(":\n");
  else
    text.append("Usage:\n");
  text.append(program)
      .append(" -P ")
      .append(printer.value_or("[printer name]"))
      .append(" <[option command] [setting]>...\n\n");
  if (brief != 1) text += OptionLines(rc, media);
  out << text;
  out.flush();
  return 0;
}

}  // namespace zt
