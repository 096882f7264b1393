/*
 * Turns an alarm's type byte and its six-byte time stamp into display text. The type byte goes
 * through a table, built at compile time, to a language text number, and CLanguageTable turns that
 * number into the text. The stamp is range-checked and its bytes laid into a std::tm (second,
 * minute, hour, day, month and year at offsets 0 to 5). The std::tm is then normalised in local
 * time and formatted with strftime.
 */
#include "app/core/AlarmTexts.h"

#include <array>
#include <ctime>

#include "store/text/LanguageTable.h"
#include "store/time/LocalDays.h"

namespace korv {
namespace {

constexpr int kTypeSuffixText = 1012;

struct TypeTextRow {
  std::uint32_t code;
  std::uint32_t text;
};

// Built at compile time, so a lookup only scans a fixed array; row i holds code i + 1. Example:
// code 10 falls in 8..15 and gets 10 + 968 = 978, and code 40 falls in 37..51 and gets 40 + 984 =
// 1024.
constexpr std::array<TypeTextRow, 71> MakeTypeTextTable() {
  std::array<TypeTextRow, 71> rows{};
  for (std::uint32_t code = 1; code <= 71; ++code) {
    std::uint32_t text = 0;
    if (code <= 3) text = 963 - code;                     // 962, 961, 960
    else if (code <= 6) text = 969 - code;                // 965, 964, 963
    else if (code == 7) text = 966;
    else if (code <= 15) text = code + 968;
    else if (code <= 27) text = code + 984;
    else if (code == 28) text = 1013;
    else if (code <= 34) text = code + 986;
    else if (code <= 36) text = code + 1021;              // 1056, 1057
    else if (code <= 51) text = code + 984;
    else if (code == 52) text = 1038;                     // the same text as code 54
    else if (code == 53) text = 1037;
    else text = code + 984;
    rows[code - 1] = {code, text};
  }
  return rows;
}

constexpr std::array<TypeTextRow, 71> kTypeTexts = MakeTypeTextTable();

std::string FormatTm(std::tm tm, const std::string& format) {
  char text[128];
  // strftime returns 0 when the text would not fit in 128 characters, so the result is then an
  // empty string.
  std::size_t n = std::strftime(text, sizeof text, format.c_str(), &tm);
  return std::string(text, n);
}

}  // namespace

// The scan covers all 71 rows, and code 0 or any code above 71 finds none; the 0 it returns makes
// AlarmTypeText leave the code's text empty.
std::uint32_t AlarmTypeTextNumber(std::uint32_t code) {
  for (const TypeTextRow& row : kTypeTexts) {
    if (row.code == code) return row.text;
  }
  return 0;
}

std::string AlarmTypeText(std::uint8_t type, const CLanguageTable& texts) {
  std::string text;
  // Bit 7 is masked off before the lookup, so 0x8A looks up code 10 and then gets the suffix text.
  std::uint32_t number = AlarmTypeTextNumber(type & 0x7Fu);
  if (number != 0) text = texts.GetText(static_cast<int>(number));
  if (type & 0x80u) text += " - " + texts.GetText(kTypeSuffixText);
  return text;
}

bool IsValidTimeStamp(ConstBytes stamp) {
  int y = ReadU8(stamp, 5);
  // A two-digit year pivots at 50: 49 becomes 2049 and 50 becomes 1950. The range check then
  // refuses stored years 50 to 70.
  int year = y < 50 ? 2000 + y : 1900 + y;
  int month = ReadU8(stamp, 4);
  int day = ReadU8(stamp, 3);
  return month >= 1 && month <= 12 && day >= 1 && day <= 31 && year >= 1971 && year <= 2049;
}

std::string FormatTimeStamp(ConstBytes stamp, std::string_view dateFormat) {
  std::string format = " " + std::string(dateFormat) + "  %H:%M:%S";
  std::tm tm{};
  // An isdst of -1 leaves summer time to the local rules, for the stamp and for the fallback date
  // alike.
  tm.tm_isdst = -1;
  bool valid = IsValidTimeStamp(stamp);
  if (valid) {
    int y = ReadU8(stamp, 5);
    tm.tm_year = (y < 50 ? 2000 + y : 1900 + y) - 1900;
    tm.tm_mon = ReadU8(stamp, 4) - 1;
    tm.tm_mday = ReadU8(stamp, 3);
    tm.tm_hour = ReadU8(stamp, 2);
    tm.tm_min = ReadU8(stamp, 1);
    tm.tm_sec = ReadU8(stamp, 0);
    // A stamp that passed the range check can still be refused here, and it then shows the
    // fallback date.
    valid = NormaliseLocalTime(tm);
  }
  if (!valid) {
    tm = std::tm{};
    tm.tm_isdst = -1;
    // tm_year 100 with month 0, day 1 and a zero time is 1 January 2000 at midnight.
    tm.tm_year = 100;
    tm.tm_mday = 1;
    NormaliseLocalTime(tm);
  }
  return FormatTm(tm, format);
}

}  // namespace korv
