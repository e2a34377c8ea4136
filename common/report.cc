// SPDX-License-Identifier: Apache-2.0
#include "common/report.h"

#include <string>

namespace zt {
namespace {

struct Message {
  // The text goes between these two parts; both empty when the code has no
  // form with a text.
  const char* before_text;
  const char* after_text;
  const char* without_text;
};

// By code, from 1.
constexpr Message kMessages[] = {
    {"Error: ", " :cannot open file !!\n", "Error: cannot open file !!\n"},
    {"Error: ", " :invalid option !!\n", "Error: invalid option !!\n"},
    {"", "", "Error: exception handling !!\n"},
    {"", "", "Error: section not found !!\n"},
    {"", "", "Error: invalid printer name at rc-file !!\n"},
    {"Error: ", " :invalid format found in paperinf !!\n", nullptr},
    {"Error: ", ": paper info not found in paperinf !!\n", nullptr},
    {"Error: ", ": this model is not supported !!\n", nullptr},
    {"", "", "Error: memory allocation failed !!\n"},
    {"", "", "Error: error occurred at print phase !!\n"},
    {"Error: ", " :prohibited item is selected !!\n",
     "Error: prohibited item is selected !!\n"},
    {"Error: ", " :out of setting range !!\n",
     "Error: out of setting range !!\n"},
    {"Error: ", " :locked by another run for too long, nothing changed !!\n",
     "Error: locked by another run for too long, nothing changed !!\n"},
};
constexpr int kMessageCount = static_cast<int>(std::size(kMessages));
static_assert(kMessageCount == ERR_LOCK_TIMEOUT);

}  // namespace

int ReportError(std::ostream& err, int code,
                std::optional<std::string_view> text) {
  if (code < 1 || code > kMessageCount) return code;
  const Message& message = kMessages[code - 1];
  bool has_text_form = *message.after_text != '\0';
  std::string line;
  if (has_text_form && (text.has_value() || message.without_text == nullptr)) {
    // Codes 6 to 8 always come with a text; without one it is empty.
    line.append(message.before_text);
    line.append(text.value_or(""));
    line.append(message.after_text);
  } else {
    line = message.without_text;
  }
  err << line;
  err.flush();
  return code;
}

}  // namespace zt
