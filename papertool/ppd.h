// SPDX-License-Identifier: Apache-2.0
// Custom page sizes in PostScript Printer Description (PPD) files.
//
// Neither command of the tool uses these routines; they serve whoever
// prepares a printer's PPD file.
#ifndef KELPRA_PAPERTOOL_PPD_H_
#define KELPRA_PAPERTOOL_PPD_H_

#include <string>
#include <string_view>

#include "filesafety/file_ops.h"

namespace zt {

/// Margin values of the option ZtMargin run up to this one.
inline constexpr long kMaxMargin = 30;
/// The lowest margin value ever constrained.
inline constexpr long kMinMargin = 3;
/// Start of a PPD page size line.
inline constexpr std::string_view kPageSizeKeyword = "*PageSize";

/// Writes to `fd` the constraint lines
/// "*UIConstraints:\t*ZtMargin <m>\t*PageSize <page_size>" that forbid the
/// margins m from (n + 1) / 2 (but at least 3) up to 30 with `page_size`.
/// Returns 0, or -1 when a write fails (errno tells why).
int WriteMarginConstraints(FileOps& ops, int fd, std::string_view page_size,
                           long n);

/// Lists the custom label formats among the page sizes of the PPD file at
/// `ppd_path` in the file "<ppd_path>.list": three lines each, the name, the
/// width and the height in mm, in the order of the PPD file. The list file is
/// replaced whole (mode 0666). Returns the number of formats listed, or -1
/// when the PPD file cannot be opened or read or the list file cannot be
/// written (errno tells why; the list file is then as it was).
int ListCustomPageSizes(FileOps& ops, const std::string& ppd_path);

}  // namespace zt

#endif  // KELPRA_PAPERTOOL_PPD_H_
