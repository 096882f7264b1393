/*
 * Fills a SiteSettings from the running program's settings object and language table. Folders and
 * id widths come from the settings object, while defaults, phone digits and office flags are read
 * from its settings record. Texts and the clock are bound as callbacks.
 */
#include "store/sites/SiteSettingsFromApp.h"

#include "store/settings/AppSettings.h"
#include "store/text/LanguageTable.h"

namespace korv {

SiteSettings SiteSettingsFromApp(const CAppSettings& app, const CLanguageTable& texts) {
  const SettingsRecord& r = app.GetRecord();
  SiteSettings s;
  s.dataFolder = app.GetDataFolder();
  s.workingFolder = app.WorkingFolder();
  s.exportBaseFolder = app.GetExportBaseFolder();
  s.part1Width = app.GetSiteIdPart1Width();
  s.part2Width = app.GetSiteIdPart2Width();
  s.defaultLoggerType = SettingU8(r, SettingsField::defaultLoggerType);
  s.defaultSettingIndex = SettingU8(r, SettingsField::defaultSettingIndex);
  s.defaultSiteGroup = SettingText(r, SettingsField::defaultSiteGroup);
  s.exportPrefixChars = {static_cast<char>(ReadU8(r, SettingsField::exportPrefixChars.offset)),
                         static_cast<char>(ReadU8(r, SettingsField::exportPrefixChars.offset + 1))};
  s.scaleMode = SettingI8(r, SettingsField::scaleMode);
  s.phoneDigits = SettingI8(r, SettingsField::phoneDigits);  // a stored 0 or less compares whole numbers
  s.useOffices = SettingU8(r, SettingsField::useOffices);
  for (int i = 0; i < 100; ++i) s.officeEnabled[i] = ReadU8(r, SettingsField::officeEnabled.offset + i);
  // Both lambdas hold references to app and texts, so the returned settings must not be used after
  // either object is gone.
  s.text = [&texts](int n) { return texts.GetText(n); };
  s.localSeconds = [&app]() { return app.GetLocalTime(nullptr, 0); };
  return s;
}

SiteSettings CurrentSiteSettings() { return SiteSettingsFromApp(AppSettings(), LanguageTable()); }

}  // namespace korv
