/*
 * Checks that a change record survives formatting and parsing, and that damaged content is
 * refused. One record is also compared byte for byte, because a round trip alone would still pass
 * if both sides changed the format together.
 */
#include "papertool/pending_change.h"

#include <gtest/gtest.h>


namespace zt {
namespace {

TEST(PendingChangeTest, ReadsBackWhatItWritesAndRefusesAnythingElse) {
  // The explicit length 7 keeps the byte behind the NUL, which a plain literal would lose. The
  // 1024-byte printer name is accepted, while 1025 bytes are refused below.
  const PendingChange changes[] = {
      {PendingChange::kDelete, "KV350E", "Box", "ZtL031D046A1B2C", ""},
      {PendingChange::kDelete, std::string("a\nb:7\0c", 7), "Two\tWords",
       "ZtL031D046A1B2C", "ZtL031D046B0000"},
      {PendingChange::kAdd, std::string(1024, 'P'), std::string(32, 'n'),
       "ZtL2 ~/:x12345\r", ""},
  };
  for (const PendingChange& change : changes) {
    PendingChange read;
    EXPECT_TRUE(ParsePendingChange(FormatPendingChange(change), &read));
    EXPECT_EQ(read, change);
  }
  EXPECT_EQ(FormatPendingChange(changes[0]),
            "ztpapertoollpr pending change\ndelete\n6:KV350E\n3:Box\n"
            "15:ZtL031D046A1B2C\n0:\n");

  const std::string head = "ztpapertoollpr pending change\ndelete\n";
  // Counts decide where a field ends: "7:KV350E" takes the newline as its seventh byte, so the
  // next byte is "3" where the closing newline is due.
  const std::string damaged[] = {
      "",
      head,
      head + "6:KV350E\n3:Box\n15:ZtL031D046A1B2C\n",  // a field short
      head + "6:KV350E\n3:Box\n15:ZtL031D046A1B2C\n0:\nmore",
      "ztpapertoollpr pending change\nrename\n6:KV350E\n3:Box\n"
      "15:ZtL031D046A1B2C\n0:\n",
      head + "7:KV350E\n3:Box\n15:ZtL031D046A1B2C\n0:\n",
      head + "+6:KV350E\n3:Box\n15:ZtL031D046A1B2C\n0:\n",
      head + "6KV350E\n3:Box\n15:ZtL031D046A1B2C\n0:\n",
      head + "1025:" + std::string(1025, 'P') +
          "\n3:Box\n15:ZtL031D046A1B2C\n0:\n",
      head + "99999999999999999999999:x\n3:Box\n15:ZtL031D046A1B2C\n0:\n",
      // An empty identifier would drop every line of every file.
      head + "6:KV350E\n3:Box\n0:\n0:\n",
      head + "6:KV350E\n3:Box\n14:ZtL031D046A1B2\n0:\n",
      head + "6:KV350E\n3:Box\n15:ztL031D046A1B2C\n0:\n",
      head + "6:KV350E\n3:Box\n15:ZtL031D046\nA1B2\n0:\n",
      head + "6:KV350E\n3:Box\n15:ZtL031D046A1B2C\n3:ZtL\n",
  };
  for (const std::string& text : damaged) {
    SCOPED_TRACE(text);
    // Starts from a filled record, so that a refused parse that stored even one field would show.
    PendingChange read = changes[1];
    EXPECT_FALSE(ParsePendingChange(text, &read));
    EXPECT_EQ(read, changes[1]);
  }
}

}  // namespace
}  // namespace zt
