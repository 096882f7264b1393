/*
 * Checks ParseIntStrict(text, fallback) with 99999 as the fallback. A whole signed decimal number,
 * with blanks or tabs around it, is read. Anything else returns fallback + 1: empty text, a lone
 * sign, letters, a second number, a decimal point or a value beyond int. Blanks and tabs around
 * the text are removed from the string itself, even when the rest is not a number.
 */
#include "app/gui/dialogs/ParseIntStrict.h"

#include <gtest/gtest.h>

namespace korv {
namespace {

struct StrictCase {
  const char* name;
  const char* text;
  int expected;
  const char* textAfter;
};
void PrintTo(const StrictCase& c, std::ostream* os) { *os << c.name; }

class ParseIntStrictTest : public ::testing::TestWithParam<StrictCase> {};

TEST_P(ParseIntStrictTest, ReadsOnlyPlainNumbers) {
  std::string text = GetParam().text;
  // The text is passed by reference, so the second check sees what ParseIntStrict left in it.
  EXPECT_EQ(ParseIntStrict(text, 99999), GetParam().expected);
  EXPECT_EQ(text, GetParam().textAfter);
}

constexpr int kInvalid = 100000;  // fallback + 1

// Only blank cases change the text: "  42  " becomes "42" and "   " becomes "", while "+" and
// "12a" stay as they were.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseIntStrictTest,
    ::testing::Values(StrictCase{"Plain", "7", 7, "7"}, StrictCase{"Largest", "99999", 99999, "99999"},
                      StrictCase{"BlanksAround", "  42  ", 42, "42"}, StrictCase{"TabBefore", "\t5", 5, "5"},
                      StrictCase{"PlusSign", "+12", 12, "+12"}, StrictCase{"MinusSign", "-3", -3, "-3"},
                      StrictCase{"Zero", "0", 0, "0"}, StrictCase{"Empty", "", kInvalid, ""},
                      StrictCase{"OnlyBlanks", "   ", kInvalid, ""}, StrictCase{"LoneSign", "+", kInvalid, "+"},
                      StrictCase{"LetterAfter", "12a", kInvalid, "12a"}, StrictCase{"LetterBefore", "a12", kInvalid, "a12"},
                      StrictCase{"TwoNumbers", "1 2", kInvalid, "1 2"}, StrictCase{"Decimal", "1.5", kInvalid, "1.5"},
                      StrictCase{"SignInside", "1-2", kInvalid, "1-2"},
                      StrictCase{"BeyondInt", "99999999999", kInvalid, "99999999999"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korv
