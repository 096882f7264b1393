// The start after the main window, through its run: logon by the start's arguments, the right to
// run this program (the stop box and the end of the start), the site database version with the
// configuration library's data-folder dialog, and the About box's lines.

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QPlainTextEdit>

#include <cstdio>

#include "app/gui/app/StartRun.h"
#include "app/gui/app/StartupSteps.h"
#include "app/gui/dialogs/StoredText.h"
#include "app/gui/dialogs/DialogTestKit.h"
#include "app/gui/support/EnglishTexts.h"
#include "app/gui/support/FakeConfigurationLibrary.h"
#include "app/gui/support/RecordingStartWindow.h"
#include "app/core/AlarmList.h"
#include "store/files/SafeStdioFile.h"
#include "store/settings/AppSettings.h"
#include "store/support/SettingsTestWorld.h"
#include "store/users/UserFileWriter.h"
#include "store/users/UserStore.h"

namespace korv {
namespace {

using namespace test;

// Each test gets its own scratch folder, a settings object pinned to it and a password file with
// one user. Members are built in declaration order, which is why dir comes before settings, whose
// initializer reads dir.Path().
class Startup : public ::testing::Test {
 protected:
  // The password file lists anna with the password s3cret and is written with the flag 1. Tests
  // that need no logon rewrite it with no users and 0, and the start then goes on without asking.
  void SetUp() override {
    settings.SetDefaultSettings();
    settings.LoadSettings(1);
    ASSERT_TRUE(WritePasswordFile(dir.Path(), {*BuildUserRecord({"anna", "s3cret", "", "", 1, 0, 5})}, 1));
  }
  void GiveRights(std::uint8_t run) {
    // Rights are a 1000-byte profile for this program's section, all zero except the right to
    // acknowledge and delete and the right to run, which takes the given value. A test that never
    // calls this has no profile, and the start then stops as if the right were missing.
    std::vector<std::uint8_t> rights(1000, 0);
    rights[kRightAcknowledgeAndDelete] = 1;
    rights[kRightRunProgram] = run;
    ASSERT_TRUE(WriteRightsProfile(dir.Path(), kThisProgramRightsSection, 5, "operators", rights));
  }
  // This builds a fresh context over the fixture's members on each call, with the mode defaulting
  // to normal; the About box test is the one caller that passes another mode.
  StartupContext Context(int mode = kModeNormal) { return {texts, settings, users, library, boxes, mode}; }
  // The start's run with its dialog, which is cancelled when it is still open after a while;
  // whether the start got as far as the ports.
  bool LogOn(StartLogon logon) {
    // The run is handed a factory, not a dialog, so the splash is built when the run asks for it.
    // The lambda captures logon by reference, which stays valid because the run lives only inside
    // this call.
    CStartRun run(Context(), window, [&] { return Splash(logon); }, dir.Path());
    run.Begin();
    // Begin is expected to have settled the run by the time it returns; a run still waiting would
    // mean the start stopped on something this test never answers.
    EXPECT_NE(run.GetState(), CStartRun::State::kWaiting);
    return run.GetState() == CStartRun::State::kStarted;
  }
  std::unique_ptr<CSplashDlg> Splash(const StartLogon& logon) {
    std::unique_ptr<CSplashDlg> dialog = BuildStartupSplash(Context(), dir.Path());
    // This path is what ALogonWithTheRightToRunGoesOn later finds saved as userDataPath.
    dialog->SetLogonPathText(QString::fromStdString(dir.Path()));
    dialog->SetStartLogon(logon);
    dialog->SetCloseDelay(1);
    // The timer is tied to the dialog, so Qt drops it if the dialog is gone first. Otherwise,
    // after 300 ms it rejects a splash still waiting for input, which turns the empty logon of
    // CancellingARequiredLogonEndsTheStartSilently into a cancel instead of a hang.
    QTimer::singleShot(300, dialog.get(), [d = dialog.get()] { d->reject(); });
    return dialog;
  }

