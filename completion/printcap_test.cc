#include "completion/printcap.h"

#include <gtest/gtest.h>

#include "common/testing/temp_root.h"

namespace zt {
namespace {

using Names = std::vector<std::string>;

TEST(PrintcapQueueNamesTest, ReadsNamesAndAliasesOfEachEntry) {
  const std::pair<std::string, Names> cases[] = {
      {"lp|label|Kelpra 350:sd=/var/spool/lpd/lp:lp=/dev/usb/lp0\n",
       {"lp", "label", "Kelpra 350"}},
      // Comments, blank lines, LPRng's field lines and an include line.
      {"# lp|old:\n\n  # x|y:\nkv:\n :sd=/var/spool/kv\n\t:mx#0\n"
       "include /etc/printcap.local\nother\n",
       {"kv", "other"}},
      // Backslash continuation, also of the name field; CRLF line ends.
      {"a|b\\\n|c:sd=/x:\\\n  :lp=/dev/null\r\nd\r\n", {"a", "b", "c", "d"}},
      // LPRng's alias lines; duplicates and empty names.
      {"q\n |alias1|alias2\n :sd=/s\nq|alias1||\n", {"q", "alias1", "alias2"}},
      // A name field that ends the file, with no fields; a last backslash.
      {"only|one\\", {"only", "one"}},
  };
  for (const auto& [text, names] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(PrintcapQueueNames(text), names);
  }
}

TEST(PrintcapQueueNamesTest, ReadsTheFileAtThePathGiven) {
  testing::TempRoot root;
  root.Write("printcap", "lp|label:sd=/s\n");
  EXPECT_EQ(ReadPrintcapQueueNames(RealFileOps(), root / "printcap"),
            (Names{"lp", "label"}));
  EXPECT_EQ(ReadPrintcapQueueNames(RealFileOps(), root / "missing"), Names{});
  EXPECT_EQ(ReadPrintcapQueueNames(RealFileOps(), root.path()), Names{});
}

}  // namespace
}  // namespace zt
