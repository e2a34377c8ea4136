// SPDX-License-Identifier: Apache-2.0
#include "common/apply.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "common/report.h"

namespace zt {
namespace {

// Whether the base-10 number that `text` starts with fits a signed 32-bit
// integer (a text without digits is 0, which does).
bool FitsInt32(const std::string& text) {
  errno = 0;
  long long number = std::strtoll(text.c_str(), nullptr, 10);
  return errno != ERANGE && number >= INT32_MIN && number <= INT32_MAX;
}

// One pair: 0, or the module's result -1, -2 or -3.
int ApplyPair(int index, const std::string& value, RcInfo* rc,
              const CustomMediaList& formats) {
  if (index == kMediaSizeIndex) return ChooseMediaSize(rc, value, formats);
  int type = GetParamType(index, rc);
  if (type == PARAM_TYPE_RANGE) {
    // A number that does not fit 32 bits would wrap into the bounds.
    if (!FitsInt32(value)) return -3;
    return SetRangeValue(index, value, rc, 1);
  }
  if (type == PARAM_TYPE_SELECT) return ApplySelectValue(index, value, rc);
  return -1;
}

int ErrorCode(int result) {
  switch (result) {
    case -2:
      return ERR_PROHIBITED_ITEM;
    case -3:
      return ERR_OUT_OF_RANGE;
    default:
      return ERR_INVALID_OPTION;
  }
}

}  // namespace

int ApplyCommandParameters(std::span<const std::string> args, RcInfo* rc,
                           const CustomMediaList& formats, std::ostream& err) {
  for (std::size_t i = kFirstPairPosition; i + 1 < args.size(); i += 2) {
    const std::string& option = args[i];
    const std::string& value = args[i + 1];
    if (option == kRcFileOption) continue;
    int index = FindCommandIndex(*rc, option);
    int result = index < 0 ? -1 : ApplyPair(index, value, rc, formats);
    DebugTrace("ApplyCommandParameters: index(%d) nRet(%d)\n", index, result);
    if (result != 0)
      return ReportError(err, ErrorCode(result), option + " " + value);
  }
  return 0;
}

}  // namespace zt
