// The window never waits for a sibling program that holds a shared file. Through the real start
// run, frame, alarm core, site database and configuration dialogs: a sibling holds each shared file
// (as a reader, as a writer, and as a writer that rewrites it in place) at the start, at the
// logon, while a logger's call comes in, during the store check, at each configuration dialog and
// its OK, and at the period dialog. The window's thread asks the file layer for no wait (its
// retrying opens ask for half a second at a time), the window says what it waits for, and all of
// it is done once the hold ends, each alarm stored once with its follow-ups.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>

#include <chrono>
#include <filesystem>

#include "app/gui/app/AppCommands.h"
#include "app/gui/config/AdvancedDialog.h"
#include "app/gui/config/ConfigDialogsLibrary.h"
#include "app/gui/dialogs/DataTimePeriodDialog.h"
#include "app/gui/frame/CommandIds.h"
#include "app/gui/frame/FrameMenus.h"
#include "app/gui/grid/KorvaneView.h"
#include "app/gui/support/ConfigDialogPerson.h"
#include "app/gui/support/RecordingLauncher.h"
#include "app/gui/support/SharedFilesWorld.h"
#include "app/support/RequestedWaits.h"
#include "store/sites/SitePaths.h"

namespace korv::test {
namespace {

using std::chrono::milliseconds;
namespace fs = std::filesystem;

// The window's thread waits for no holder: at most the quick tries' milliseconds, never a retry's pause.
constexpr milliseconds kLongestWait{50};

// A shared file, and what the start says while a sibling keeps readers from it (nothing: the start
// does not need it).
struct StartFile {
  const char* name;
  const char* path;  // in the working folder
  const char* waiter;
  const char* what;
};

const StartFile kStartFiles[] = {
    {"SiteIndex", "DATA/loggerdb.idx", "The start", "the site database"},
    {"SiteData", "DATA/loggerdb.000", nullptr, nullptr},
    {"Users", "molvey.pwd", "The logon", "the users file"},
    {"Rights", "alarmin.prf", "The start", "the rights file"},
    {"Settings", "molvey.cfg", "The start", "the settings file"},
    {"DisplaySettings", "Korvane.cfg", "The start", "the settings file"},
    {"Offices", "DATA/officena.mes", nullptr, nullptr},
    {"SiteDefaults", "defloctn.cfg", nullptr, nullptr},
};

struct StartCase {
  StartFile file;
  SiblingHold hold;
  bool Waits() const { return file.waiter && hold.BlocksReaders(); }
};

void PrintTo(const StartCase& c, std::ostream* os) { *os << c.file.name << c.hold.name; }

class HeldAtTheStart : public ::testing::TestWithParam<StartCase> {
 protected:
  SharedFilesWorld shared;
};

// The window is up at once and says what the start waits for; the logon is offered once the users
// file can be read, the ports get their bars once their settings are known, and the store is read
// once the start has ended. A file the start does not need never holds it up.
TEST_P(HeldAtTheStart, TheWindowWaitsOnlyForWhatTheStartNeeds) {
  const StartCase& c = GetParam();
  const std::string path = shared.Path(c.file.path);
  auto held = std::make_unique<HeldFile>(path, c.hold.hold);
  ASSERT_TRUE(held->Ok());
  RequestedWaits waits;
  CMainFrame& frame = shared.MakeStartingFrame();
  int logons = 0;
  shared.splashShown = [&logons](CSplashDlg&) { ++logons; };
  shared.run->Begin();
  for (int i = 0; i < 3; ++i) shared.Second();
  EXPECT_LT(waits.Total(), kLongestWait) << "the start never waits for the holder";
  if (c.Waits()) {
    const std::string waiting = std::string(c.file.waiter) + " waits for " + c.file.what +
                                ", which another program is using (" + path + ").";
    EXPECT_EQ(shared.run->GetState(), CStartRun::State::kWaiting);
    EXPECT_EQ(shared.Notice(), "Waiting for " + std::string(c.file.what) + ", which another program is using (" + path + ").");
    EXPECT_EQ(frame.View().Grid().EmptyText().toStdString(), waiting) << "the empty grid says it too";
    EXPECT_EQ(shared.CountPane(), "not read");
    EXPECT_EQ(shared.LogLines(path + ": " + QString::fromLatin1(c.file.waiter).toLower().toStdString() + " waits"), 1)
        << "the wait is logged once:\n" << shared.Log();
    EXPECT_EQ(frame.PortStartState(), PortStart::kWaiting) << "no port is opened before the start ends";
    if (std::string(c.file.path) == "molvey.pwd") EXPECT_EQ(logons, 0) << "no logon before the users file is read";
    if (std::string(c.file.path) == "molvey.cfg") EXPECT_EQ(frame.Bar(0), nullptr) << "the port's settings are not known";
  } else {
    EXPECT_EQ(shared.run->GetState(), CStartRun::State::kStarted);
    EXPECT_EQ(shared.Notice(), "");
    EXPECT_EQ(shared.run->LogonPathSaveWaits(), c.file.what && std::string(c.file.what) == "the settings file")
        << "the logon path's save waits for any program that has a settings file open, the start does not";
  }
  held->Release();
  EXPECT_TRUE(shared.SecondsUntil([&] { return shared.run->GetState() == CStartRun::State::kStarted; }))
      << shared.run->Why();
  EXPECT_EQ(logons, 1);
  EXPECT_NE(frame.Bar(0), nullptr) << "the port in use has its bar";
  EXPECT_TRUE(shared.SecondsUntil([&] { return frame.PortStartState() != PortStart::kWaiting; }));
  EXPECT_EQ(frame.AlarmRowCount(), 2);
  EXPECT_EQ(shared.CountPane(), "2");
  EXPECT_TRUE(shared.SecondsUntil([&] { return shared.GridText(1, 6) == kSharedSiteName; }))
      << "the site is named once its database can be read: " << shared.GridText(1, 6);
  EXPECT_EQ(shared.Notice(), "");
  EXPECT_TRUE(shared.SecondsUntil([&] { return !shared.run->LogonPathSaveWaits(); }));
  CAppSettings saved(shared.world.settings.Environment());
  saved.SetDefaultSettings();
  EXPECT_EQ(SettingText(saved.GetRecord(), SettingsField::userDataPath), shared.world.dir.Path()) << "the logon path is saved";
  EXPECT_LT(waits.Total(), kLongestWait);
  EXPECT_TRUE(shared.boxes.shown.empty()) << "a held database is no database that does not fit";
  EXPECT_TRUE(shared.library.calls == std::vector<std::string>{"InitialiseUserDatabasePath"});
}

INSTANTIATE_TEST_SUITE_P(Files, HeldAtTheStart, ::testing::ValuesIn(UnderEveryHold<StartCase>(kStartFiles)),
                         [](const auto& info) { return std::string(info.param.file.name) + info.param.hold.name; });

// The logon path's users file, held as the operator's logon is tried: the dialog says so and OK
// waits with it, and the logon goes through at the first try after the hold.
TEST(HeldAtTheLogon, TheDialogWaitsForTheUsersFileOfTheLogonPath) {
  SharedFilesWorld shared;
  ScratchFolder users;
  ASSERT_TRUE(WritePasswordFile(users.Path(), {*BuildUserRecord({"anna", "s3cret", "", "", 1, 0, 5})}, 1));
  std::vector<std::uint8_t> rights(1000, 0);
  rights[kRightRunProgram] = 1;
  ASSERT_TRUE(WriteRightsProfile(users.Path(), kThisProgramRightsSection, 5, "operators", rights));
  shared.logonPath = users.Path();
  auto held = std::make_unique<HeldFile>(users / "molvey.pwd", HeldFile::Hold::kExclusive);
  ASSERT_TRUE(held->Ok());
  RequestedWaits waits;
  shared.MakeStartingFrame();
  std::string note;
  bool okWaited = false;
  shared.splashShown = [&](CSplashDlg& dialog) {
    QTimer::singleShot(milliseconds(200), &dialog, [&] {
      EventsUntil([&] { return dialog.WaitNote()->isVisible(); });
      note = dialog.WaitNote()->text().toStdString();
      okWaited = !dialog.OkButton()->isEnabled();
      held->Release();
    });
  };
  shared.run->Begin();
  EXPECT_EQ(note, "The logon waits for the users file, which another program is using (" + users / "molvey.pwd" + ").");
  EXPECT_TRUE(okWaited);
  EXPECT_EQ(shared.run->GetState(), CStartRun::State::kStarted) << shared.run->Why();
  EXPECT_EQ(std::string(shared.world.users.GetUserName()), "anna");
  EXPECT_TRUE(shared.boxes.shown.empty()) << "no box of a users file that could not be opened";
  EXPECT_LT(waits.Total(), kLongestWait);
}

// ---- a logger's call and the store check ---------------------------------------------------------

struct RunningFile {
  const char* name;
  const char* path;
};

const RunningFile kRunningFiles[] = {
    {"SiteIndex", "DATA/loggerdb.idx"},      {"SiteData", "DATA/loggerdb.000"},
    {"Offices", "DATA/officena.mes"},        {"SiteDefaults", "defloctn.cfg"},
    {"Exchange", "DATA/gisxport/alarm.occ"}, {"Requests", "DATA/allusers/remoterequest.001"},
};

struct RunningCase {
  RunningFile file;
  SiblingHold hold;
};

void PrintTo(const RunningCase& c, std::ostream* os) { *os << c.file.name << c.hold.name; }

std::string Report(const std::string& alarmTime) {
  return CrLf({"CONNECT 9600", "ZNK1 ALARM REPORT 14:30    05/03/19", std::string("DUAL IDENT =") + kSharedSite + ",X",
               "ALARM = " + alarmTime, "1 LOWER ALARM", "NO CARRIER"});
}

class HeldWhileRunning : public ::testing::TestWithParam<RunningCase> {
 protected:
  // The program as the start leaves it, the store read and one call taken already (so that the
  // exchange and request files exist).
  CMainFrame& RunningFrame() {
    CMainFrame& frame = shared.MakeStartingFrame();
    shared.run->Begin();
    EXPECT_EQ(shared.run->GetState(), CStartRun::State::kStarted);
    EXPECT_EQ(frame.Core().ParseReport(0, shared.Path("coma0000.tmp"), Report("09:07")), 1);
    EXPECT_TRUE(shared.SecondsUntil([&] { return shared.SmsRequests() == 1; }));
    return frame;
  }
  std::unique_ptr<HeldFile> Hold() {
    auto held = std::make_unique<HeldFile>(shared.Path(GetParam().file.path), GetParam().hold.hold);
    EXPECT_TRUE(held->Ok());
    return held;
  }
  SharedFilesWorld shared;
};

// The call's alarm is stored and listed at once; its steps that need the held file (the site's
// forwarding, the exchange record, the call request) wait, and are done once each after the hold.
TEST_P(HeldWhileRunning, ALoggersCallIsStoredAtOnceAndItsStepsFollowTheHold) {
  CMainFrame& frame = RunningFrame();
  const std::unique_ptr<HeldFile> held = Hold();
  RequestedWaits waits;
  EXPECT_EQ(frame.Core().ParseReport(0, shared.Path("coma0000.tmp"), Report("09:08")), 1);
  EXPECT_EQ(shared.StoredSites().size(), 4u) << "stored at once";
  EXPECT_EQ(frame.AlarmRowCount(), 4) << "listed at once";
  for (int i = 0; i < 3; ++i) shared.Second();
  EXPECT_LT(waits.Total(), kLongestWait) << "the call never waits for the holder";
  held->Release();
  EXPECT_TRUE(shared.SecondsUntil([&] { return shared.SmsRequests() == 2 && shared.ExchangeRecordsNamingTheSite() == 2; }))
      << shared.SmsRequests() << " requests, " << shared.ExchangeRecordsNamingTheSite() << " exchange records";
  for (int i = 0; i < 3; ++i) shared.Second();
  EXPECT_EQ(shared.StoredSites(), std::vector<std::string>(4, kSharedSite)) << "each alarm once";
  EXPECT_EQ(shared.SmsRequests(), 2) << "each request once";
  EXPECT_EQ(shared.ExchangeRecordsNamingTheSite(), 2) << "each exchange record once";
  EXPECT_TRUE(shared.SecondsUntil([&] { return shared.GridText(1, 6) == kSharedSiteName; }));
  EXPECT_LT(waits.Total(), kLongestWait);
}

// A sibling appends an alarm: the tenth second's check reloads the list while the file is held,
// and the sites are named once it can be read.
TEST_P(HeldWhileRunning, TheStoreCheckReloadsWithoutWaiting) {
  CMainFrame& frame = RunningFrame();
  const std::unique_ptr<HeldFile> held = Hold();
  RequestedWaits waits;
  std::ofstream(shared.data + "/alarmin.adt", std::ios::binary | std::ios::app)
      .write(reinterpret_cast<const char*>(StoreRecord(Alarm(kSharedSite, {0, 30, 9, 14, 11, 23}, 3, 0)).data()), 37);
  EXPECT_TRUE(shared.SecondsUntil([&] { return frame.AlarmRowCount() == 4; }));
  EXPECT_LT(waits.Total(), kLongestWait) << "the check never waits for the holder";
  held->Release();
  EXPECT_TRUE(shared.SecondsUntil([&] {
    for (int row = 1; row <= frame.AlarmRowCount(); ++row) {
      if (shared.GridText(row, 6) != kSharedSiteName) return false;
    }
    return true;
  }));
  EXPECT_EQ(frame.UnacknowledgedCount(), 4);
  EXPECT_LT(waits.Total(), kLongestWait);
}

INSTANTIATE_TEST_SUITE_P(Files, HeldWhileRunning, ::testing::ValuesIn(UnderEveryHold<RunningCase>(kRunningFiles)),
                         [](const auto& info) { return std::string(info.param.file.name) + info.param.hold.name; });

// ---- the configuration dialogs ---------------------------------------------------------------------

struct ConfigurationCase {
  const char* name;
  const char* path;
  bool advanced;
  SiblingHold hold;
  bool SettingsFile() const { return std::string(path).ends_with(".cfg"); }
  // The dialog shows the settings in force while a writer holds its file; OK waits for any holder
  // (its save takes the exclusive lock, which a reader's hold keeps too).
  bool OpensInForce() const { return SettingsFile() && hold.BlocksReaders(); }
  bool OkWaits() const { return SettingsFile(); }
};

std::vector<ConfigurationCase> ConfigurationCases() {
  std::vector<ConfigurationCase> cases;
  const std::pair<const char*, const char*> files[] = {
      {"Settings", "molvey.cfg"}, {"DisplaySettings", "Korvane.cfg"}, {"SiteIndex", "DATA/loggerdb.idx"}};
  for (const auto& [name, path] : files) {
    for (bool advanced : {false, true}) {
      for (const SiblingHold& hold : kSiblingHolds) cases.push_back({name, path, advanced, hold});
    }
  }
  return cases;
}

void PrintTo(const ConfigurationCase& c, std::ostream* os) { *os << c.name << (c.advanced ? "Advanced" : "") << c.hold.name; }

// The program's start run to its end, the port start-up ended: the configuration commands work.
void StartWithOpenPorts(SharedFilesWorld& shared) {
  CMainFrame& frame = shared.MakeStartingFrame();
  shared.run->Begin();
  ASSERT_EQ(shared.run->GetState(), CStartRun::State::kStarted);
  shared.world.Line(0).state = 3;
  ASSERT_TRUE(shared.SecondsUntil([&] {
    if (frame.OpeningPortsDialog()) frame.OpeningPortsDialog()->accept();
    return frame.PortStartState() == PortStart::kRunning;
  }));
}

// What the person at the dialog saw and did.
struct DialogVisit {
  std::string inForceNote;  // the dialog shows the settings in force: why
  std::string okNote;       // what OK waited for
  bool okWaited = false;    // OK stayed pressed-and-open until the file was free
};

class HeldAtAConfigurationDialog : public ::testing::TestWithParam<ConfigurationCase> {
 protected:
  HeldAtAConfigurationDialog() { StartWithOpenPorts(shared); }
  // The configuration library's dialogs, filled by a person who presses OK (in the advanced one
  // after turning the help bar over); when OK waits, the hold ends and the dialog finishes by itself.
  int RunDialog(QDialog& dialog) {
    dialog.show();
    if (auto* note = dialog.findChild<QLabel*>(QStringLiteral("settingsInForceNote")); note && note->isVisible()) {
      visit.inForceNote = note->text().toStdString();
    }
    if (auto* advanced = dynamic_cast<CAdvancedDialog*>(&dialog)) advanced->GeneralFields().helpBar->click();
    auto* buttons = dialog.findChild<QDialogButtonBox*>();
    buttons->button(QDialogButtonBox::Ok)->click();
    if (dialog.isVisible()) {
      auto* note = dialog.findChild<QLabel*>(QStringLiteral("settingsFileWait"));
      visit.okNote = note ? note->text().toStdString() : std::string();
      visit.okWaited = !buttons->button(QDialogButtonBox::Ok)->isEnabled();
      held->Release();
      EventsUntil([&] { return !dialog.isVisible(); });
    }
    return dialog.result();
  }

