// Windows-1252 to UTF-8 and back.

#include "store/text/Cp1252.h"

#include <gtest/gtest.h>

namespace korv {
namespace {

TEST(Cp1252, KnownCharacters) {
  struct Case {
    std::string cp1252;
    std::string utf8;
  } cases[] = {
      {"plain ASCII 123", "plain ASCII 123"},
      {"\x80", "\xE2\x82\xAC"},              // euro sign
      {"caf\xE9", "caf\xC3\xA9"},            // e acute
      {"\x93quoted\x94", "\xE2\x80\x9Cquoted\xE2\x80\x9D"},
      {"\xFF", "\xC3\xBF"},
      {"\x81", "\xC2\x81"},                  // undefined: its own control character
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Cp1252ToUtf8(c.cp1252), c.utf8);
    EXPECT_EQ(Utf8ToCp1252(c.utf8), c.cp1252);
  }
}

TEST(Cp1252, EveryByteRoundTrips) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(all)), all);
}

TEST(Cp1252, UnmappableAndBrokenUtf8BecomeTheReplacement) {
  EXPECT_EQ(Utf8ToCp1252("\xE4\xB8\xAD"), "?");           // a CJK character
  EXPECT_EQ(Utf8ToCp1252("a\xC3"), "a?");                 // cut sequence
  EXPECT_EQ(Utf8ToCp1252("\xC0\xAF"), "??");              // overlong
  EXPECT_EQ(Utf8ToCp1252("\xED\xA0\x80", '_'), "___");    // surrogate
  EXPECT_EQ(Utf8ToCp1252("\xF0\x9F\x98\x80x"), "?x");     // outside the page
}

}  // namespace
}  // namespace korv
