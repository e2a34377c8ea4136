// SPDX-License-Identifier: Apache-2.0
// The usage text of the settings tool.
#ifndef KELPRA_SETTINGS_USAGE_H_
#define KELPRA_SETTINGS_USAGE_H_

#include <optional>
#include <ostream>
#include <string_view>

#include "common/ztfiletool.h"

namespace zt {

/// Writes the usage text to `out`: the header and the synopsis, and unless
/// `brief` is 1 every listed option with its values, the custom label
/// formats of `media` and the rc file option. `printer` is the printer name
/// of the full form. Returns 0; write errors are ignored.
int PrintUsage(std::string_view program, std::ostream& out,
               std::optional<std::string_view> printer, int brief,
               const RcInfo& rc, const CustomMediaList& media);

}  // namespace zt

#endif  // KELPRA_SETTINGS_USAGE_H_
