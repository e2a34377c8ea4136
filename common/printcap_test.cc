// SPDX-License-Identifier: Apache-2.0
#include "common/printcap.h"

#include <gtest/gtest.h>

#include "testing/temp_root.h"

namespace zt {
namespace {

using Names = std::vector<std::string>;

TEST(PrintcapQueueNamesTest, ReadsTheNamesOfEachQueueAsLprngDoes) {
  const std::string long_name(kMaxQueueNameLength, 'n');
  const std::pair<std::string, Names> cases[] = {
      {"lp|label|kelpra:sd=/var/spool/lpd/lp:lp=/dev/usb/lp0\n",
       {"lp", "label", "kelpra"}},
      // Comments, blank lines and field lines; an indented line that
      // begins with neither ":" nor "|" begins an entry.
      {"# lp|old:\n\n  # x|y:\nkv:\n :sd=/var/spool/kv\n\t:mx#0\n"
       "   third:sd=/x\nother\n",
       {"kv", "third", "other"}},
      // Backslash continuation, also inside a name; CRLF line ends.
      {"a|b\\\n|c:sd=/x:\\\n  :lp=/dev/null\r\nd\r\nsec\\\nond:\n",
       {"a", "b", "c", "d", "second"}},
      // "|" lines add names until a ":" line; after it a "|" is a field's.
      {"q\n |alias1|alias2\n\n# note\n |alias3\n :sd=/s\n |late\n"
       "q|alias1||\n",
       {"q", "alias1", "alias2", "alias3"}},
      // Templates for tc= and LPRng's "all" list (in any case) are no
      // queues; an alias may begin with punctuation, but "all" is no alias.
      {".common:sd=/s\n_x|y:\n-dash:\nall|every:all=lp,q\n"
       "q|all|.dot|ALL:tc=.common\nAll:\n",
       {"q", ".dot"}},
      // A name with a blank, "#", "=" or "@" is none; an entry whose first
      // name is none, or empty, is skipped. Blanks around names go.
      {"good|bad#x|ok2|bad y|bad=z|bad@w:\nbad x|good2:\n||seventh:\n"
       " fifth | five :sd=/x\nabc\\\n   def:\n",
       {"good", "ok2", "fifth", "five"}},
      // Include lines are not entries; a word that only begins like one is.
      {"include /etc/printcap.local\nINCLUDE\t/x\nincludeX:sd=/x\n",
       {"includeX"}},
      // The longest name a tool takes, and one byte more.
      {long_name + "|" + long_name + "x|n\n", {long_name, "n"}},
      {std::string("n\0ul|ok:\nok2|a\0b:\n", 19), {"ok2"}},
      // A last line without a newline, and one ending in a backslash.
      {"only|one\\", {"only", "one"}},
  };
  for (const auto& [text, names] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(PrintcapQueueNames(text), names);
  }
}

TEST(PrintcapQueueNamesTest, ReadsTheFileAndTheFilesItIncludes) {
  testing::TempRoot root;
  auto read = [&](const std::string& path) {
    Names names;
    ReadPrintcapQueueNames(RealFileOps(), path, [&](std::string_view name) {
      names.emplace_back(name);
    });
    return names;
  };
  // In place, several files on a line, each file once, absolute paths
  // only, and no deeper than LPRng reads.
  root.Write("printcap", "lp:\ninclude " + (root / "a") + " " + (root / "b") +
                             "\ninclude a\nlast:\n");
  root.Write("a", "a:\ninclude " + (root / "a") + "\n");
  std::string chain;
  for (int depth = 1; depth <= kMaxPrintcapIncludeDepth + 1; ++depth) {
    std::string name = "b" + std::to_string(depth);
    root.Write(depth == 1 ? "b" : "b" + std::to_string(depth - 1) + "f",
               name + ":\ninclude " + (root / (name + "f")) + "\n");
  }
  EXPECT_EQ(read(root / "printcap"),
            (Names{"lp", "a", "b1", "b2", "b3", "b4", "last"}));
  EXPECT_EQ(read(root / "missing"), Names{});
  EXPECT_EQ(read(root.path()), Names{});
}

}  // namespace
}  // namespace zt
