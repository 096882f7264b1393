/*
 * Checks three helpers: the mapping from alarm type codes to language text numbers, the type text
 * built from a code with its 0x80 "repeated" flag, and time stamp validity and formatting. Codes
 * outside the table map to text 0 and format as an empty string.
 */
#include "app/core/AlarmTexts.h"

#include <gtest/gtest.h>

#include <array>

#include "store/text/LanguageTable.h"

namespace korv {
namespace {

TEST(AlarmTypeTextTest, CodesMapToTheirLanguageTexts) {
  const std::array<std::pair<int, int>, 14> rows{{{1, 962}, {3, 960}, {4, 965}, {6, 963}, {7, 966}, {8, 976},
                                                  {16, 1000}, {28, 1013}, {29, 1015}, {35, 1056}, {37, 1021},
                                                  {52, 1038}, {53, 1037}, {71, 1055}}};
  for (auto [code, text] : rows) EXPECT_EQ(AlarmTypeTextNumber(code), static_cast<std::uint32_t>(text)) << code;
  EXPECT_EQ(AlarmTypeTextNumber(0), 0u);
  EXPECT_EQ(AlarmTypeTextNumber(72), 0u);
}

TEST(AlarmTypeTextTest, FlagAddsTheSuffixAndUnknownCodesAreEmpty) {
  CLanguageTable texts;
  texts.Resize(1100);
  texts.SetText("High pressure", 962);
  texts.SetText("repeated", 1012);
  EXPECT_EQ(AlarmTypeText(1, texts), "High pressure");
  // 0x81 is the flag 0x80 plus code 1, so the text is code 1's text, then " - ", then text 1012.
  // Plain 0x80 carries code 0, which has no text, so only the suffix remains.
  EXPECT_EQ(AlarmTypeText(0x81, texts), "High pressure - repeated");
  EXPECT_EQ(AlarmTypeText(0x80, texts), " - repeated");
  EXPECT_EQ(AlarmTypeText(72, texts), "");
}

TEST(AlarmTimeStampTest, ValidityAndText) {
  using S = std::array<std::uint8_t, 6>;
  // The stamp bytes are second, minute, hour, day, month and two-digit year, as the formatting
  // below shows. Year 70 is rejected, while 71 and 49 are accepted, as are day 0 and month 13
  // being rejected.
  EXPECT_TRUE(IsValidTimeStamp(S{0, 0, 0, 31, 12, 49}));
  EXPECT_TRUE(IsValidTimeStamp(S{0, 0, 0, 1, 1, 71}));
  EXPECT_FALSE(IsValidTimeStamp(S{0, 0, 0, 1, 1, 70}));
  EXPECT_FALSE(IsValidTimeStamp(S{0, 0, 0, 1, 13, 20}));
  EXPECT_FALSE(IsValidTimeStamp(S{0, 0, 0, 0, 1, 20}));
  EXPECT_EQ(FormatTimeStamp(S{5, 4, 3, 14, 11, 23}, "%d/%m/%Y"), " 14/11/2023  03:04:05");
  // An invalid stamp (year 70) is formatted as midnight on 01/01/2000, not rejected.
  EXPECT_EQ(FormatTimeStamp(S{5, 4, 3, 14, 11, 70}, "%d/%m/%Y"), " 01/01/2000  00:00:00");
  EXPECT_EQ(FormatTimeStamp(S{0, 30, 24, 31, 12, 23}, "%m/%d/%y"), " 01/01/24  00:30:00") << "carried into the next day";
}

}  // namespace
}  // namespace korv
