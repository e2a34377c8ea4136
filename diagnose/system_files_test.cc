// SPDX-License-Identifier: Apache-2.0
#include "diagnose/system_files.h"

#include <gtest/gtest.h>
#include <sys/sysmacros.h>

#include <optional>
#include <string>

namespace zt {
namespace {

// Checks the three parsers on literal texts, so neither the real /proc nor a configuration file is
// needed. The cases lean on the edges: repeated or empty settings, malformed table lines, and text
// beyond the length limit.
TEST(LpdConfUserTest, TheLastUserLineCounts) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"", std::nullopt},
      {"user=lp\n", "lp"},
      {"  user = lp  \n", "lp"},
      {"user lp\n", "lp"},
      {"user\tlp", "lp"},
      {"# user=lp\n", std::nullopt},
      {"username=lp\n", std::nullopt},
      {"user=\n", std::nullopt},
      {"user=lp\ngroup=lp\nuser=printers\n", "printers"},
      {"user=lp\r\n", "lp"},
  };
  for (const auto& [text, user] : cases)
    EXPECT_EQ(LpdConfUser(text), user) << text;
}

TEST(LocksOnTest, HoldersAndWaitersOfOneFile) {
  const std::string table =
      "1: FLOCK  ADVISORY  WRITE 737 fe:00:10953643 0 EOF\n"
      "2: FLOCK  ADVISORY  READ 802 fe:00:247066 0 EOF\n"
      "2: -> FLOCK  ADVISORY  WRITE 803 fe:00:247066 0 EOF\n"
      "2:  -> FLOCK  ADVISORY  WRITE 804 fe:00:247066 0 EOF\n"
      "3: POSIX  ADVISORY  WRITE 9 08:01:247066 0 EOF\n"
      "4: garbage\n"
      "5: FLOCK  ADVISORY  WRITE x fe:00:247066 0 EOF\n";
  // The table writes device numbers in hexadecimal, hence 0xfe for "fe".
  std::vector<KernelLock> locks = LocksOn(table, ::makedev(0xfe, 0), 247066);
  ASSERT_EQ(locks.size(), 3u);
  EXPECT_EQ(locks[0].pid, 802);
  EXPECT_FALSE(locks[0].exclusive);
  EXPECT_FALSE(locks[0].waiting);
  EXPECT_EQ(locks[0].kind, "FLOCK");
  EXPECT_EQ(locks[1].pid, 803);
  EXPECT_TRUE(locks[1].exclusive);
  EXPECT_TRUE(locks[1].waiting);
  EXPECT_TRUE(locks[2].waiting);
  EXPECT_TRUE(LocksOn(table, ::makedev(8, 1), 1).empty());
  EXPECT_EQ(LocksOn(table, ::makedev(8, 1), 247066).size(), 1u);
}

TEST(ShownCommandLineTest, ArgumentsJoinedAndCut) {
  // The length is given because a string made from the bare literal would end at its first NUL; 28
  // counts the three arguments (17, 2 and 6 bytes) and their three NULs.
  EXPECT_EQ(ShownCommandLine(std::string("ztsettings_kv350e\0-P\0KV350E\0", 28)),
            "ztsettings_kv350e -P KV350E");
  EXPECT_EQ(ShownCommandLine(""), "");
  std::string long_line(kMaxShownCommandLine + 10, 'a');
  EXPECT_EQ(ShownCommandLine(long_line),
            std::string(kMaxShownCommandLine, 'a') + "...");
}

}  // namespace
}  // namespace zt
