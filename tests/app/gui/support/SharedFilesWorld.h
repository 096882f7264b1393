#pragma once
// A working folder with every file that the program shares with its siblings, written by the
// suite's own writers: the settings files, the users file and the rights, the site database (one
// site with a named channel and a rule that sends an SMS), the office list, the phone book and an
// alarm store of two of the site's alarms. The frame is the real one over the data folder's own
// site database; the start is the program's run (StartRun.h) with a logon given at the start.

#include <QDialog>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/gui/app/FrameStartWindow.h"
#include "app/gui/app/StartRun.h"
#include "app/gui/app/StartupSteps.h"
#include "app/gui/dialogs/DialogTestKit.h"
#include "app/gui/frame/FrameStatusBar.h"
#include "app/gui/frame/support/FrameWorld.h"
#include "app/gui/support/EventsUntil.h"
#include "app/gui/support/FakeConfigurationLibrary.h"
#include "app/support/AlarmWorld.h"
#include "app/support/HeldFile.h"
#include "store/exports/OfficeList.h"
#include "store/exports/PhoneBook.h"
#include "store/users/UserFileLayout.h"
#include "store/users/UserFileWriter.h"

namespace korv::test {

inline constexpr const char* kSharedSite = "AB12345";
inline constexpr const char* kSharedSiteName = "Reservoir inlet";

// How a sibling holds a file, by name for test names.
struct SiblingHold {
  const char* name;
  HeldFile::Hold hold;
  bool BlocksReaders() const { return hold != HeldFile::Hold::kShared; }
};

inline const SiblingHold kSiblingHolds[] = {
    {"Reader", HeldFile::Hold::kShared},
    {"Writer", HeldFile::Hold::kExclusive},
    {"RewritingWriter", HeldFile::Hold::kRewriting},
};

// A table of cases: each file under each of the siblings' holds.
template <typename Case, typename Files>
std::vector<Case> UnderEveryHold(const Files& files) {
  std::vector<Case> cases;
  for (const auto& file : files) {
    for (const SiblingHold& hold : kSiblingHolds) cases.push_back({file, hold});
  }
  return cases;
}

class SharedFilesWorld {
 public:
  SharedFilesWorld()
      : world([](SettingsEnvironment& env) { env.loggerHeader = {}; }),  // the data folder's own database header
        data(world.dir / "DATA") {
    world.siteLookups = {};  // and its own sites
    DefaultFileEnvironment().errorLogPath = world.dir / "FileErrors.txt";
    std::filesystem::create_directories(data + "/allusers");
    WriteSites();
    WriteUsers();
    EXPECT_TRUE(WritePhoneBook(data, {{"07700111222", "Duty", "duty@example.test"}}));
    EXPECT_TRUE(WriteOfficeList(data, {{"North", "North office"}}));
    world.UsePorts({0});
    world.settings.LoadSettings(1);
    world.settings.LoadSaveDisplaySettings(1);
    world.WriteStore({Alarm(kSharedSite, {0, 10, 9, 14, 11, 23}, 1, 0), Alarm(kSharedSite, {0, 20, 9, 14, 11, 23}, 2, 0)});
  }
  ~SharedFilesWorld() { DefaultFileEnvironment().errorLogPath = savedErrorLog_; }
  SharedFilesWorld(const SharedFilesWorld&) = delete;
  SharedFilesWorld& operator=(const SharedFilesWorld&) = delete;

  std::string Path(const std::string& relative) const { return world.dir / relative; }
  StartupContext Context() { return {world.texts, world.settings, world.users, library, boxes, kModeNormal}; }

