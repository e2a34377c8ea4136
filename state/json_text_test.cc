// SPDX-License-Identifier: Apache-2.0
#include "state/json_text.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <sstream>


namespace zt {
namespace {

// What the open file `fd` holds, from its start.
std::string ReadAll(int fd) {
  std::string text;
  char block[4096];
  EXPECT_EQ(lseek(fd, 0, SEEK_SET), 0);
  for (ssize_t got; (got = read(fd, block, sizeof block)) > 0;)
    text.append(block, static_cast<std::size_t>(got));
  return text;
}

TEST(JsonStringTest, EscapesWhatJsonNeedsAndReplacesInvalidBytes) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", R"("")"},
      {"Shelf Label", R"("Shelf Label")"},
      {R"(a"b\c/d)", R"("a\"b\\c/d")"},
      {"\t\n\r\b\f", R"("\t\n\r\b\f")"},
      {std::string_view("\x01\x1F\x7F", 3), R"("\u0001\u001f\u007f")"},
      {"$(rm -rf /)`x` ${HOME} *", R"("$(rm -rf /)`x` ${HOME} *")"},
      {"\xC3\xA9t\xC3\xA9", "\"\xC3\xA9t\xC3\xA9\""},
      // Each byte that starts no valid sequence stands as U+FFFD.
      {"a\xFF" "b", "\"a\xEF\xBF\xBD" "b\""},
      {"\xC3", "\"\xEF\xBF\xBD\""},
      {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"\xE2\x82" "A", "\"\xEF\xBF\xBD\xEF\xBF\xBD" "A\""},
      // The escaped table: C1 controls, separators, bidirectional and
      // invisible characters as \uXXXX, above U+FFFF as a surrogate pair;
      // their printed neighbours as they are.
      {"\xC2\x80\xC2\x85\xC2\x9F", R"("\u0080\u0085\u009f")"},
      {"a\xC2\xAD" "b\xD8\x9C" "c", R"("a\u00adb\u061cc")"},
      {"\xE2\x80\xA8\xE2\x80\xA9\xE2\x80\xAE\xE2\x81\xA6",
       R"("\u2028\u2029\u202e\u2066")"},
      {"Shelf\xE2\x81\xA0", R"("Shelf\u2060")"},
      {"\xE2\x80\x8B\xEF\xBB\xBF\xE3\x85\xA4\xE1\x85\x9F\xE1\x85\xA0",
       R"("\u200b\ufeff\u3164\u115f\u1160")"},
      {"\xF3\xA0\x80\x81\xF3\xA0\x81\xBF", R"("\udb40\udc01\udb40\udc7f")"},
      {"\xC2\xA0\xC2\xAC\xE2\x80\xA7\xE2\x80\xAF\xF0\x9F\x8F\xB7",
       "\"\xC2\xA0\xC2\xAC\xE2\x80\xA7\xE2\x80\xAF\xF0\x9F\x8F\xB7\""},
  };
  for (const auto& [text, json] : cases) {
    std::string out;
    AppendJsonString(&out, text);
    EXPECT_EQ(out, json) << ::testing::PrintToString(text);
  }
}

// Plain text is passed over several bytes at a time: a byte to escape is
// found at every place of a long text, and its neighbours stay as they are.
TEST(JsonStringTest, FindsWhatToEscapeAtEveryPlace) {
  const std::pair<std::string_view, std::string_view> pieces[] = {
      {"\"", R"(\")"},          {"\\", R"(\\)"},
      {"\x01", R"(\u0001)"},     {"\x1F", R"(\u001f)"},
      {"\x7F", R"(\u007f)"},     {"\n", R"(\n)"},
      {"\xC2\x85", R"(\u0085)"}, {"\xE2\x81\xA0", R"(\u2060)"},
      {"\xFF", "\xEF\xBF\xBD"},   {"\xC3\xA9", "\xC3\xA9"},
      {" ", " "},                {"~", "~"},
      {"!", "!"},                {"#", "#"},
      {"[", "["},                {"]", "]"},
  };
  constexpr std::size_t kLength = 19;
  for (const auto& [piece, escaped] : pieces) {
    for (std::size_t at = 0; at <= kLength; ++at) {
      std::string before(at, 'a'), after(kLength - at, 'b');
      std::string out;
      AppendJsonString(&out, before + std::string(piece) + after);
      EXPECT_EQ(out, "\"" + before + std::string(escaped) + after + "\"")
          << ::testing::PrintToString(piece) << " at " << at;
    }
  }
}

