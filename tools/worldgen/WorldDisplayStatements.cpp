// Statements of this program's display and sound settings (Korvane.cfg).

#include <limits>

#include "tools/worldgen/WorldStatements.h"

namespace korv::worldgen {

namespace {

constexpr std::int64_t kMaxInt32 = std::numeric_limits<std::int32_t>::max();
// Must equal the position of "days" in the choice list of DisplayPeriod (day 0, week 1, month 2,
// quarter 3, half-year 4, year 5, days 6), because ParseChoice hands back that position as the
// period code.
constexpr std::uint8_t kPeriodOfDays = 6;  // the period code whose length is nDays

std::string Sound(WorldDescription& w, const Words& a) {
  std::string fault = NeedWords(a, 1, 1, "sound on|off");
  bool on = false;
  if (fault.empty()) fault = ParseOnOff("sound", a[0], on);
  // The field is written even when the word is refused; on is then still false, so 0 goes in, and
  // the fault goes back to the parser, which stops at that line.
  w.display.audibleAlarm = on ? 1 : 0;
  return fault;
}

std::string SoundRepeat(WorldDescription& w, const Words& a) {
  std::string fault = NeedWords(a, 1, 1, "sound-repeat SECONDS");
  // Any count from 0 to the largest 32-bit value is taken and written straight into the display
  // settings.
  return fault.empty() ? ParseNumber("the repeat", a[0], 0, kMaxInt32, w.display.repeatSeconds) : fault;
}

std::string SoundFile(WorldDescription& w, const Words& a) {
  std::string fault = NeedWords(a, 1, 1, "sound-file PATH");
  if (fault.empty()) w.display.wavPath = a[0];
  return fault;
}

std::string Display(WorldDescription& w, const Words& a) {
  std::string fault = NeedWords(a, 1, 1, "display unacknowledged|period");
  int mode = 0;
  if (fault.empty()) fault = ParseChoice("the display", a[0], {"unacknowledged", "period"}, mode);
  // The choice position is the stored mode: unacknowledged gives 0 and period gives 1.
  w.display.displayMode = static_cast<std::uint8_t>(mode);
  return fault;
}

std::string DisplayPeriod(WorldDescription& w, const Words& a) {
  const char* usage = "display-period day|week|month|quarter|half-year|year|days N";
  std::string fault = NeedWords(a, 1, 2, usage);
  int code = 0;
  if (fault.empty()) {
    fault = ParseChoice("the period", a[0], {"day", "week", "month", "quarter", "half-year", "year", "days"}, code);
  }
  // Only the days period takes a second word, and it needs one: "display-period week 5" (code 1,
  // two words) and "display-period days" (code 6, one word) both fail here with the usage text.
  if (fault.empty() && (code == kPeriodOfDays) != (a.size() == 2)) fault = std::string("usage: ") + usage;
  // nDays is changed only for the days period, within 1..100000; other periods leave it as it was.
  if (fault.empty() && code == kPeriodOfDays) fault = ParseNumber("the days", a[1], 1, 100000, w.display.nDays);
  w.display.periodCode = static_cast<std::uint8_t>(code);
  return fault;
}

std::string Download(WorldDescription& w, const Words& a) {
  std::string fault = NeedWords(a, 1, 2, "download none|automatic|manual [SECONDS]");
  int option = 0;
  if (fault.empty()) fault = ParseChoice("the download", a[0], {"none", "automatic", "manual"}, option);
  // Without the seconds word, downloadSeconds keeps its earlier value; the option is stored as its
  // position (none 0, automatic 1, manual 2).
  if (fault.empty() && a.size() == 2) fault = ParseNumber("the seconds", a[1], 0, kMaxInt32, w.display.downloadSeconds);
  w.display.downloadOption = option;
  return fault;
}

// None of these statements carries a password, so every one of them is also accepted from a
// command line.
constexpr Statement kDisplayStatements[] = {
    {"sound", Sound, false},           {"sound-repeat", SoundRepeat, false}, {"sound-file", SoundFile, false},
    {"display", Display, false},       {"display-period", DisplayPeriod, false},
    {"download", Download, false},
};

}  // namespace

std::span<const Statement> DisplayStatements() { return kDisplayStatements; }

}  // namespace korv::worldgen
