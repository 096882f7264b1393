#pragma once
// What the site code needs to know of the program's settings: folders, id part widths, the
// defaults of a new site record, the phone and office choices, the language texts and the clock.
// The site code takes this as a value so that tests (and tools that run without a settings
// object) can hand it what they want; SiteSettingsFromApp fills it from the running program.

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "store/time/ProgramSeconds.h"

namespace korv {

struct SiteSettings {
  std::string dataFolder;        // the shared data folder of the suite
  std::string workingFolder;     // holds defloctn.cfg; empty: the current folder
  std::string exportBaseFolder;  // holds the sensor type files; empty: the working folder

  int part1Width = 4;  // site id part widths; they add up to 7
  int part2Width = 3;

  // Defaults of a new site record, taken from the settings record.
  std::uint8_t defaultLoggerType = 56;
  std::uint8_t defaultSettingIndex = 4;
  std::string defaultSiteGroup;
  std::array<char, 2> exportPrefixChars{'A', 'W'};
  std::int8_t scaleMode = 0;  // 1 or 2: scale factor 4.0, else 100.0

  int phoneDigits = 9;           // trailing digits compared when a sender is matched
  std::uint8_t useOffices = 0;   // 1: forwarding is limited to the offices below
  std::array<std::uint8_t, 100> officeEnabled = FilledOfficeFlags();

  // Language text n ("*****" when not given), and the local time in program seconds.
  std::function<std::string(int)> text;
  std::function<ProgramSeconds()> localSeconds;

  float ScaleFactor() const { return scaleMode == 1 || scaleMode == 2 ? 4.0f : 100.0f; }
  std::string Text(int n) const { return text ? text(n) : std::string("*****"); }
  ProgramSeconds NowSeconds() const;
  std::int32_t NextMidnight() const;  // the coming midnight, as new site records store it
  std::string DefaultsFolder() const { return workingFolder.empty() ? std::string(".") : workingFolder; }
  std::string SensorTypeFolder() const { return exportBaseFolder.empty() ? DefaultsFolder() : exportBaseFolder; }

 private:
  static std::array<std::uint8_t, 100> FilledOfficeFlags() {
    std::array<std::uint8_t, 100> a{};
    a.fill(1);
    return a;
  }
};

}  // namespace korv
