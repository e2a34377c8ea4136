// SPDX-License-Identifier: Apache-2.0
#include "state/json_text.h"

#include <gtest/gtest.h>

#include <sstream>

namespace zt {
namespace {

// Checks the JSON string escapes, the base64 encoder and the buffered writer against exact
// expected bytes. The first two are plain tables of input and output; the writer tests send a
// document to a string stream and compare it once the writer has gone out of scope.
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
  };
  for (const auto& [text, json] : cases) {
    std::string out;
    AppendJsonString(&out, text);
    EXPECT_EQ(out, json) << ::testing::PrintToString(text);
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

}  // namespace
}  // namespace zt