  SharedFilesWorld shared;
  std::unique_ptr<HeldFile> held;
  DialogVisit visit;
};

// The dialog opens at once (with the settings in force while its file is held, and saying so); OK
// waits in the dialog for the file, writes it once free, and the program takes the change.
TEST_P(HeldAtAConfigurationDialog, OpensAtOnceAndItsOkWaitsInTheDialog) {
  const ConfigurationCase& c = GetParam();
  CMainFrame& frame = *shared.world.frame;
  CConfigDialogsLibrary library([this](QDialog& dialog) { return RunDialog(dialog); });
  RecordingLauncher launcher;
  CAppCommands commands({frame, shared.world.settings, shared.world.texts, shared.world.users, library, launcher,
                         shared.boxes, "korvane"});
  const std::uint8_t helpBarBefore = SettingU8(shared.world.settings.GetRecord(), SettingsField::showHelpBar);
  const std::string path = shared.Path(c.path);
  held = std::make_unique<HeldFile>(path, c.hold.hold);
  ASSERT_TRUE(held->Ok());
  RequestedWaits waits;
  commands.OnConfiguration(c.advanced);
  EXPECT_LT(waits.Total(), kLongestWait) << "neither the dialog nor its OK waits for the holder";
  EXPECT_EQ(visit.inForceNote, c.OpensInForce() ? "Another program is using " + path +
                                                      ": this dialog shows the settings in force. OK saves them once "
                                                      "the file can be written."
                                                : "");
  EXPECT_EQ(visit.okNote, c.OkWaits() ? "OK waits for the settings file, which another program is using (" + path + ")."
                                      : "");
  EXPECT_EQ(visit.okWaited, c.OkWaits());
  held->Release();
  if (c.advanced) {
    EXPECT_NE(SettingU8(shared.world.settings.GetRecord(), SettingsField::showHelpBar), helpBarBefore)
        << "the change is taken";
  }
  EXPECT_EQ(shared.Notice(), "");
  EXPECT_TRUE(shared.boxes.shown.empty()) << "no restart asked for, nothing refused";
  EXPECT_EQ(frame.AlarmRowCount(), 2);
  EXPECT_TRUE(shared.SecondsUntil([&] { return shared.GridText(1, 6) == kSharedSiteName; }));
  EXPECT_LT(waits.Total(), kLongestWait);
}

INSTANTIATE_TEST_SUITE_P(Files, HeldAtAConfigurationDialog, ::testing::ValuesIn(ConfigurationCases()),
                         [](const auto& info) {
                           return std::string(info.param.name) + (info.param.advanced ? "Advanced" : "Simple") +
                                  info.param.hold.name;
                         });

// The settings file taken by a sibling right after the dialog wrote it: the window says that the
// new configuration waits for it, and takes the change at the first second after the hold.
TEST(HeldAfterAConfigurationDialog, TheChangeWaitsInTheWindowAndIsTakenAfterTheHold) {
  SharedFilesWorld shared;
  StartWithOpenPorts(shared);
  CMainFrame& frame = *shared.world.frame;
  RecordingLauncher launcher;
  CAppCommands commands({frame, shared.world.settings, shared.world.texts, shared.world.users, shared.library, launcher,
                         shared.boxes, "korvane"});
  const std::string path = shared.Path("molvey.cfg");
  std::unique_ptr<HeldFile> held;
  shared.library.WillWrite([](SettingsRecord& r) { SetSettingU8(r, SettingsField::showHelpBar, 0); });
  const auto write = shared.library.change;
  shared.library.change = [&](CAppSettings& settings) {
    write(settings);
    held = std::make_unique<HeldFile>(path, HeldFile::Hold::kExclusive);
  };
  RequestedWaits waits;
  commands.OnConfiguration(true);
  ASSERT_TRUE(held && held->Ok());
  EXPECT_EQ(shared.Notice(), "Waiting for the settings file, which another program is using (" + path + ").");
  EXPECT_EQ(SettingU8(shared.world.settings.GetRecord(), SettingsField::showHelpBar), 1) << "not taken yet";
  EXPECT_EQ(shared.LogLines(path + ": the new configuration waits"), 1);
  held->Release();
  EXPECT_TRUE(EventsUntil([&] { return shared.Notice().empty(); }));
  EXPECT_EQ(SettingU8(shared.world.settings.GetRecord(), SettingsField::showHelpBar), 0) << "taken after the hold";
  EXPECT_LT(waits.Total(), kLongestWait);
}

// ---- the period dialog -------------------------------------------------------------------------------

class HeldAtThePeriodDialog : public ::testing::TestWithParam<RunningCase> {};

// The dialog opens at once with the site's channels; their names come once the database can be read.
TEST_P(HeldAtThePeriodDialog, OpensAtOnceAndNamesTheChannelsOnceTheDatabaseCanBeRead) {
  SharedFilesWorld shared;
  const SiteSettings sites = TestSiteSettings(shared.data);
  std::string part1 = "AB12", part2 = "345";
  const std::string siteFolder = BuildSiteDataPath(part1, part2, sites);
  fs::create_directories(siteFolder);
  std::ofstream(siteFolder + "/A1234001.01H") << "data";
  RecordingLauncher launcher;
  const PeriodDialogContext context{shared.world.texts, sites, shared.world.dir.Path(), 0, launcher, shared.boxes};
  HeldFile held(shared.Path(GetParam().file.path), GetParam().hold.hold);
  ASSERT_TRUE(held.Ok());
  RequestedWaits waits;
  CDataTimePeriodDialog dialog("AB12", "345", nullptr, context, kFrameStart);
  auto* channels = dialog.findChild<QComboBox*>(QStringLiteral("channelList"));
  ASSERT_EQ(channels->count(), 2) << "channel 1 and all channels";
  const std::string named = "Channel 1 - North main";
  if (GetParam().hold.BlocksReaders()) {
    EXPECT_EQ(dialog.ChannelsWaitNote()->text().toStdString(),
              "The channel list waits for the site database, which another program is using (" +
                  shared.Path(GetParam().file.path) + ").");
    EXPECT_NE(channels->itemText(0).toStdString(), named);
  } else {
    EXPECT_TRUE(dialog.ChannelsWaitNote()->isHidden());
  }
  held.Release();
  EXPECT_TRUE(EventsUntil([&] { return channels->itemText(0).toStdString() == named; }))
      << channels->itemText(0).toStdString();
  EXPECT_TRUE(dialog.ChannelsWaitNote()->isHidden());
  EXPECT_LT(waits.Total(), kLongestWait);
}

const RunningFile kDatabaseFiles[] = {kRunningFiles[0], kRunningFiles[1]};

INSTANTIATE_TEST_SUITE_P(Files, HeldAtThePeriodDialog, ::testing::ValuesIn(UnderEveryHold<RunningCase>(kDatabaseFiles)),
                         [](const auto& info) { return std::string(info.param.file.name) + info.param.hold.name; });

}  // namespace
}  // namespace korv::test
