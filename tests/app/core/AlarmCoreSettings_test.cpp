#include <gtest/gtest.h>

#include <filesystem>

#include "app/core/AlarmCore.h"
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
  for (int i = 0; i < 3; ++i) SetSettingText(r, Within(ForwardFileFormatField(i), ForwardFileLayout::folder), folders[i]);
  SetSettingText(r, SettingsField::smtpHost, "mail.example.test");
  SetSettingU8(r, SettingsField::customSmtpPort, 1);
  SetSettingI32(r, SettingsField::smtpPort, 2525);
  SetSettingText(r, SettingsField::exportPrefixChars, "QZ");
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
  EXPECT_EQ(s.idRules.makeSiteId("AB", "1"), app.MakeSiteId("AB", "1"));
  std::string identity = "x2345678";
  std::string part1, part2;
  s.idRules.resolveIdentity(identity, part1, part2);
  EXPECT_EQ(part1 + part2, "2345678");
}

TEST(AlarmCoreSettingsFromApp, AnIdentityTakesTheAlternativeSplitTheDatabaseKnows) {
  test::ScratchFolder dir;
  CAppSettings app(test::PinnedSettingsEnvironment(dir.Path()));
  CLanguageTable texts;
  SetSettingText(app.GetRecord(), SettingsField::dataFolder, dir / "DATA");
  SetSettingU8(app.GetRecord(), SettingsField::identityMatchMode, kMatchStandardAlternative);
  std::filesystem::create_directories(dir / "DATA");
  SiteSettings sites = test::TestSiteSettings(dir / "DATA");
  CSiteDatabaseWriter writer(dir / "DATA", "loggerdb");
  writer.Add("3456_78", *test::MakeSite(sites, "3456_78"));
  ASSERT_TRUE(writer.Write());

  AlarmCoreSettings s = AlarmCoreSettingsFromApp(app, texts, kModeNormal);
  std::string identity = "x2345678";
  std::string part1, part2;
  s.idRules.resolveIdentity(identity, part1, part2);
  EXPECT_EQ(part1 + part2, "3456_78");
  identity = "x9999999";
  s.idRules.resolveIdentity(identity, part1, part2);
  EXPECT_EQ(part1 + part2, "9999999") << "no site known: the standard split";
}

}  // namespace
}  // namespace korv
