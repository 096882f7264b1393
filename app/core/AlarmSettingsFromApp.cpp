/*
 * Builds the alarm core's settings from the program's settings object: the list's folders, mirror
 * switch, date format, phone digit count, clock and error-log writer, and the site id's two part
 * widths.
 */
#include "app/core/AlarmSettingsFromApp.h"

#include "store/files/SafeStdioFile.h"
#include "store/settings/AppSettings.h"

namespace korv {

AlarmListSettings AlarmListSettingsFromApp(const CAppSettings& app, int mode) {
  const SettingsRecord& r = app.GetRecord();
  AlarmListSettings s;
  s.mode = mode;
  s.dataFolder = app.GetDataFolder();
  s.secondDataFolderOn = SettingU8(r, SettingsField::secondDataFolderEnabled) != 0;
  s.secondDataFolder = app.GetSecondDataFolder();
  s.dateFormat = app.GetDateFormat();
  // Signed, as the call program reads it: a count of 0 or less compares whole numbers.
  s.phoneDigits = SettingI8(r, SettingsField::phoneDigits);
  // The clock keeps a reference to app and reads it on every call, so app must outlive the
  // returned settings.
  s.now = [&app] { return static_cast<std::int64_t>(app.GetNow()); };
  s.lostRequestLog = [](const std::string& line) { AppendFileErrorLine(line); };
  return s;
}

SiteIdWidths SiteIdWidthsFromApp(const CAppSettings& app) {
  std::int16_t part1 = 4;
  std::int16_t part2 = 3;
  app.GetSiteIdWidths(part1, part2);
  return {part1, part2};
}

}  // namespace korv
