// SPDX-License-Identifier: Apache-2.0
// The completion's reading of a printcap file.
//
// Checks: whatever the text, every name offered is one that LPRng takes for
// a queue's name (no blank, "#", "=", "@" or NUL byte, not "all" in any
// case), fits a tool's printer name, stands in the text as it is, and comes
// once.
#include <set>

#include "common/printcap.h"
#include "fuzz/fuzz_util.h"

ZT_FUZZ_TARGET(printcap) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> names = zt::PrintcapQueueNames(text);
  std::set<std::string> seen;
  for (const std::string& name : names) {
    FUZZ_CHECK(!name.empty() && name.size() <= zt::kMaxQueueNameLength);
    FUZZ_CHECK(name.find_first_of(std::string_view(" \t\r\n\v\f#=@\0", 11)) ==
               std::string::npos);
    std::string lower = name;
    for (char& c : lower)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    FUZZ_CHECK(lower != "all");
    FUZZ_CHECK(text.find(name) != std::string_view::npos ||
               text.find('\\') != std::string_view::npos);
    FUZZ_CHECK(seen.insert(name).second);
  }
  return 0;
}
