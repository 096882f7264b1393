// The services of the settings object: site ids, date order and format, local time and its
// offset, the database check and the derived folders.

#include "store/settings/AppSettings.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>

#include "store/sites/SiteDatabaseWriter.h"
#include "store/support/ScratchFolder.h"
#include "store/support/SettingsTestWorld.h"

namespace korv {
namespace {

using test::kPinnedNow;
using test::PinnedSettingsEnvironment;
using test::ScratchFolder;

// Env pins the clock, locale and folders of the settings object to the scratch folder, so each
// result can be known in advance.
class AppSettingsTest : public ::testing::Test {
 protected:
  SettingsEnvironment Env() const { return PinnedSettingsEnvironment(dir_.Path()); }
  ScratchFolder dir_;
};

// With the default widths of 4 and 3, each part is right-aligned with '_' as padding. A part that
// is too long keeps its leading characters, so ABCDEF becomes ABCD.
TEST_F(AppSettingsTest, MakeSiteIdRightAlignsEachPartInItsWidth) {
  CAppSettings s(Env());
  EXPECT_EQ(s.MakeSiteId("AB", "C"), "__AB__C");
  EXPECT_EQ(s.MakeSiteId("ABCDEF", ""), "ABCD___");
  EXPECT_EQ(s.MakeSiteId("1234", "567"), "1234567");

  // The widths 5 and 2 come from the header only after CheckDatabaseVersion reads it, so "AB" and
  // "C" become ___AB and _C.
  auto env = Env();
  env.loggerHeader = [](const std::string&) { return LoggerDatabaseHeader{310, 310, 5, 2}; };
  CAppSettings wide(env);
  wide.CheckDatabaseVersion();
  EXPECT_EQ(wide.MakeSiteId("AB", "C"), "___AB_C");
}

// The order code is 0 to 2 for day-month, month-day and year-month with a two-digit year, and 3 to
// 5 for the same orders with a four-digit year. The returned format always uses '/' as its
// separator, whatever separator the locale uses.
TEST_F(AppSettingsTest, DateOrderComesFromTheLocalesShortDateFormat) {
  struct Case {
    const char* format;
    int order;
    const char* dateFormat;
  };
  const Case cases[] = {
      {"%d/%m/%Y", 3, "%d/%m/%Y"}, {"%m/%d/%y", 1, "%m/%d/%y"}, {"%Y-%m-%d", 5, "%Y/%m/%d"},
      {"%d.%m.%y", 0, "%d/%m/%y"}, {"%y/%m/%d", 2, "%y/%m/%d"}, {"%m/%d/%Y", 4, "%m/%d/%Y"},
  };
  for (const Case& c : cases) {
    auto env = Env();
    env.shortDateFormat = [&c] { return std::string(c.format); };
    CAppSettings s(env);
    s.SetDefaultSettings();
    EXPECT_EQ(s.DetectDateOrder(), c.order) << c.format;
    EXPECT_EQ(SettingU8(s.GetRecord(), SettingsField::dateOrder), c.order) << c.format;
    EXPECT_STREQ(s.GetDateFormat(), c.dateFormat) << c.format;
  }
  // An order code of 9 is outside 0 to 5, so GetDateFormat falls back to %d/%m/%Y.
  CAppSettings s(Env());
  SetSettingU8(s.GetRecord(), SettingsField::dateOrder, 9);
  EXPECT_STREQ(s.GetDateFormat(), "%d/%m/%Y");
}

// The zone's calendar is two hours ahead, so the local time is the pinned clock plus 7200. The
// second argument adds seconds: -60 takes off one minute. A null stamp is accepted.
TEST_F(AppSettingsTest, LocalTimeIsTheZonesWallClockReadAsUtc) {
  auto env = Env();
  env.localCalendar = [](std::int64_t t, CalendarTime& out) { return BreakDownSeconds(t + 2 * 3600, out); };
  CAppSettings s(env);
  PackedStamp stamp{};
  EXPECT_EQ(s.GetLocalTime(&stamp, 0), kPinnedNow + 7200);
  EXPECT_EQ(stamp, (PackedStamp{20, 13, 0, 15, 11, 23}));  // 15 Nov 2023 00:13:20
  EXPECT_EQ(s.GetLocalTime(nullptr, -60), kPinnedNow + 7200 - 60);
}

// The fixed offset is added to the clock, but the no-offset flag wins over it.
TEST_F(AppSettingsTest, FixedOffsetAndNoOffset) {
  CAppSettings s(Env());
  s.SetDefaultSettings();
  SetSettingI32(s.GetRecord(), SettingsField::fixedTimeOffset, 3600);
  EXPECT_EQ(s.GetNow(), kPinnedNow + 3600);
  SetSettingU8(s.GetRecord(), SettingsField::noTimeOffset, 1);
  EXPECT_EQ(s.GetNow(), kPinnedNow);
}

TEST_F(AppSettingsTest, DaylightSavingPeriodsChangeAtOneOClock) {
  std::int64_t clock = 0;
  auto env = Env();
  env.systemTime = [&clock] { return clock; };
  CAppSettings s(env);
  s.SetDefaultSettings();
  SettingsRecord& r = s.GetRecord();
  SetSettingU8(r, SettingsField::useDstTable, 1);
  // The fourth value, 60 or 0, switches the offset between -3600 and 0. The switch happens at
  // 01:00: half past midnight on 27 March still gives 0.
  SetDstPeriod(r, 0, {27, 3, 2011, 60});
  SetDstPeriod(r, 1, {30, 10, 2011, 0});
  SetDstPeriod(r, 2, {25, 3, 2012, 60});
  const std::int64_t march27 = DaySeconds(2011, 3, 27);
  struct Case {
    std::int64_t at;
    std::int64_t offset;
  };
  const Case cases[] = {{march27 + 1800, 0},
                        {march27 + 3600, -3600},
                        {DaySeconds(2011, 10, 30) + 3599, -3600},
                        {DaySeconds(2011, 10, 30) + 3600, 0}};
  for (const Case& c : cases) {
    clock = c.at;
    EXPECT_EQ(s.GetTimeOffset(), c.offset) << c.at;
  }
  clock = DaySeconds(1990, 1, 1);  // before every period: none matches
  EXPECT_EQ(s.GetTimeOffset(), 0);
}

// A failed check still takes the header's widths and versions.
TEST_F(AppSettingsTest, DatabaseCheckKeepsWidthsAndVersionsAndReturnsItsMessage) {
  struct Case {
    LoggerDatabaseHeader header;
    bool ok;
    std::string message;
  };
  const Case cases[] = {
      {{310, 310, 5, 2}, true, ""},
      {{320, 310, 3, 4}, false, "Version 320 is too new"},
      {{-1, -1, 4, 3}, false, "No database"},
  };
  for (const Case& c : cases) {
    auto env = Env();
    env.loggerHeader = [&c](const std::string&) { return c.header; };
    // Text 542 has %d filled with 320 and %s left empty, while %n stays in the message as plain
    // text; this is why "%n" is added to the expected message whenever the version is positive.
    env.text = [](int n) {
      if (n == 542) return std::string("Version %d is too new%s%n");  // a translator's format
      if (n == 545) return std::string("No database");
      return std::string("*****");
    };
    CAppSettings s(env);
    std::string message;
    EXPECT_EQ(s.CheckDatabaseVersion(&message), c.ok);
    EXPECT_EQ(message, c.ok ? "" : c.message + (c.header.version > 0 ? "%n" : ""));
    EXPECT_EQ(s.GetSiteIdPart1Width(), c.header.part1Width);
    EXPECT_EQ(s.GetSiteIdPart2Width(), c.header.part2Width);
    EXPECT_EQ(s.DatabaseVersion(), c.header.version);
    EXPECT_EQ(s.SupportedVersion(), c.header.supportedVersion);
    EXPECT_FALSE(s.CheckDatabaseVersion(nullptr) != c.ok);
  }
}

// The editor holds the index or writes it again: the ids keep splitting where the database says.
TEST_F(AppSettingsTest, AHeaderThatCannotBeReadNowLeavesTheWidthsInForce) {
  LoggerDatabaseHeader header{310, 310, 5, 2};
  auto env = Env();
  env.loggerHeader = [&header](const std::string&) { return header; };
  CAppSettings s(env);
  ASSERT_TRUE(s.CheckDatabaseVersion());
  // The fifth value, false, is what makes this read leave the earlier widths in place, while its
  // version of -100 is still taken.
  header = LoggerDatabaseHeader{-100, 310, 4, 3, false};
  EXPECT_FALSE(s.CheckDatabaseVersion());
  EXPECT_EQ(s.GetSiteIdPart1Width(), 5);
  EXPECT_EQ(s.GetSiteIdPart2Width(), 2);
  EXPECT_EQ(s.DatabaseVersion(), -100) << "the check itself still says no database could be read";
  header = LoggerDatabaseHeader{310, 310, 6, 1};
  EXPECT_TRUE(s.CheckDatabaseVersion());
  EXPECT_EQ(s.GetSiteIdPart1Width(), 6) << "the next whole read is taken";
}

TEST_F(AppSettingsTest, DerivedFoldersAndScale) {
  CAppSettings s(Env());
  s.SetDefaultSettings();
  SettingsRecord& r = s.GetRecord();
  EXPECT_EQ(s.GetExportBaseFolder(), dir_.Path());
  SetSettingText(r, SettingsField::exportBaseFolder, "");
  EXPECT_EQ(s.GetExportBaseFolder(), s.WorkingFolder());
  // Dots and spaces in the name become underscores, and the two suffixes are joined into one
  // subfolder, xy.
  SetSettingText(r, SettingsField::perNameText, "a.b c");
  SetSettingText(r, SettingsField::perNameSuffix1, "x");
  SetSettingText(r, SettingsField::perNameSuffix2, "y");
  EXPECT_EQ(s.BuildPerNameDataFolder(), dir_.Path() + "/a_b_c/xy");
  const struct {
    std::uint8_t mode;
    double factor;
  } scales[] = {{0, 100.0}, {1, 4.0}, {2, 4.0}, {3, 100.0}, {0xFF, 100.0}};
  for (auto c : scales) {
    SetSettingU8(r, SettingsField::scaleMode, c.mode);
    EXPECT_EQ(s.GetScaleFactor(), c.factor);
  }
}

// A current folder of 141 characters makes every default folder relative, starting at DATA.
TEST_F(AppSettingsTest, TooLongCurrentFolderGivesRelativeDefaults) {
  std::string deep = "/" + std::string(140, 'd');
  auto env = Env();
  env.currentFolder = [deep] { return deep; };
  CAppSettings s(env);
  s.SetDefaultSettings(dir_.Path());
  EXPECT_EQ(s.GetDataFolder(), "DATA");
  EXPECT_EQ(ExportFormatFolder(s.GetRecord(), 0), "DATA/ASCII");
  // The 128-byte text at offset 15148 holds a bare file name with no folder in front of it.
  EXPECT_EQ(ReadFixedText(s.GetRecord(), 15148, 128), "DAZ_LINK.TXT");
}

// Only the current folder and the display settings file are set here; the rest of the environment
// is the real one. SetDefaultSettings reports false in this setting.
TEST_F(AppSettingsTest, TheRealWorldFillsWhatATestLeavesOpen) {
  SettingsEnvironment env;
  env.currentFolder = [this] { return dir_.Path(); };
  env.displaySettingsPath = dir_ / "Korvane.cfg";
  CAppSettings s(env);
  EXPECT_FALSE(s.SetDefaultSettings());
  ASSERT_EQ(s.ComPortCount(), 32);
  EXPECT_EQ(s.ComPortNames()[0].rfind("COM1", 0), 0u);
  EXPECT_EQ(s.ComPortNames()[31].rfind("COM32", 0), 0u);
  EXPECT_EQ(s.DatabaseCheck(), 0);  // no logger database in the data folder
  EXPECT_EQ(s.DatabaseVersion(), -100);  // what the header read reports for no database
  EXPECT_EQ(s.SupportedVersion(), 310);
  EXPECT_EQ(s.GetDataFolder(), dir_.Path() + "/DATA");

  // The logger database's own header: a newer version fails, its widths are kept.
  ASSERT_EQ(::mkdir((dir_ / "DATA").c_str(), 0755), 0);
  // The database is written where the settings look for it, so the same object's next check reads
  // it.
  CSiteDatabaseWriter writer(dir_ / "DATA", "loggerdb");
  writer.SetVersion(320);
  writer.SetWidths(5, 2);
  ASSERT_TRUE(writer.Write());
  EXPECT_FALSE(s.CheckDatabaseVersion());
  EXPECT_EQ(s.DatabaseVersion(), 320);
  EXPECT_EQ(s.SupportedVersion(), 310);
  EXPECT_EQ(s.GetSiteIdPart1Width(), 5);
  // Rewriting the file with version 310 lets the check pass, so each check reads the header again.
  writer.SetVersion(310);
  ASSERT_TRUE(writer.Write());
  EXPECT_TRUE(s.CheckDatabaseVersion());

  ::setenv("LC_ALL", "C", 1);
  EXPECT_EQ(SystemShortDateFormat(), "%m/%d/%y");
  EXPECT_EQ(s.DetectDateOrder(), 1);
  ::setenv("LC_ALL", "C.UTF-8", 1);
}

}  // namespace
}  // namespace korv