  ScratchFolder dir;
  CAppSettings settings{PinnedSettingsEnvironment(dir.Path())};
  CUserStore users;
  FakeConfigurationLibrary library;
  RecordingBoxes boxes;
  // Numbered texts give each text as T followed by its number, which is why boxes are checked
  // against strings such as T747.
  CLanguageTable texts = NumberedTexts();
  RecordingStartWindow window;
};

TEST_F(Startup, ALogonWithTheRightToRunGoesOn) {
  GiveRights(1);
  EXPECT_TRUE(LogOn({"anna", "s3cret"}));
  EXPECT_TRUE(boxes.shown.empty());
  // The stop-box tests expect no library call, so this call comes only after the rights check has
  // passed.
  EXPECT_EQ(library.calls, std::vector<std::string>{"InitialiseUserDatabasePath"});
  EXPECT_EQ(users.GetRight(kThisProgramRightsSection, kRightRunProgram), 1);
  // A second object on the same environment shows what reached the file, not what the fixture's
  // object holds in memory.
  CAppSettings reloaded(settings.Environment());
  reloaded.SetDefaultSettings();
  EXPECT_EQ(SettingText(reloaded.GetRecord(), SettingsField::userDataPath), dir.Path()) << "the logon path is saved";
}

TEST_F(Startup, WithoutTheRightToRunAStopBoxEndsTheStart) {
  GiveRights(0);
  EXPECT_FALSE(LogOn({"anna", "s3cret"}));
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "T747");
  EXPECT_EQ(boxes.shown[0].caption, "T746");
  EXPECT_TRUE(library.calls.empty());
}

TEST_F(Startup, RightsThatCannotBeLoadedEndTheStart) {
  EXPECT_FALSE(LogOn({"anna", "s3cret"}));
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "T747");
}

