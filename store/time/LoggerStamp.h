#pragma once
// The suite's packed time stamp: six bytes {second, minute, hour, day, month, year modulo 100},
// stored byte for byte in alarm, exchange, request and site records. A two-digit year below 50
// means 20xx, 70..99 mean 19xx and 50..69 carry no date. Also splits an eight-character logger
// identity into the two parts of a site id.

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "store/files/ByteIO.h"
#include "store/time/ProgramSeconds.h"

namespace korv {

inline constexpr std::size_t kStampSize = 6;
using PackedStamp = std::array<std::uint8_t, kStampSize>;

namespace StampByte {
inline constexpr std::size_t second = 0;  // bit 7 is not part of the second
inline constexpr std::size_t minute = 1;
inline constexpr std::size_t hour = 2;
inline constexpr std::size_t day = 3;
inline constexpr std::size_t month = 4;
inline constexpr std::size_t year = 5;    // year modulo 100
}  // namespace StampByte

// Asks whether the logger database knows the site of two id parts (0 when it does and its
// folder exists or was made). It may pad the parts to their widths in place; the parts that
// come back are the ones the identity resolves to.
using SiteProbe = std::function<int(std::string& part1, std::string& part2)>;

// How far ResolveIdentity looks beyond the standard split (the settings' identityMatchMode).
enum IdentityMatchMode : int {
  kMatchStandardAlternativePadded = 0,
  kMatchStandardAlternative = 1,
  kMatchStandardOnly = 2,  // the default
};

class CLoggerStamp {
 public:
  // The site-id part widths as the settings object holds them (4 and 3 until the site database
  // gives others). Widths outside 2..7, or adding up to more than 7, fall back to 4 and 3.
  CLoggerStamp() = default;
  CLoggerStamp(int part1Width, int part2Width);

  int Part1Width() const { return part1Width_; }
  int Part2Width() const { return part2Width_; }

  // Midnight of the stamp's date plus its time of day; no field's range is tested.
  static ProgramSeconds StampToSeconds(ConstBytes stamp);
  static void SplitStamp(ConstBytes stamp, ProgramSeconds& timeOfDay, ProgramSeconds& midnight);
  // Negative seconds, and seconds past year 9999, count as 0.
  static void SecondsToStamp(ProgramSeconds seconds, Bytes stamp);
  static PackedStamp SecondsToStamp(ProgramSeconds seconds);

  // Normalises the identity in place (8 characters: anything but a letter or digit becomes
  // '_', letters upper case; a shorter identity is padded with '_') and chooses its split.
  void ResolveIdentity(std::string& identity, std::string& part1, std::string& part2,
                       int identityMatchMode, const SiteProbe& probe) const;

 private:
  int part1Width_ = 4;
  int part2Width_ = 3;
};

}  // namespace korv