TEST(Base64Test, Rfc4648Vectors) {
  // The last row needs its explicit length, since a view made from the bare literal would end at
  // the NUL. Its bytes 00 FB give the digits 0, 15 and 44, "APs", and one padding sign.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""},           {"f", "Zg=="},         {"fo", "Zm8="},
      {"foo", "Zm9v"},    {"foob", "Zm9vYg=="},  {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"\xFF\xFE\xFD", "//79"},
      {std::string_view("\0\xFB", 2), "APs="},
  };
  for (const auto& [bytes, base64] : cases)
    EXPECT_EQ(Base64(bytes), base64) << ::testing::PrintToString(bytes);
}

TEST(JsonOutputTest, TextGetsItsBytesBesideItOnlyWhenNotUtf8) {
  std::ostringstream out;
  {
    // The inner block matters: the destructor writes out what is still buffered, so reading the
    // stream earlier would find it empty.
    JsonOutput json(out);
    json.Raw("{").Key("name").Text("\xC3\xA9", "name");
    json.Raw(",").Key("id").Text("a\xFF", "id").Raw("}");
  }
  EXPECT_EQ(out.str(),
            "{\"name\":\"\xC3\xA9\",\"id\":\"a\xEF\xBF\xBD\","
            "\"id_base64\":\"Yf8=\"}");
}

TEST(JsonOutputTest, ADocumentLargerThanTheBufferComesOutWhole) {
  std::ostringstream out;
  std::string expected = "[";
  {
    JsonOutput json(out);
    json.Raw("[");
    // Each string takes at least nine bytes, 180000 in all, so the 65536-byte buffer is emptied
    // more than once before the end.
    for (int i = 0; i < 20000; ++i) {
      if (i > 0) json.Raw(",");
      json.String("label " + std::to_string(i));
      expected += (i > 0 ? ",\"label " : "\"label ") + std::to_string(i) + "\"";
    }
    json.Raw("]");
  }
  EXPECT_EQ(out.str(), expected + "]");
}

// Writes to `fd` at most 100 bytes a call, and fails with ENOSPC once
// `room` bytes went to it, as a file system that fills up.
class FullAfter : public FileOps {
 public:
  FullAfter(int fd, std::size_t room) : fd_(fd), room_(room) {}
  ssize_t Write(int fd, const void* buffer, size_t size) override {
    if (fd != fd_) return FileOps::Write(fd, buffer, size);
    if (room_ == 0) {
      errno = ENOSPC;
      return -1;
    }
    size = std::min({size, room_, std::size_t{100}});
    room_ -= size;
    return FileOps::Write(fd, buffer, size);
  }

 private:
  int fd_;
  std::size_t room_;
};

// A document staged in memory, and one larger than memory holds, staged in
// a file without a name: each comes out whole, once.
TEST(StagedOutputTest, ComesOutWholeFromMemoryOrFromItsFile) {
  for (std::size_t in_memory : {std::size_t{1} << 20, std::size_t{1000}}) {
    SCOPED_TRACE(in_memory);
    StagedOutput staged(RealFileOps(), in_memory);
    std::string expected;
    for (int i = 0; i < 3000; ++i) {
      std::string piece = "piece " + std::to_string(i) + ",";
      staged.Append(piece);
      expected += piece;
    }
    EXPECT_FALSE(staged.failed());
    EXPECT_EQ(staged.size(), expected.size());
    int out = memfd_create("staged", MFD_CLOEXEC);
    ASSERT_GE(out, 0);
    EXPECT_EQ(staged.CopyTo(out), 0);
    EXPECT_EQ(ReadAll(out), expected);
    close(out);
  }
}

// Staging that fails keeps nothing and copies nothing out; a copy that
// fails on a regular file leaves the file as it was.
TEST(StagedOutputTest, AFailureLeavesTheDestinationAsItWas) {
  {
    StagedOutput staged(RealFileOps(), 10, "/no such folder");
    staged.Append("more than ten bytes");
    EXPECT_TRUE(staged.failed());
    EXPECT_EQ(staged.errno_value(), ENOENT);
    int out = memfd_create("staged", MFD_CLOEXEC);
    EXPECT_EQ(staged.CopyTo(out), -1);
    EXPECT_EQ(ReadAll(out), "");
    close(out);
  }
  for (std::size_t in_memory : {std::size_t{1} << 20, std::size_t{1000}}) {
    SCOPED_TRACE(in_memory);
    int out = memfd_create("staged", MFD_CLOEXEC);
    ASSERT_EQ(write(out, "before\n", 7), 7);
    FullAfter ops(out, 2500);
    StagedOutput staged(ops, in_memory);
    staged.Append(std::string(5000, 'x'));
    EXPECT_FALSE(staged.failed());
    EXPECT_EQ(staged.CopyTo(out), -1);
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_EQ(ReadAll(out), "before\n");
    close(out);
  }
}

}  // namespace
}  // namespace zt