TEST_F(Startup, CancellingARequiredLogonEndsTheStartSilently) {
  GiveRights(1);
  // An empty logon gets no answer, so the splash's reject timer cancels it; unlike a missing
  // right, this shows no box.
  EXPECT_FALSE(LogOn({}));
  EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(Startup, WithoutARequiredLogonEveryRightIsGranted) {
  ASSERT_TRUE(WritePasswordFile(dir.Path(), {}, 0));
  EXPECT_TRUE(LogOn({}));
  EXPECT_TRUE(library.calls.empty());
  EXPECT_EQ(users.GetRight(kThisProgramRightsSection, kRightRunProgram), 1);
}

TEST_F(Startup, TheShortSplashClosesSooner) {
  // The builder reads shortSplash when it builds, so the second build after the change gets the
  // shorter delay: 3000 ms by default, 400 ms with the byte set to 1.
  EXPECT_EQ(BuildStartupSplash(Context(), dir.Path())->CloseDelay(), 3000);
  SetSettingU8(settings.GetRecord(), SettingsField::shortSplash, 1);
  EXPECT_EQ(BuildStartupSplash(Context(), dir.Path())->CloseDelay(), 400);
}

TEST_F(Startup, AnAcceptedDatabaseVersionNeedsNoDialog) {
  ASSERT_TRUE(WritePasswordFile(dir.Path(), {}, 0));
  EXPECT_TRUE(LogOn({}));
  EXPECT_TRUE(library.calls.empty());
  // The vector comparison also checks the order: the rights are applied to the window before the
  // ports are started.
  EXPECT_EQ(window.calls, (std::vector<std::string>{"ApplyRights", "StartPortsAndTakeSettings"}));
}

TEST(StartupDatabase, AnotherVersionShowsTheDataFolderDialog) {
  ScratchFolder dir;
  SettingsEnvironment env = PinnedSettingsEnvironment(dir.Path());
  // Only a folder ending in /good gets a filled header. Every other folder, the default one
  // included, gets a default-constructed header, so the first run finds a database that does not
  // fit.
  env.loggerHeader = [](const std::string& folder) {
    return folder.ends_with("/good") ? LoggerDatabaseHeader{310, 310, 4, 3} : LoggerDatabaseHeader{};
  };
  CAppSettings settings(env);
  settings.SetDefaultSettings();
  settings.LoadSettings(1);
  ASSERT_TRUE(WritePasswordFile(dir.Path(), {}, 0));
  CUserStore users;
  FakeConfigurationLibrary library;
  RecordingBoxes boxes;
  CLanguageTable texts = NumberedTexts();
  const StartupContext context{texts, settings, users, library, boxes, kModeNormal};
  RecordingStartWindow window;
  // This password file asks for no logon, so the splash needs no reject timer, only the short
  // close delay.
  const auto splash = [&] {
    std::unique_ptr<CSplashDlg> dialog = BuildStartupSplash(context, dir.Path());
    dialog->SetCloseDelay(1);
    return dialog;
  };

  // The fake's answer 0 plays the Cancel of the data-folder dialog, and the start fails with the
  // reason checked below.
  library.answer = 0;
  CStartRun cancelled(context, window, splash, dir.Path());
  cancelled.Begin();
  EXPECT_EQ(cancelled.GetState(), CStartRun::State::kFailed) << "cancelled";
  EXPECT_EQ(cancelled.Why(), "the site database does not fit and no other data folder was chosen");
  library.answer = 1;
  // With the answer 1, the fake also writes the fitting folder into the settings record; the start
  // must load the settings again to see it.
  library.WillWrite([&dir](SettingsRecord& r) { SetSettingText(r, SettingsField::dataFolder, dir.Path() + "/good"); });
  CStartRun chosen(context, window, splash, dir.Path());
  chosen.Begin();
  EXPECT_EQ(chosen.GetState(), CStartRun::State::kStarted);
  EXPECT_EQ(settings.GetDataFolder(), dir.Path() + "/good") << "the settings are loaded again";
  EXPECT_EQ(library.calls, (std::vector<std::string>{"DisplayDatabasePath", "DisplayDatabasePath"}));
  EXPECT_TRUE(window.waits.empty()) << "a database that does not fit is no held one";
}

TEST_F(Startup, TheAboutBoxOfARemoteInstance) {
  library.version = "V9.1";
  std::unique_ptr<CSplashDlg> about = BuildAboutBox(Context(kModeRemote), dir.Path());
  // The timer rejects the box after 50 ms so that exec returns. The info box then holds the
  // folder, a line with a single space, and the library's name and version separated by a tab.
  QTimer::singleShot(50, about.get(), [&about] { about->reject(); });
  EXPECT_EQ(about->exec(), QDialog::Accepted);
  EXPECT_EQ(about->InfoBox()->toPlainText().toStdString(), dir.Path() + "\n \nTarnell.DLL\tV9.1\n");
  EXPECT_EQ(SplashTextsOf(kModeRemote).title, 970);
  EXPECT_EQ(SplashTextsOf(kModeRemote).name, 971);
  EXPECT_EQ(SplashTextsOf(kModeService).title, 789);
}

// A damaged settings file at the start: the operator is told in a box and in the error log what
// is in force and what a save does, and the logon that follows writes nothing into the file.
TEST_F(Startup, ADamagedSettingsFileIsToldAndTheLogonLeavesItAlone) {
  // The default file environment is shared across tests, so its error log path is moved into the
  // folder for the log check and put back at the end of the test.
  const std::string savedLog = DefaultFileEnvironment().errorLogPath;
  DefaultFileEnvironment().errorLogPath = dir / "FileErrors.txt";
  std::string bytes = dir.Read("molvey.cfg");
  bytes.resize(bytes.size() / 2);  // cut short
  dir.Write("molvey.cfg", bytes);
  settings.SetDefaultSettings();
  GiveRights(1);

  TellOfDamagedSettingsAtStart(Context());
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].kind, "warning");
  EXPECT_TRUE(boxes.shown[0].text.contains(QString::fromStdString(dir / "molvey.cfg"))) << boxes.shown[0].text.toStdString();
  EXPECT_TRUE(boxes.shown[0].text.contains("The settings that could still be read from it are in force"));
  EXPECT_TRUE(boxes.shown[0].text.contains("kept beside it as molvey.cfg.damaged"));
  const std::string log = dir.Read("FileErrors.txt");
  EXPECT_NE(log.find("molvey.cfg: the settings file is damaged; the settings still readable in it are in force"),
            std::string::npos)
      << log;

  // Unlike in ALogonWithTheRightToRunGoesOn, the logon path is not saved here, so the cut file
  // keeps its bytes.
  EXPECT_TRUE(LogOn({"anna", "s3cret"}));
  EXPECT_TRUE(dir.Read("molvey.cfg") == bytes) << "the logon's path is not saved into the damaged file";
  DefaultFileEnvironment().errorLogPath = savedLog;
}

