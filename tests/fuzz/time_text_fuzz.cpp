// Random bytes through the text and time helpers: the Windows-1252 round trip must be exact,
// a farsi.csv line, a logger identity and a packed stamp must never take the program outside
// its buffers, and every stamp must survive the trip through program seconds and back.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "store/text/Cp1252.h"
#include "store/time/DateFormat.h"
#include "store/time/LoggerStamp.h"
#include "store/time/PersianCalendar.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (korv::Utf8ToCp1252(korv::Cp1252ToUtf8(text)) != text) std::abort();
  (void)korv::Utf8ToCp1252(text);

  korv::PersianDateRow row;
  korv::CPersianCalendar::ParseLine(text, row);

  std::string identity = text.substr(0, 8);
  std::string part1, part2;
  const int w1 = size > 8 ? data[8] % 9 : 4;
  const int w2 = size > 9 ? data[9] % 9 : 3;
  korv::CLoggerStamp(w1, w2).ResolveIdentity(identity, part1, part2, size > 10 ? data[10] % 4 : 2,
                                             [](std::string&, std::string&) { return 255; });
  if (identity.size() != 8 || part1.size() > 7 || part2.size() > 7) std::abort();

  const korv::ConstBytes stamp(data, size < 6 ? size : 6);
  const korv::ProgramSeconds seconds = korv::CLoggerStamp::StampToSeconds(stamp);
  const korv::PackedStamp again = korv::CLoggerStamp::SecondsToStamp(seconds);
  // The two-digit year reaches from 1970 to 2049; within it the trip is exact.
  const bool carried = seconds >= 0 && seconds < korv::DaySeconds(2050, 1, 1);
  if (carried && korv::CLoggerStamp::StampToSeconds(again) != seconds) std::abort();
  std::string date;
  korv::FormatDate(seconds, date, size > 11 ? data[11] : 0);
  korv::FormatTimeOfDay(seconds, date);
  return 0;
}
