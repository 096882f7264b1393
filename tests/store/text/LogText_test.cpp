/*
 * Checks the escaping of log text: each control byte becomes a \xNN escape in upper-case hex and
 * all other bytes stay as they are, while entry text also keeps its CRLF line ends.
 */
#include "store/text/LogText.h"

#include <gtest/gtest.h>

namespace korv {
namespace {

TEST(LogText, EveryControlByteIsEscapedAndEveryOtherKept) {
  EXPECT_EQ(LogText(std::string("A:\r\nFK\x1b[2J\x7f", 11)), "A:\\x0D\\x0AFK\\x1B[2J\\x7F");
  // The length is given so the embedded NUL stays in the string; built from the bare literal, the
  // string would end at that NUL.
  EXPECT_EQ(LogText(std::string("a\0b\tc", 5)), "a\\x00b\\x09c");
  EXPECT_EQ(LogText("C:\\DATA\\AB\xC5" "2345 \x80"), "C:\\DATA\\AB\xC5" "2345 \x80") << "Windows-1252 letters stay";
}

TEST(LogText, AnEntryKeepsItsLineEndsAndNothingElseOfItsControls) {
  EXPECT_EQ(LogEntryText("one\r\ntwo\r\n"), "one\r\ntwo\r\n");
  // A lone \n or \r counts as a control byte like any other; only the \r\n pair is kept as a line
  // end.
  EXPECT_EQ(LogEntryText(std::string("a\nb\rc\0d\x1b\r\n", 10)), "a\\x0Ab\\x0Dc\\x00d\\x1B\r\n");
  EXPECT_EQ(LogEntryText("\r\r\n"), "\\x0D\r\n");
}

}  // namespace
}  // namespace korv
