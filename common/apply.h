// SPDX-License-Identifier: Apache-2.0
// Application of the command line's option pairs to the settings.
#ifndef KELPRA_COMMON_APPLY_H_
#define KELPRA_COMMON_APPLY_H_

#include <ostream>
#include <span>
#include <string>

#include "common/printer_settings.h"
#include "common/ztfiletool.h"

namespace zt {

/// Applies the pairs (args[3], args[4]), (args[5], args[6]), ... in order,
/// each held against the bounds and allowed values that the function file
/// set. `-media` may also name one of the custom label formats `formats`.
/// Returns 0 when every pair was applied, or the error code of the first
/// refused pair (ERR_INVALID_OPTION, ERR_PROHIBITED_ITEM or
/// ERR_OUT_OF_RANGE) after reporting it with the option and the value to
/// `err`.
int ApplyCommandParameters(std::span<const std::string> args, RcInfo* rc,
                           const CustomMediaList& formats, std::ostream& err);

}  // namespace zt

#endif  // KELPRA_COMMON_APPLY_H_
