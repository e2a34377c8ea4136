// SPDX-License-Identifier: Apache-2.0
// Error reports of the settings tool.
//
// Every failure that ends a run is reported by one line on the error stream,
// chosen by its error code; the code then becomes the exit status.
#ifndef KELPRA_COMMON_REPORT_H_
#define KELPRA_COMMON_REPORT_H_

#include <optional>
#include <ostream>
#include <string_view>

namespace zt {

/// The error codes; each is also the exit status of a run that it ends.
enum : int {
  ERR_OPEN_FILE = 1,
  ERR_INVALID_OPTION,
  ERR_EXCEPTION,
  ERR_SECTION_NOT_FOUND,
  ERR_INVALID_PRINTER,
  ERR_PAPERINF_FORMAT,
  ERR_PAPER_NOT_FOUND,
  ERR_MODEL_NOT_SUPPORTED,
  ERR_MEMORY,
  ERR_PRINT_PHASE,
  ERR_PROHIBITED_ITEM,
  ERR_OUT_OF_RANGE,  // 12
  // A folder of the run's files stayed locked by another process for the
  // whole of the lock wait bound (kLockWaitBound): the run changed nothing.
  ERR_LOCK_TIMEOUT,  // 13
};

/// Writes the message of `code` to `err`, in its form with `text` when a
/// text is given and the message has such a form. Codes outside 1 to 13
/// print nothing. Returns `code`; failures of `err` are ignored.
int ReportError(std::ostream& err, int code,
                std::optional<std::string_view> text = std::nullopt);

}  // namespace zt

#endif  // KELPRA_COMMON_REPORT_H_