// The real box of the damaged settings file has no caption of its own: it shows the program's
// title, not the name the program was started under.
TEST_F(Startup, TheDamagedSettingsBoxShowsTheProgramsTitle) {
  const std::string savedLog = DefaultFileEnvironment().errorLogPath;
  DefaultFileEnvironment().errorLogPath = dir / "FileErrors.txt";
  std::string bytes = dir.Read("molvey.cfg");
  bytes.resize(bytes.size() / 2);
  dir.Write("molvey.cfg", bytes);
  settings.SetDefaultSettings();
  const QString startedAs = QCoreApplication::applicationName();
  // A different application name shows that the caption does not follow the name the program runs
  // under; both names are put back at the end.
  QCoreApplication::setApplicationName(QStringLiteral("korvaneservice"));

  CQtMessageBoxes realBoxes;
  QString title;
  // The box is modal and blocks the call below, so the timer that reads its title and closes it is
  // armed first. If no modal widget is found after 100 ms, the title stays empty and the check
  // fails.
  QTimer::singleShot(100, [&title] {
    if (QWidget* box = QApplication::activeModalWidget()) {
      title = box->windowTitle();
      box->close();
    }
  });
  TellOfDamagedSettingsAtStart({texts, settings, users, library, realBoxes, kModeService});
  EXPECT_EQ(title.toStdString(), "Korvane");
  QCoreApplication::setApplicationName(startedAs);
  DefaultFileEnvironment().errorLogPath = savedLog;
}

TEST_F(Startup, AValidOrMissingSettingsFileIsNotTold) {
  // The file SetUp wrote is whole, and the second call finds no file at all; neither case gives a
  // box.
  TellOfDamagedSettingsAtStart(Context());
  std::remove((dir / "molvey.cfg").c_str());
  TellOfDamagedSettingsAtStart(Context());
  EXPECT_TRUE(boxes.shown.empty());
}

// kEither leaves the font size unchecked, so only the width checks apply.
enum class NameSize { kFull, kSmaller, kEither };

struct NameLineCase {
  const char* name;
  int mode;
  NameSize size;
};

// Google Test prints a failing case by its name through this overload instead of dumping its
// bytes.
void PrintTo(const NameLineCase& c, std::ostream* os) { *os << c.name; }

class SplashNameLine : public Startup, public ::testing::WithParamInterface<NameLineCase> {};

// Each mode's name line reads whole in the splash's right-hand column: the service mode's longer
// name in a smaller font, the normal one at the full 24 pixels.
TEST_P(SplashNameLine, ReadsWholeInTheRightHandColumn) {
  // The width check needs the real English words rather than numbered texts.
  const CLanguageTable english = EnglishTexts();
  const StartupContext context{english, settings, users, library, boxes, GetParam().mode};
  std::unique_ptr<CSplashDlg> dialog = BuildStartupSplash(context, dir.Path());
  const QString name = FromStored(english.GetText(SplashTextsOf(GetParam().mode).name));
  const QFont font = dialog->NameFont();
  EXPECT_LE(QFontMetrics(font).horizontalAdvance(name), dialog->NameRoom()) << font.pixelSize() << " pixels";
  // Requiring more than 200 pixels of room keeps the width check from passing on a column with
  // next to no room.
  EXPECT_GT(dialog->NameRoom(), 200);
  EXPECT_TRUE(font.bold());
  if (GetParam().size == NameSize::kFull) {
    EXPECT_EQ(font.pixelSize(), 24);
  } else if (GetParam().size == NameSize::kSmaller) {
    EXPECT_LT(font.pixelSize(), 24);
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, SplashNameLine,
                         ::testing::Values(NameLineCase{"Normal", kModeNormal, NameSize::kFull},
                                           NameLineCase{"Service", kModeService, NameSize::kSmaller},
                                           NameLineCase{"Remote", kModeRemote, NameSize::kEither}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korv
