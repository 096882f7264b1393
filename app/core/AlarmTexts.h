#pragma once
// The texts made from an alarm: its type text and its time-stamp text.

#include <cstdint>
#include <string>
#include <string_view>

#include "store/files/ByteIO.h"

namespace korv {

class CLanguageTable;

// The language text number of a type code 1..71; 0 for any other code.
std::uint32_t AlarmTypeTextNumber(std::uint32_t code);

// The text of a type byte: the code's text (empty for a code without one), and " - " with
// language text 1012 when bit 7 is set.
std::string AlarmTypeText(std::uint8_t type, const CLanguageTable& texts);

// Month 1..12, day 1..31 and year 1971..2049 (a stored year below 50 is 20xx, else 19xx).
bool IsValidTimeStamp(ConstBytes stamp);

// " <date>  HH:MM:SS" in the machine's local time rules; an invalid stamp shows 1 January 2000.
std::string FormatTimeStamp(ConstBytes stamp, std::string_view dateFormat);

}  // namespace korv
