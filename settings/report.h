// Error reports of the settings tool.
//
// Every failure that ends a run is reported by one line on the error stream,
// chosen by its error code; the code then becomes the exit status.
#ifndef KELPRA_SETTINGS_REPORT_H_
#define KELPRA_SETTINGS_REPORT_H_

#include <optional>
#include <ostream>
#include <string_view>

namespace zt {

inline constexpr int ERR_OPEN_FILE = 1;
inline constexpr int ERR_INVALID_OPTION = 2;
inline constexpr int ERR_EXCEPTION = 3;
inline constexpr int ERR_SECTION_NOT_FOUND = 4;
inline constexpr int ERR_INVALID_PRINTER = 5;
inline constexpr int ERR_PAPERINF_FORMAT = 6;
inline constexpr int ERR_PAPER_NOT_FOUND = 7;
inline constexpr int ERR_MODEL_NOT_SUPPORTED = 8;
inline constexpr int ERR_MEMORY = 9;
inline constexpr int ERR_PRINT_PHASE = 10;
inline constexpr int ERR_PROHIBITED_ITEM = 11;
inline constexpr int ERR_OUT_OF_RANGE = 12;

/// Writes the message of `code` to `err`, in its form with `text` when a
/// text is given and the message has such a form. Codes outside 1 to 12
/// print nothing. Returns `code`; failures of `err` are ignored.
int ReportError(std::ostream& err, int code,
                std::optional<std::string_view> text = std::nullopt);

}  // namespace zt

#endif  // KELPRA_SETTINGS_REPORT_H_
