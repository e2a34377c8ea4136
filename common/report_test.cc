// SPDX-License-Identifier: Apache-2.0
#include "common/report.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace zt {
namespace {

// Covers both forms of the messages, and the codes on either side of the table.
TEST(ReportErrorTest, WritesTheMessageOfEachCode) {
  struct Case {
    int code;
    std::optional<std::string_view> text;
    const char* expected;
  };
  // Codes 3, 4, 5, 9 and 10 have no form with a text, so "ignored" must not appear in their
  // output. Code 7 has only the form with a text: without one, the empty text leaves "Error: :
  // paper info ...". The table ends at 13, so 0 and 14 are the nearest codes outside it.
  const Case cases[] = {
      {ERR_OPEN_FILE, "/a/rc", "Error: /a/rc :cannot open file !!\n"},
      {ERR_OPEN_FILE, std::nullopt, "Error: cannot open file !!\n"},
      {ERR_INVALID_OPTION, "-p X", "Error: -p X :invalid option !!\n"},
      {ERR_INVALID_OPTION, std::nullopt, "Error: invalid option !!\n"},
      {ERR_EXCEPTION, "ignored", "Error: exception handling !!\n"},
      {ERR_SECTION_NOT_FOUND, "ignored", "Error: section not found !!\n"},
      {ERR_INVALID_PRINTER, std::nullopt,
       "Error: invalid printer name at rc-file !!\n"},
      {ERR_INVALID_PRINTER, "ignored",
       "Error: invalid printer name at rc-file !!\n"},
      {ERR_PAPERINF_FORMAT, "p",
       "Error: p :invalid format found in paperinf !!\n"},
      {ERR_PAPER_NOT_FOUND, "p",
       "Error: p: paper info not found in paperinf !!\n"},
      {ERR_MODEL_NOT_SUPPORTED, "m",
       "Error: m: this model is not supported !!\n"},
      {ERR_MEMORY, "ignored", "Error: memory allocation failed !!\n"},
      {ERR_PRINT_PHASE, std::nullopt,
       "Error: error occurred at print phase !!\n"},
      {ERR_PROHIBITED_ITEM, "-reso 300",
       "Error: -reso 300 :prohibited item is selected !!\n"},
      {ERR_PROHIBITED_ITEM, std::nullopt,
       "Error: prohibited item is selected !!\n"},
      {ERR_OUT_OF_RANGE, "-copy 0",
       "Error: -copy 0 :out of setting range !!\n"},
      {ERR_OUT_OF_RANGE, std::nullopt, "Error: out of setting range !!\n"},
      {ERR_LOCK_TIMEOUT, "./kv350e/inf",
       "Error: ./kv350e/inf :locked by another run for too long, nothing "
       "changed !!\n"},
      // Codes that have no form without a text, called without one anyway.
      {ERR_PAPER_NOT_FOUND, std::nullopt,
       "Error: : paper info not found in paperinf !!\n"},
      // Codes outside the table print nothing.
      {0, "x", ""},
      {14, "x", ""},
      {-1, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    std::ostringstream err;
    // The code comes back unchanged even when nothing is printed, because callers use the result
    // as the exit status.
    EXPECT_EQ(ReportError(err, c.code, c.text), c.code);
    EXPECT_EQ(err.str(), c.expected) << "code " << c.code;
  }
}

// The line is built in a string that grows with the text, so 5000 characters must come out without
// a cut.
TEST(ReportErrorTest, PrintsALongTextWhole) {
  std::string text(5000, 'p');
  std::ostringstream err;
  ReportError(err, ERR_OPEN_FILE, text);
  EXPECT_EQ(err.str(), "Error: " + text + " :cannot open file !!\n");
}

// With badbit set, every insertion does nothing. The returned code must not depend on whether the
// message could be written.
TEST(ReportErrorTest, AFailedStreamChangesNothing) {
  std::ostringstream err;
  err.setstate(std::ios::badbit);
  EXPECT_EQ(ReportError(err, ERR_INVALID_OPTION), ERR_INVALID_OPTION);
}

}  // namespace
}  // namespace zt
