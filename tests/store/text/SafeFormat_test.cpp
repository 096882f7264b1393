// Language texts used as formats: only %s, %d and %ld are filled; nothing a translator writes
// can make the program read an argument it was not given.

#include "store/text/SafeFormat.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace korv {
namespace {

TEST(SafeFormat, FillsOnlyItsThreeConversions) {
  struct Case {
    std::string_view format;
    std::string expected;
  };
  const Case cases[] = {
      {"Site %s, channel %d", "Site 0001_12, channel 3"},
      {"%ld seconds", "0001_12 seconds"},
      {"no conversions", "no conversions"},
      {"%x and %% stay; %s", "%x and %% stay; 0001_12"},
      {"width %5d stays", "width %5d stays"},
      {"%n%p%f", "%n%p%f"},
      {"ends with %", "ends with %"},
      {"%l alone", "%l alone"},
      {"%s%d%ld%s", "0001_123-2147483648"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.format));
    EXPECT_EQ(SafeFormat(c.format, {"0001_12", 3, -2147483648L}), c.expected);
  }
}

TEST(SafeFormat, MissingArgumentsBecomeEmptyText) {
  EXPECT_EQ(SafeFormat("a%sb%dc%ldd", {}), "abcd");
  EXPECT_EQ(SafeFormat("%s and %s", {"one"}), "one and ");
  EXPECT_EQ(SafeFormat("%s", {static_cast<const char*>(nullptr)}), "");
  EXPECT_EQ(SafeFormat("%s", {"extra", "ignored"}), "extra");
}

TEST(SafeFormat, ArgumentsAreShownWhateverTheConversion) {
  EXPECT_EQ(SafeFormat("%d|%s", {"text", 42}), "text|42");
  std::string owned = "owned";
  std::uint16_t version = 310;
  EXPECT_EQ(SafeFormat("%s %d %d", {owned, version, std::int8_t{-5}}), "owned 310 -5");
}

}  // namespace
}  // namespace korv
