/*
 * Checks how AlarmCoreSettingsFromApp turns the application settings into the core's settings: the
 * data folder shared by the list, sites and forwarding, the date order, the forward folders, mail,
 * export prefix and download timing, and the site-id and identity rules. A second test sets the
 * alternative identity split and writes one site to the site database, so the split follows what
 * that database holds. The last test moves the data folder of a running core while an alarm waits
 * for a store that cannot be opened. It checks that every file then lands in the new folder and
 * that the working folder keeps the journal.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "app/core/AlarmCore.h"
#include "app/support/AlarmCoreFakes.h"
#include "app/support/AlarmWorld.h"
#include "store/settings/AppSettings.h"
#include "store/text/LanguageTable.h"
#include "store/sites/SiteDatabaseWriter.h"
#include "store/support/ScratchFolder.h"
#include "store/support/SiteFixtures.h"
#include "store/support/SettingsTestWorld.h"

namespace korv {
namespace {

TEST(AlarmCoreSettingsFromApp, TakesTheForwardingMailAndIntakeSettings) {
  test::ScratchFolder dir;
  CAppSettings app(test::PinnedSettingsEnvironment(dir.Path()));
  CLanguageTable texts;
  SettingsRecord& r = app.GetRecord();
  SetSettingText(r, SettingsField::dataFolder, dir / "DATA");
  SetSettingU8(r, SettingsField::dateOrder, 4);
  const char* folders[] = {"C:\\Data\\ASCII", "C:\\Data\\CODE", "C:\\Data\\SLA"};
  // Each of the three forward formats gets its own folder entry.
  for (int i = 0; i < 3; ++i) SetSettingText(r, Within(ForwardFileFormatField(i), ForwardFileLayout::folder), folders[i]);
  SetSettingText(r, SettingsField::smtpHost, "mail.example.test");
  // With the custom port switch on, the test expects the configured port 2525 to be taken.
  SetSettingU8(r, SettingsField::customSmtpPort, 1);
  SetSettingI32(r, SettingsField::smtpPort, 2525);
  SetSettingText(r, SettingsField::exportPrefixChars, "QZ");
  // The download option and seconds come from the display settings, not from the settings record.
  app.GetDisplaySettings().downloadOption = 2;
  app.GetDisplaySettings().downloadSeconds = 3600;

  AlarmCoreSettings s = AlarmCoreSettingsFromApp(app, texts, kModeService);
  EXPECT_EQ(s.list.mode, kModeService);
  EXPECT_EQ(s.list.dataFolder, dir / "DATA");
  EXPECT_EQ(s.sites.dataFolder, dir / "DATA");
  EXPECT_EQ(s.forward.dataFolder, dir / "DATA");
  EXPECT_EQ(s.forward.dateOrder, 4u);
  EXPECT_EQ(s.forward.folders[0], folders[0]);
  EXPECT_EQ(s.forward.folders[2], folders[2]);
  EXPECT_EQ(ForwardFolder(s.forward, 1), folders[1]);
  EXPECT_EQ(ForwardFolder(s.forward, 9), folders[0]) << "a format without a folder entry uses the first";
  EXPECT_EQ(s.forward.mail.host, "mail.example.test");
  EXPECT_EQ(s.forward.mail.port, 2525);
  EXPECT_EQ(s.forward.exportNames.prefixChars[0], 'Q');
  EXPECT_EQ(s.downloadOption, 2);
  EXPECT_EQ(s.downloadSeconds, 3600);
  // The core's id rules must build site ids exactly as the application settings do.
  EXPECT_EQ(s.idRules.makeSiteId("AB", "1"), app.MakeSiteId("AB", "1"));
  std::string identity = "x2345678";
  std::string part1, part2;
  s.idRules.resolveIdentity(identity, part1, part2);
  // The standard split drops the first character: "x2345678" gives parts that join to "2345678".
  EXPECT_EQ(part1 + part2, "2345678");
}

TEST(AlarmCoreSettingsFromApp, AnIdentityTakesTheAlternativeSplitTheDatabaseKnows) {
  test::ScratchFolder dir;
  CAppSettings app(test::PinnedSettingsEnvironment(dir.Path()));
  CLanguageTable texts;
  SetSettingText(app.GetRecord(), SettingsField::dataFolder, dir / "DATA");
  // Only this mode lets the split depend on the sites the database holds.
  SetSettingU8(app.GetRecord(), SettingsField::identityMatchMode, kMatchStandardAlternative);
  std::filesystem::create_directories(dir / "DATA");
  SiteSettings sites = test::TestSiteSettings(dir / "DATA");
  CSiteDatabaseWriter writer(dir / "DATA", "loggerdb");
  // The known site is stored under "3456_78", which the same identity must now resolve to.
  writer.Add("3456_78", *test::MakeSite(sites, "3456_78"));
  ASSERT_TRUE(writer.Write());

  AlarmCoreSettings s = AlarmCoreSettingsFromApp(app, texts, kModeNormal);
  std::string identity = "x2345678";
  std::string part1, part2;
  s.idRules.resolveIdentity(identity, part1, part2);
  EXPECT_EQ(part1 + part2, "3456_78");
  identity = "x9999999";
  s.idRules.resolveIdentity(identity, part1, part2);
  // An identity with no matching site falls back to the standard split.
  EXPECT_EQ(part1 + part2, "9999999") << "no site known: the standard split";
}

// Settings taken while the core runs: a new data folder moves the store, the exchange file, the
// message store, the call requests and the site look-ups; an alarm waiting for the store is not
// lost but stored by the new settings.
TEST(AlarmCoreTakesSettings, ANewDataFolderMovesEveryFileAndKeepsTheWaitingAlarm) {
  test::AlarmWorld world;
  world.AddSite("AB12345", "Reservoir inlet", "07700900123", {{true, 0, false, 0, false}});
  world.WriteSites();
  world.WriteContacts({{"07700111222", "Duty", "duty@example.test"}});
  const std::string other = world.dir / "OTHER";
  // The request folder must exist in the new data folder for the call request to be written there.
  std::filesystem::create_directories(other + "/allusers");
  // The sites and contacts are copied so that look-ups in the new folder still find them.
  std::filesystem::copy(world.data, other, std::filesystem::copy_options::recursive |
                                               std::filesystem::copy_options::overwrite_existing);
  AlarmCoreSettings settings = world.Settings();
  settings.pendingFolder = world.dir.Path();
  test::FakeAlarmWindow window;
  CAlarmCore core(settings, world.texts, window);
  // A directory standing where the store file belongs makes every store write fail, so the alarm
  // is kept as waiting in the journal.
  std::filesystem::create_directory(world.Data("alarmin.adt"));  // the old store cannot be opened
  const std::string report = test::CrLf({"ZNK1 ALARM REPORT 14:30    05/03/19", "DUAL IDENT =AB12345,X",
                                         "ALARM = 09:07", "1 LOWER ALARM"});
  EXPECT_EQ(core.ParseReport(0, world.CaptureFile(report)), 1);
  ASSERT_EQ(core.Journal().Count(JournalState::kWaiting), 1u);
  const std::string journal = core.Journal().FilePath();

  // All three folder settings move together, so no part keeps using the old folder.
  settings.list.dataFolder = settings.sites.dataFolder = settings.forward.dataFolder = other;
  settings.pendingFolder.clear();  // where the waiting alarms are kept does not move
  core.TakeSettings(settings);
  core.SetAlarmList(core.NewAlarmList());  // the frame's reload
  core.MessageStore().Clear();
  // One walk is enough to carry the waiting alarm's steps out under the new settings.
  core.WalkMessageStore();

  EXPECT_EQ(core.Journal().Count(), 0u) << "stored in the new folder, its steps done";
  EXPECT_EQ(std::filesystem::path(core.Journal().FilePath()).parent_path(), std::filesystem::path(world.dir.Path()))
      << "the journal stays in the working folder";
  EXPECT_FALSE(std::filesystem::exists(journal)) << "the old folder's journal went with nothing left in it";
  EXPECT_EQ(core.EarlierFolderRoads(), 0u);
  // One 37-byte store record, the same width the acknowledgement tests step through.
  EXPECT_EQ(std::filesystem::file_size(other + "/alarmin.adt"), 37u);
  EXPECT_EQ(std::filesystem::file_size(other + "/gisxport/alarm.occ"), 120u);
  EXPECT_EQ(std::filesystem::file_size(other + "/allusers/remoterequest.001"), 370u) << "the SMS request";
  EXPECT_EQ(core.MessageStore().GetPath(), other + "/msgstore.sms");
  EXPECT_EQ(core.OccurrenceFile().FilePath(), other + "/gisxport/alarm.occ");
  // Nothing is written to the old folder once the settings change.
  EXPECT_FALSE(std::filesystem::exists(world.Data("allusers/remoterequest.001")));
  EXPECT_FALSE(std::filesystem::exists(world.Data("gisxport/alarm.occ")));
}

}  // namespace
}  // namespace korv
