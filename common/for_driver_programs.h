// SPDX-License-Identifier: Apache-2.0
// Functions of the settings module that neither ztsettings nor ztpapertoollpr
// calls: the driver's other programs (its print filter among them) are built
// against the module and use them, so they are kept here, apart from the
// operations that the tools rest on (ztfiletool.h).
#ifndef KELPRA_COMMON_FOR_DRIVER_PROGRAMS_H_
#define KELPRA_COMMON_FOR_DRIVER_PROGRAMS_H_

#include <string>

#include "common/ztfiletool.h"

namespace zt {

/// The text of a row's current value, copied to `pszBuf` when it has fewer
/// than `nSize` - 1 characters. 0, or -1 (no value, or too long).
int GetParamItemValue(int index, const RcInfo* pRcInfo, std::string* pszBuf,
                      std::size_t nSize);

/// The code of a row's current value as an unsigned 16-bit number, or -1.
int GetParamItemCode(int index, const RcInfo* pRcInfo);

/// Whether `value` lies in the "{...}" list `list`: kinds 0 and 2 compare
/// texts, kind 1 numbers and "lo~hi" ranges (and then overwrites the list's
/// separators with NUL bytes). 1 or 0.
int IsParamValueInList(int kind, const std::string* value, std::string* list);

/// Appends to the debug log that the driver's programs share,
/// "/tmp/rederiza_lprng_debuglog.txt", which it opens on the first call
/// (created for its owner only, never through a symbolic link). Ends the
/// process with status 1 when the file cannot be opened or written.
int DebugLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace zt

#endif  // KELPRA_COMMON_FOR_DRIVER_PROGRAMS_H_
