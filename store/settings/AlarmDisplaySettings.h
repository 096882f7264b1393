#pragma once
// This program's own display and alarm options, kept in Korvane.cfg (a tagged-record file of
// the suite, one record per field with tag1 'H'). The configuration library writes the file;
// the program reads it.

#include <cstdint>
#include <string>

namespace korv {

inline constexpr std::uint8_t kDisplayTag1 = 'H';

namespace DisplayTag {
inline constexpr std::uint8_t downloadOption = 16;  // low byte only
inline constexpr std::uint8_t downloadSeconds = 17;
inline constexpr std::uint8_t displayMode = 18;
inline constexpr std::uint8_t periodCode = 19;
inline constexpr std::uint8_t nDays = 20;
inline constexpr std::uint8_t showAllUnacknowledged = 21;
inline constexpr std::uint8_t audibleAlarm = 22;
inline constexpr std::uint8_t repeatSeconds = 23;
inline constexpr std::uint8_t wavPath = 24;         // 127-byte zero-filled text
}  // namespace DisplayTag

inline constexpr std::size_t kWavPathFieldSize = 127;

struct AlarmDisplaySettings {
  std::uint8_t displayMode = 0;            // 0: unacknowledged alarms; 1: the alarms of a period
  std::int32_t downloadOption = 0;         // 1: request kind 'A'; 2: request kind 'M'
  std::int32_t downloadSeconds = 0;        // passed with a kind 'M' request
  std::uint8_t periodCode = 0;             // 0 day, 1 week, 2..5 31/93/186/372 days, 6 nDays
  std::uint8_t showAllUnacknowledged = 0;
  std::uint8_t audibleAlarm = 0;
  std::int32_t repeatSeconds = 0;          // least seconds between two plays of the sound
  std::string wavPath;                     // empty: no sound file
  std::int32_t nDays = 0;

  bool operator==(const AlarmDisplaySettings&) const = default;
};

// The defaults of the display settings (the struct's own values are the cleared state).
AlarmDisplaySettings DefaultAlarmDisplaySettings();

// saveFlag 1 writes the file (as an update, saved whole: a damaged file is kept beside it as
// <name>.damaged and replaced); any other value reads it, a missing record keeping the field's
// value, a missing file keeping them all and a damaged one all but those still readable in it,
// except wavPath which is taken from the file alone (no record or an empty text: no sound file).
void LoadSaveAlarmDisplaySettings(const std::string& path, AlarmDisplaySettings& settings, int saveFlag);

}  // namespace korv
