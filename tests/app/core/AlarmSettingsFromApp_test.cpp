/*
 * Checks that AlarmListSettingsFromApp copies the mode, both data folders, the second-folder
 * switch, the phone digits, the date format and a clock from the app's settings record, and that
 * SiteIdWidthsFromApp copies the two site id widths.
 */
#include "app/core/AlarmSettingsFromApp.h"

#include <gtest/gtest.h>

#include "store/settings/AppSettings.h"
#include "store/support/ScratchFolder.h"
#include "store/support/SettingsTestWorld.h"

namespace korv {
namespace {

TEST(AlarmSettingsFromAppTest, TakesFoldersSwitchDigitsClockAndWidths) {
  test::ScratchFolder dir;
  CAppSettings app(test::PinnedSettingsEnvironment(dir.Path()));
  SettingsRecord& r = app.GetRecord();
  SetSettingText(r, SettingsField::dataFolder, dir / "DATA");
  SetSettingText(r, SettingsField::secondDataFolder, dir / "MIRROR");
  SetSettingU8(r, SettingsField::secondDataFolderEnabled, 1);
  // The byte is stored as 0xFF and expected back as -1, so the conversion reads this field as a
  // signed byte.
  SetSettingU8(r, SettingsField::phoneDigits, 0xFF);
  SetSettingU8(r, SettingsField::noTimeOffset, 1);

  AlarmListSettings s = AlarmListSettingsFromApp(app, kModeRemote);
  EXPECT_EQ(s.mode, kModeRemote);
  EXPECT_EQ(s.dataFolder, dir / "DATA");
  EXPECT_TRUE(s.secondDataFolderOn);
  EXPECT_EQ(s.secondDataFolder, dir / "MIRROR");
  EXPECT_EQ(s.phoneDigits, -1) << "read signed: the whole numbers are compared";
  EXPECT_EQ(s.dateFormat, app.GetDateFormat());
  // The clock is a callable and must be set. Its value is checked against the app's own GetNow,
  // widened to a signed 64-bit count.
  ASSERT_TRUE(s.now);
  EXPECT_EQ(s.now(), static_cast<std::int64_t>(app.GetNow()));

  SiteIdWidths w = SiteIdWidthsFromApp(app);
  EXPECT_EQ(w.part1, app.GetSiteIdPart1Width());
  EXPECT_EQ(w.part2, app.GetSiteIdPart2Width());
}

}  // namespace
}  // namespace korv
