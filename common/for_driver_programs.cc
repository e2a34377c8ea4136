// SPDX-License-Identifier: Apache-2.0
#include "common/for_driver_programs.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstdint>

namespace zt {
namespace {

constexpr const char* kDebugLogPath = "/tmp/rederiza_lprng_debuglog.txt";

}  // namespace

namespace {

// The text of a row's current value, or false when it has none.
bool CurrentValueText(int index, const RcInfo* pRcInfo, std::string* text) {
  int type = GetParamType(index, pRcInfo);
  if (type == PARAM_TYPE_INVALID) return false;
  const ParamItem& item = pRcInfo->pItems[index];
  if (type == PARAM_TYPE_SELECT || type == PARAM_TYPE_FIXED) {
    if (item.ppszDisplay == nullptr || item.nSelect < 0 ||
        item.nSelect >= item.nValueCount)
      return false;
    *text = item.ppszDisplay[item.nSelect];
    return true;
  }
  if (item.nMin > item.nMax || item.nValue < item.nMin ||
      item.nValue > item.nMax)
    return false;
  *text = std::to_string(item.nValue);
  return true;
}

}  // namespace

int GetParamItemValue(int index, const RcInfo* pRcInfo, std::string* pszBuf,
                      std::size_t nSize) {
  // The line numbers are fixed message text (see kModuleSource).
  if (pRcInfo == nullptr) AssertFail("pRcInfo", 654, "GetParamItemValue");
  if (pszBuf == nullptr) AssertFail("pszBuf", 655, "GetParamItemValue");
  if (nSize == 0) AssertFail("nSize", 656, "GetParamItemValue");
  std::string text;
  if (!CurrentValueText(index, pRcInfo, &text)) return -1;
  if (text.size() >= nSize - 1) {
    DebugTrace("ERROR: Insufficient buffer size.\n");
    return -1;
  }
  *pszBuf = text;
  return 0;
}

int GetParamItemCode(int index, const RcInfo* pRcInfo) {
  if (pRcInfo == nullptr) return -1;
  for (int i = 0; i < kParamItemCount; ++i) {
    const ParamItem& item = pRcInfo->pItems[i];
    if (item.nId != index) continue;
    int type = item.nType;
    if (type == PARAM_TYPE_SELECT && item.nSelect >= 0 &&
        item.nSelect < item.nValueCount)
      return static_cast<std::uint16_t>(item.pnCode[item.nSelect]);
    if (type == PARAM_TYPE_RANGE)
      return static_cast<std::uint16_t>(item.nValue);
    return -1;
  }
  return -1;
}

namespace {

// Kind 1: does `number` lie in one of the elements "7", "1~99", "5~"?
// Writes NUL bytes over the separators it passes: the callers know their
// list comes back cut up so.
int NumberInList(std::int16_t number, std::string* list, std::size_t open,
                 std::size_t close) {
  (*list)[close] = '\0';
  std::size_t pos = open + 1;
  while (pos <= close) {
    std::size_t comma = list->find(',', pos);
    std::size_t end =
        (comma == std::string::npos || comma > close) ? close : comma;
    std::string_view element(list->data() + pos, end - pos);
    std::size_t tilde = element.find('~');
    auto low = static_cast<std::int16_t>(ToNumber(element.substr(0, tilde)));
    auto high = low;
    if (tilde != std::string_view::npos) {
      (*list)[pos + tilde] = '\0';
      std::string_view upper = element.substr(tilde + 1);
      if (!upper.empty()) high = static_cast<std::int16_t>(ToNumber(upper));
    }
    if (end < close) (*list)[end] = '\0';
    if (number >= std::min(low, high) && number <= std::max(low, high))
      return 1;
    pos = end + 1;
  }
  return 0;
}

}  // namespace

int IsParamValueInList(int kind, const std::string* value, std::string* list) {
  if (value == nullptr || list == nullptr) return 0;
  std::size_t open = list->find('{');
  std::size_t close = list->find('}');
  if (open == std::string::npos || close == std::string::npos || close < open)
    return 0;
  if (kind == PARAM_TYPE_RANGE)
    return NumberInList(static_cast<std::int16_t>(ToNumber(*value)), list, open,
                        close);
  if (kind != PARAM_TYPE_SELECT && kind != PARAM_TYPE_FIXED) return 0;
  std::string_view elements(list->data() + open + 1, close - open - 1);
  while (true) {
    std::size_t comma = elements.find(',');
    if (elements.substr(0, comma) == *value) return 1;
    if (comma == std::string_view::npos) return 0;
    elements.remove_prefix(comma + 1);
  }
}

// DebugLog on the log file at `path`. No header declares it: only the tests
// call it, with a log file of their own.
int DebugLogAt(const char* path, const char* format, va_list args) {
  static std::FILE* log = nullptr;
  if (log == nullptr) {
    // Created for its owner only; a symlink planted at the path is refused.
    int fd = ::open(path, O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC,
                    0600);
    if (fd >= 0) log = ::fdopen(fd, "a+");
    if (log == nullptr) {
      if (fd >= 0) ::close(fd);
      std::printf("\n!!! log file open error.!!! [%s]\n", path);
      std::fflush(stdout);
      std::exit(1);
    }
  }
  int written = std::vfprintf(log, format, args);
  if (written < 0 || std::fflush(log) != 0) {
    std::printf("\n!!! log file write error.!!! [%s]\n", path);
    std::fflush(stdout);
    std::exit(1);
  }
  return written;
}

int DebugLog(const char* format, ...) {
  va_list args;
  va_start(args, format);
  int written = DebugLogAt(kDebugLogPath, format, args);
  va_end(args);
  return written;
}

}  // namespace zt
