// SPDX-License-Identifier: Apache-2.0
#include "filesafety/rewrite.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <random>

#include "testing/faulty_file_ops.h"
#include "testing/temp_root.h"

namespace zt {
namespace {

using testing::OwnFileOps;

using testing::FaultyFileOps;
using testing::TempRoot;

// Runs rewrites on real files in a temporary folder and compares the resulting bytes with expected
// ones, written out by hand or built by a plain line-by-line model. Lines and LineContains form
// that model; they share no code with FindText and LineAround, so a mistake in those shows up as a
// difference. RewrittenSize is held to the same expected bytes as RewriteDriverFile. The later
// tests turn to the temporary file: its mode, what may already stand at its path, and its removal
// when the old file is kept or a step fails.
constexpr const char* kId = "ZtL101D046A1B2C";

// The lines of `content`, each with its newline (the last may lack one).
std::vector<std::string> Lines(const std::string& content) {
  std::vector<std::string> lines;
  for (std::size_t pos = 0; pos < content.size();) {
    std::size_t end = content.find('\n', pos);
    // Counting the newline into the line makes the pieces join up to exactly `content`: "a\nb"
    // gives "a\n" and "b", and empty content gives no line.
    end = end == std::string::npos ? content.size() : end + 1;
    lines.push_back(content.substr(pos, end - pos));
    pos = end;
  }
  return lines;
}

// Whether `text` occurs in the part of `line` before its first NUL byte:
// the lines that a rewrite acts on.
bool LineContains(std::string_view line, std::string_view text) {
  // Without a NUL byte, find returns npos and substr then takes the whole line.
  return line.substr(0, line.find('\0')).find(text) != std::string_view::npos;
}

TEST(LineContainsTest, SeesOnlyTheBytesBeforeANul) {
  EXPECT_TRUE(LineContains("x [CustomTape] y\n", "[CustomTape]"));
  EXPECT_FALSE(LineContains("x [customtape]\n", "[CustomTape]"));
  // The length of 7 is needed because a string built from the bare literal would end at the NUL
  // byte.
  EXPECT_FALSE(LineContains(std::string("ab\0ZtL\n", 7), "ZtL"));
  EXPECT_TRUE(LineContains(std::string("ZtL\0ab\n", 7), "ZtL"));
}

TEST(FindTextTest, FindsWhatFindFinds) {
  // Texts and needles over a small alphabet, so that first and last bytes
  // often match where the needle does not; lengths around the 16 and 32
  // positions looked at together.
  std::mt19937 random(7);
  const std::string alphabet("ab\n\0", 4);
  auto make = [&](std::size_t size) {
    std::string text;
    for (std::size_t i = 0; i < size; ++i)
      text += alphabet[random() % alphabet.size()];
    return text;
  };
  for (int round = 0; round < 20000; ++round) {
    std::string text = make(random() % 120);
    std::string needle = make(1 + random() % 20);
    // Every third round plants the needle if it fits, since long random needles would seldom occur
    // by themselves.
    if (round % 3 == 0 && text.size() >= needle.size())  // surely in it
      text.replace(random() % (text.size() - needle.size() + 1), needle.size(),
                   needle);
    // Reaches up to one past text.size(), where both searches must return npos instead of reading
    // outside the text.
    std::size_t pos = random() % (text.size() + 2);
    ASSERT_EQ(FindText(text, needle, pos),
              std::string_view(text).find(needle, pos))
        << ::testing::PrintToString(text) << " "
        << ::testing::PrintToString(needle) << " " << pos;
  }
  // An empty needle is found at any position up to and including the end of the text, but not
  // beyond it.
  EXPECT_EQ(FindText("abc", "", 3), 3u);
  EXPECT_EQ(FindText("abc", "", 4), std::string_view::npos);
}

TEST(RewriteDriverFileTest, AppliesTheLineActionAndAppendsTheRecord) {
  // Longer than kWriteChunk, so a piece holding it is written straight from the read buffer and
  // not gathered in Output's pending text.
  std::string long_line(100000, 'x');
  std::string nul_line("ab\0ZtL101D046A1B2C\n", 19);
  struct Case {
    const char* name;
    std::string before;
    LineAction action;
    std::string record;
    std::string after;
  } cases[] = {
      {"insert after each marker line",
       "[CustomTape]\nold\n# [CustomTape] again\n",
       InsertAfterLines("[CustomTape]", "new\n"), "",
       "[CustomTape]\nnew\nold\n# [CustomTape] again\nnew\n"},
      {"no marker line", "a\nb", InsertAfterLines("[CustomTape]", "new\n"), "",
       "a\nb"},
      {"a last marker line without newline, and a record",
       "[CustomTape]\n[CustomTape]", InsertAfterLines("[CustomTape]", "new\n"),
       "rec\n", "[CustomTape]\nnew\n[CustomTape]\nnew\nrec\n"},
      {"drop every line holding the identifier",
       std::string("keep\n") + kId + "/Name\nx " + kId + " y\nlast",
       DropLines(kId), "", "keep\nlast"},
      {"replace in the rc file",
       std::string("[a]\nMediaSize=") + kId +
           "\nCopies=1\n[b]\nMediaSize=" + kId + "\n",
       ReplaceLines(kId, "MediaSize=29x90\n"), "",
       "[a]\nMediaSize=29x90\nCopies=1\n[b]\nMediaSize=29x90\n"},
      {"append to an empty file", "", CopyLines(), "rec\n", "rec\n"},
      {"append after a last line without newline", "a\nb", CopyLines(), "rec\n",
       "a\nb\nrec\n"},
      {"a NUL byte hides what follows it", nul_line + "z\n", DropLines(kId), "",
       nul_line + "z\n"},
      {"long lines are kept or dropped whole",
       long_line + "\n" + long_line + kId + "\nend\n", DropLines(kId), "",
       long_line + "\nend\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempRoot root;
    root.Write("inf/file", c.before);
    // The size is known exactly before the rewrite.
    std::uint64_t size = 0;
    // Must come before the rewrite, which changes the file being measured. For CopyLines only the
    // file size and last byte are used: "a\nb" with "rec\n" gives 3 + 1 for the missing newline +
    // 4 = 8.
    EXPECT_EQ(RewrittenSize(OwnFileOps(), root / "inf/file", c.action, c.record,
                            &size),
              0);
    EXPECT_EQ(size, c.after.size());
    // Measuring must leave the file alone.
    EXPECT_EQ(root.Read("inf/file"), c.before);
    EXPECT_EQ(
        RewriteDriverFile(OwnFileOps(), root / "inf/file", c.action, c.record),
        0);
    EXPECT_EQ(root.Read("inf/file"), c.after);
    EXPECT_EQ(root.List("inf"), std::vector<std::string>{"file"});
  }
}

// Unchanged lines are copied in blocks: on a file of many lines of all
// lengths, with the text across chunk boundaries, across lines and behind NUL
// bytes, every action gives what applying it line by line gives.
TEST(RewriteDriverFileTest, BlocksAgreeWithLineByLine) {
  std::string content;
  // The lengths run through 0 to 299 a hundred times, 4,485,000 bytes before any insertion. That
  // is more than the 2 MiB at which RewriteBlockSize caps the buffer.
  for (int i = 0; i < 30000; ++i) {
    std::string line((i * 7919) % 300, 'a' + i % 26);
    if (i % 5 == 0) line.insert(line.size() / 2, kId);
    // Where a line has both insertions, the NUL byte lands before the identifier or inside it, so
    // the line must not be acted on. At i = 0 the identifier starts at 0 and the NUL byte goes to
    // 15 / 3 = 5, splitting it.
    if (i % 11 == 0) line.insert(line.size() / 3, std::string(1, '\0'));
    if (i % 13 == 0) line += std::string(kId).substr(0, 7);  // runs on
    content += line + (i % 13 == 0 ? "" : "\n");
  }
  // The last line holds the identifier but no newline, so the insert action has to add one before
  // its record.
  content += std::string(kId).substr(7) + "\nlast " + kId;  // no newline
  std::string record = "ZtL031D046A1B2C/Box\n";
  for (const LineAction& action :
       {InsertAfterLines(kId, record), DropLines(kId),
        ReplaceLines(kId, "MediaSize=29x90\n"), CopyLines()}) {
    SCOPED_TRACE(action.kind);
    std::string expected;
    // Splits the finished content again because a line built without a newline has merged with the
    // one after it, and the two are acted on as one.
    for (const std::string& line : Lines(content)) {
      bool acted = action.kind != LineAction::kCopy && LineContains(line, kId);
      // A line is kept unless it is dropped or replaced; the insert action keeps the lines it acts
      // on.
      if (!acted || action.kind == LineAction::kInsertAfter) expected += line;
      if (acted && action.kind == LineAction::kInsertAfter)
        expected += (line.back() == '\n' ? "" : "\n") + record;
      if (acted && action.kind == LineAction::kReplace)
        expected += "MediaSize=29x90\n";
    }
    TempRoot root;
    root.Write("file", content);
    std::uint64_t size = 0;
    ASSERT_EQ(RewrittenSize(OwnFileOps(), root / "file", action, "", &size), 0);
    EXPECT_EQ(size, expected.size());
    ASSERT_EQ(RewriteDriverFile(OwnFileOps(), root / "file", action), 0);
    EXPECT_EQ(root.Read("file"), expected);
  }
}

TEST(RewriteDriverFileTest, ModeIs0666UnderRestrictiveUmask) {
  TempRoot root;
  root.Write("file", "a\n", 0600);
  // A mode given at creation is cut down by the umask, here 0666 & ~077 = 0600, so 0666 can only
  // come from setting the mode separately. The umask belongs to the whole process and is put back
  // before the checks.
  mode_t old_mask = ::umask(077);
  int result = RewriteDriverFile(OwnFileOps(), root / "file", CopyLines());
  ::umask(old_mask);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(root.Mode("file"), 0666u);
}

TEST(RewriteDriverFileTest, StaleTemporaryFileIsReplacedAndGone) {
  TempRoot root;
  root.Write("file", "a\n");
  // Mode 0400 would stop an ordinary user from opening the file for writing, but removing it needs
  // only write permission on the folder.
  root.Write("file.$$$", "stale content from an earlier run\n", 0400);
  EXPECT_EQ(RewriteDriverFile(OwnFileOps(), root / "file", CopyLines(), "b\n"),
            0);
  EXPECT_EQ(root.Read("file"), "a\nb\n");
  EXPECT_EQ(root.List(""), std::vector<std::string>{"file"});
}

TEST(RewriteDriverFileTest, SymlinkAtTheTemporaryPathIsNotFollowed) {
  TempRoot root;
  root.Write("inf/file", "a\n");
  root.Write("victim", "precious\n");
  ASSERT_EQ(
      ::symlink((root / "victim").c_str(), (root / "inf/file.$$$").c_str()), 0);
  EXPECT_EQ(
      RewriteDriverFile(OwnFileOps(), root / "inf/file", CopyLines(), "b\n"),
      0);
  // This check is the telling one. Had the link been followed, the new lines would have gone into
  // "victim", and the rename would have moved the link over inf/file, which would still read as
  // expected.
  EXPECT_EQ(root.Read("victim"), "precious\n");
  EXPECT_EQ(root.Read("inf/file"), "a\nb\n");
  EXPECT_EQ(root.List("inf"), std::vector<std::string>{"file"});
}

TEST(RewriteDriverFileTest, MissingFileFailsWithoutTemporaryFile) {
  TempRoot root;
  // Creates the folder, so that ENOENT is about the file itself. Rewrite opens the driver file
  // before it creates the temporary one, hence nothing is left to remove.
  root.Write("inf/other", "");
  EXPECT_EQ(
      RewriteDriverFile(OwnFileOps(), root / "inf/file", CopyLines(), "rec\n"),
      -1);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(root.List("inf"), std::vector<std::string>{"other"});
}

TEST(RewriteDriverFileTest, TemporaryFileThatCannotBeCreatedFails) {
  TempRoot root;
  root.Write("file", "a\n");
  // Unlink does not remove a directory, so the temporary path stays taken and creating the file
  // fails.
  ASSERT_EQ(::mkdir((root / "file.$$$").c_str(), 0755), 0);
  EXPECT_EQ(RewriteDriverFile(OwnFileOps(), root / "file", CopyLines(), "b\n"),
            -1);
  EXPECT_NE(errno, 0);
  EXPECT_EQ(root.Read("file"), "a\n");
}

TEST(RewriteDriverFileIfTest, ReplacesTheFileOnlyWhenTold) {
  const std::string before = "a ZtLx\nb\nc ZtLx\n";
  for (bool keep : {true, false}) {
    SCOPED_TRACE(keep);
    TempRoot root;
    root.Write("file", before);
    std::string seen;
    // `look` gets the lines before the action, so `seen` must include the dropped ones. The
    // temporary file is written in both cases; `keep` only decides whether it is renamed or
    // removed.
    RewriteCheck check{[&](std::string_view lines) { seen += lines; },
                       [&] { return keep; }};
    EXPECT_EQ(RewriteDriverFileIf(OwnFileOps(), root / "file",
                                  DropLines("ZtLx"), check),
              keep ? RewriteOutcome::kReplaced : RewriteOutcome::kKept);
    EXPECT_EQ(seen, before);
    EXPECT_EQ(root.Read("file"), keep ? "b\n" : before);
    EXPECT_EQ(root.List(""), std::vector<std::string>{"file"});
  }
}

// Fails each file operation of a rewrite in turn, with a full disk and with
// a write that makes no progress: the driver file keeps its bytes and no
// temporary file stays, until the run in which nothing fails.
TEST(RewriteDriverFileTest, EveryFailureLeavesTheDriverFileWhole) {
  std::string before, dropped;
  for (int i = 0; i < 3000; ++i) {  // several reads and writes
    std::string line = "line " + std::to_string(i);
    before += line + (i % 7 ? "\n" : " ZtLx\n");
    if (i % 7) dropped += line + "\n";
  }
  // Lines put through the buffers, and lines all copied by the kernel.
  const struct {
    LineAction action;
    std::string after;
  } rewrites[] = {{DropLines("ZtLx"), dropped + "rec\n"},
                  {CopyLines(), before + "rec\n"}};
  for (const auto& rewrite : rewrites) {
    for (bool stall : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "action " << rewrite.action.kind);
      TempRoot root;
      testing::FailEachCall(ENOSPC, stall, [&](FaultyFileOps& ops, int) {
        // Written afresh for each run, so that no run depends on what the one before it left.
        root.Write("file", before, 0644);
        int result =
            RewriteDriverFile(ops, root / "file", rewrite.action, "rec\n");
        // Stands before the branch because no temporary file may remain after success or failure.
        EXPECT_EQ(root.List(""), std::vector<std::string>{"file"});
        if (ops.failed().empty()) {
          ASSERT_EQ(result, 0);
          EXPECT_EQ(root.Read("file"), rewrite.after);
          return;
        }
        // A stalled write brings no error of its own and is reported as EIO; the other operations
        // still fail with ENOSPC in a stall run.
        bool stalled = stall && ops.failed() == "Write";
        EXPECT_EQ(result, -1) << ops.failed();
        // Rewrite saves errno before its closing and unlinking, so the caller sees the error of
        // the step that failed, not one from the cleanup.
        EXPECT_EQ(errno, stalled ? EIO : ENOSPC) << ops.failed();
        EXPECT_EQ(root.Read("file"), before) << ops.failed();
      });
    }
  }
}

}  // namespace
}  // namespace zt
