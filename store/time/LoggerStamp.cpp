/*
 * Converts the six-byte stamp to and from program seconds, and splits a logger identity into the
 * parts of a site id. Reading goes through SplitStamp, and writing breaks the seconds down into
 * one byte per field. ResolveIdentity normalises the identity, then tries up to three splits, each
 * judged by the caller's probe.
 */
#include "store/time/LoggerStamp.h"

#include <cctype>

namespace korv {

CLoggerStamp::CLoggerStamp(int part1Width, int part2Width) {
  // The split buffers hold seven characters: other widths cannot form a site id.
  if (part1Width >= 2 && part2Width >= 2 && part1Width + part2Width <= 7) {
    part1Width_ = part1Width;
    part2Width_ = part2Width;
  }
}

void CLoggerStamp::SplitStamp(ConstBytes stamp, ProgramSeconds& timeOfDay, ProgramSeconds& midnight) {
  midnight = DaySeconds(ReadU8(stamp, StampByte::year), ReadU8(stamp, StampByte::month),
                        ReadU8(stamp, StampByte::day));
  midnight -= midnight % kSecondsPerDay;
  timeOfDay = TimeOfDaySeconds(ReadU8(stamp, StampByte::hour), ReadU8(stamp, StampByte::minute),
                               ReadU8(stamp, StampByte::second) & 0x7F);
}

ProgramSeconds CLoggerStamp::StampToSeconds(ConstBytes stamp) {
  ProgramSeconds timeOfDay = 0;
  ProgramSeconds midnight = 0;
  SplitStamp(stamp, timeOfDay, midnight);
  // Example: bytes {30, 15, 10, 5, 3, 24} give midnight of 5 March 2024 (year 24 is below 50) plus
  // 36930 seconds.
  return midnight + timeOfDay;
}

void CLoggerStamp::SecondsToStamp(ProgramSeconds seconds, Bytes stamp) {
  CalendarTime t;
  // Seconds out of range write 1 January 1970 00:00:00 with year byte 70, which reads back as 0.
  if (!BreakDownSeconds(seconds, t)) BreakDownSeconds(0, t);
  WriteU8(stamp, StampByte::second, static_cast<std::uint8_t>(t.second));
  WriteU8(stamp, StampByte::minute, static_cast<std::uint8_t>(t.minute));
  WriteU8(stamp, StampByte::hour, static_cast<std::uint8_t>(t.hour));
  WriteU8(stamp, StampByte::day, static_cast<std::uint8_t>(t.day));
  WriteU8(stamp, StampByte::month, static_cast<std::uint8_t>(t.month));
  WriteU8(stamp, StampByte::year, static_cast<std::uint8_t>(t.year % 100));
}

PackedStamp CLoggerStamp::SecondsToStamp(ProgramSeconds seconds) {
  PackedStamp stamp{};
  SecondsToStamp(seconds, stamp);
  return stamp;
}

namespace {

struct IdSplit {
  std::string part1;
  std::string part2;
};

void NormaliseIdentity(std::string& identity) {
  // Pads a shorter identity with '_' and cuts a longer one to eight characters; the u < 0x80 test
  // keeps locale letters out, so "ab-1" becomes "AB_1____".
  identity.resize(8, '_');
  for (char& c : identity) {
    const unsigned char u = static_cast<unsigned char>(c);
    c = std::isalnum(u) && u < 0x80 ? static_cast<char>(std::toupper(u)) : '_';
  }
}

bool Probe(const SiteProbe& probe, IdSplit& split) {
  return probe && probe(split.part1, split.part2) == 0;
}

}  // namespace

void CLoggerStamp::ResolveIdentity(std::string& identity, std::string& part1, std::string& part2,
                                   int identityMatchMode, const SiteProbe& probe) const {
  NormaliseIdentity(identity);
  const std::string& c = identity;
  const auto w1 = static_cast<std::size_t>(part1Width_);
  const auto w2 = static_cast<std::size_t>(part2Width_);

  // c0 is never part of a site id. A failed probe may still have padded the standard parts:
  // they are what the caller gets when nothing else is found.
  IdSplit chosen{c.substr(1, w1), c.substr(1 + w1, w2)};
  if (!Probe(probe, chosen)) {
    const bool tryAlternative = identityMatchMode == kMatchStandardAlternative ||
                                identityMatchMode == kMatchStandardAlternativePadded;
    const bool tryPadded = identityMatchMode == kMatchStandardAlternativePadded;
    // With widths 4 and 3, "X1234567" gives standard "1234"/"567", alternative "2345"/"_67" and
    // padded "__45"/"_67"; other widths make the alternative a copy of the probed standard split.
    IdSplit alternative = w1 == 4 ? IdSplit{c.substr(2, 4), "_" + c.substr(6, 2)} : chosen;
    IdSplit padded{std::string(w1 - 2, '_') + c.substr(4, 2), std::string(w2 - 2, '_') + c.substr(6, 2)};
    // Padded is tried only when the alternative failed, and any mode but 0 or 1 keeps the standard
    // split.
    if (tryAlternative && Probe(probe, alternative)) {
      chosen = alternative;
    } else if (tryPadded && Probe(probe, padded)) {
      chosen = padded;
    }
  }
  // The probe may have lengthened the parts, so at most seven characters of each are handed back.
  part1 = chosen.part1.substr(0, 7);
  part2 = chosen.part2.substr(0, 7);
}

}  // namespace korv
