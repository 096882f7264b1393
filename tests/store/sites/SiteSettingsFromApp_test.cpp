/*
 * Checks that SiteSettingsFromApp copies the data folder, working folder, logger defaults, site
 * group, scale mode, phone digit count, office switches and export prefix from the program's
 * settings record, and reads channel texts from a language table. A text the table lacks comes
 * back as "*****", and the current time matches the program's local time.
 */
#include "store/sites/SiteSettingsFromApp.h"

#include <gtest/gtest.h>

#include "store/settings/AppSettings.h"
#include "store/text/LanguageTable.h"
#include "store/support/ScratchFolder.h"
#include "store/support/SettingsTestWorld.h"

namespace korv {
namespace {

TEST(SiteSettingsFromApp, TakesFoldersWidthsDefaultsAndTextsFromTheProgram) {
  test::ScratchFolder dir;
  CAppSettings app(test::PinnedSettingsEnvironment(dir.Path()));
  SettingsRecord& r = app.GetRecord();
  SetSettingText(r, SettingsField::dataFolder, dir / "DATA");
  SetSettingU8(r, SettingsField::defaultLoggerType, 49);
  SetSettingU8(r, SettingsField::defaultSettingIndex, 2);
  SetSettingText(r, SettingsField::defaultSiteGroup, "Water");
  SetSettingU8(r, SettingsField::scaleMode, 2);
  SetSettingU8(r, SettingsField::phoneDigits, 11);
  SetSettingU8(r, SettingsField::useOffices, 1);
  WriteU8(r, SettingsField::officeEnabled.offset + 5, 0);
  WriteU8(r, SettingsField::exportPrefixChars.offset, 'Q');
  WriteU8(r, SettingsField::exportPrefixChars.offset + 1, 'R');
  CLanguageTable texts;
  // The table has 100 entries but only entry 60 is set, so entry 99 is within range yet has no
  // text.
  texts.Resize(100);
  texts.SetText("Pressure", 60);

  SiteSettings s = SiteSettingsFromApp(app, texts);
  EXPECT_EQ(s.dataFolder, dir / "DATA");
  EXPECT_EQ(s.workingFolder, app.WorkingFolder());
  // The record sets no widths here, and the result still carries 4 and 3.
  EXPECT_EQ(s.part1Width, 4);
  EXPECT_EQ(s.part2Width, 3);
  EXPECT_EQ(s.defaultLoggerType, 49);
  EXPECT_EQ(s.defaultSettingIndex, 2);
  EXPECT_EQ(s.defaultSiteGroup, "Water");
  // Scale mode 2 gives a factor of 4, the same value normalisation writes into a zero scale value.
  EXPECT_EQ(s.ScaleFactor(), 4.0f);
  EXPECT_EQ(s.phoneDigits, 11);
  EXPECT_EQ(s.useOffices, 1);
  EXPECT_EQ(s.officeEnabled[5], 0);
  EXPECT_EQ(s.exportPrefixChars[0], 'Q');
  EXPECT_EQ(s.exportPrefixChars[1], 'R');
  EXPECT_EQ(s.Text(60), "Pressure");
  EXPECT_EQ(s.Text(99), "*****");
  EXPECT_EQ(s.NowSeconds(), app.GetLocalTime(nullptr, 0));
}

}  // namespace
}  // namespace korv