  // As the program starts: the settings files read before the window is made (a held one is
  // named), the window made to wait for the start's settings, and the start's run, not begun.
  CMainFrame& MakeStartingFrame() {
    world.settings.SetDefaultSettings();
    world.settings.ResetDisplaySettings();
    world.waitForSettings = true;
    CMainFrame& frame = world.MakeFrame();
    window = std::make_unique<CFrameStartWindow>(frame);
    run = std::make_unique<CStartRun>(Context(), *window, [this] { return Splash(); }, world.dir.Path());
    return frame;
  }
  // The start's dialog with the logon given at the start; it gives up after a minute.
  std::unique_ptr<CSplashDlg> Splash() {
    std::unique_ptr<CSplashDlg> dialog = BuildStartupSplash(Context(), world.dir.Path());
    dialog->SetLogonPathText(QString::fromStdString(logonPath.empty() ? world.dir.Path() : logonPath));
    dialog->SetStartLogon({"anna", "s3cret"});
    QTimer::singleShot(std::chrono::minutes(1), dialog.get(), [d = dialog.get()] { d->reject(); });
    splashShown(*dialog);
    return dialog;
  }
  // Timer seconds (the start's tries with them) until done, at most a minute of them.
  template <typename Done>
  bool SecondsUntil(Done done) {
    for (int i = 0; i < 60 && !done(); ++i) Second();
    return done();
  }
  void Second() {
    if (run) run->TryAgain();
    world.Second();
  }

  std::string Notice() const { return world.frame->Panes().Notice().toStdString(); }
  std::string CountPane() const {
    return world.frame->Panes().PaneText(CFrameStatusBar::kCountPane).toStdString();
  }
  std::string GridText(int row, int column) const {
    return world.frame->View().Grid().GetItemText(row, column).toStdString();
  }
  std::string Log() const { return FileText(Path("FileErrors.txt")); }
  int LogLines(const std::string& saying) const {
    const std::string log = Log();
    int lines = 0;
    for (std::size_t at = log.find(saying); at != std::string::npos; at = log.find(saying, at + 1)) ++lines;
    return lines;
  }
  static std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // The site ids of the store's records, in order.
  std::vector<std::string> StoredSites() const {
    const std::string bytes = FileText(data + "/alarmin.adt");
    std::vector<std::string> sites;
    for (std::size_t at = 0; at + 37 <= bytes.size(); at += 37) sites.push_back(bytes.substr(at + 1, 7));
    return sites;
  }
  // How often the exchange file names the site's description (one record an alarm).
  int ExchangeRecordsNamingTheSite() const {
    const std::string text = FileText(data + "/gisxport/alarm.occ");
    int count = 0;
    for (std::size_t at = text.find(kSharedSiteName); at != std::string::npos; at = text.find(kSharedSiteName, at + 1)) {
      ++count;
    }
    return count;
  }
  // The SMS requests waiting in the call program's request file.
  int SmsRequests() const {
    const std::string bytes = FileText(data + "/allusers/remoterequest.001");
    int count = 0;
    for (std::size_t at = 0; at + 6 + 364 <= bytes.size(); at += 6 + 364) count += bytes[at + 6] == 'T' ? 1 : 0;
    return count;
  }

  FrameWorld world;
  std::string data;
  FakeConfigurationLibrary library;
  RecordingBoxes boxes;
  std::string logonPath;  // the start's logon path; empty: the working folder
  std::function<void(CSplashDlg&)> splashShown = [](CSplashDlg&) {};
  std::unique_ptr<CFrameStartWindow> window;
  std::unique_ptr<CStartRun> run;

 private:
  void WriteSites() {
    const SiteSettings settings = TestSiteSettings(data);
    auto site = MakeSite(settings, kSharedSite, kSharedSiteName, "07700900123");
    SetSiteChannelName(*site, 0, "Inlet pressure", 150);
    SetSiteChannelText(*site, 0, "North main");
    for (int i = 0; i < kSiteForwardRules; ++i) SetForwardRuleBytes(*site, i, {});
    SetForwardRuleBytes(*site, 0, {true, 0, false, 0, false});  // an SMS to the phone book's first contact
    CSiteDatabaseWriter writer(data, "loggerdb");
    writer.Add(kSharedSite, *site);
    EXPECT_TRUE(writer.Write());
  }
  void WriteUsers() {
    EXPECT_TRUE(WritePasswordFile(world.dir.Path(), {*BuildUserRecord({"anna", "s3cret", "", "", 1, 0, 5})}, 1));
    std::vector<std::uint8_t> rights(1000, 0);
    rights[kRightAcknowledgeAndDelete] = rights[kRightRunProgram] = 1;
    EXPECT_TRUE(WriteRightsProfile(world.dir.Path(), kThisProgramRightsSection, 5, "operators", rights));
  }

  std::string savedErrorLog_ = DefaultFileEnvironment().errorLogPath;
};

}  // namespace korv::test
