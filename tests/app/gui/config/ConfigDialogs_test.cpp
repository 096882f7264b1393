// A change made through each configuration dialog is written by the settings objects' own
// writers and read back by a settings object that loads the files; the program's own settings
// object is left as it was, and Cancel writes nothing.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QSpinBox>
#include <QTableWidget>

#include "app/gui/config/AdvancedDialog.h"
#include "app/gui/config/ConfigDialogsLibrary.h"
#include "app/gui/config/PortsDialog.h"
#include "app/gui/dialogs/DialogTestKit.h"
#include "app/gui/support/ConfigDialogPerson.h"
#include "store/settings/AppSettings.h"
#include "store/support/ByteFiles.h"
#include "store/support/SettingsTestWorld.h"
#include "store/users/UserFileLayout.h"

namespace korv {
namespace {

using namespace test;

// Each test starts from the scratch folder's settings and display settings as loaded, and keeps
// that record in before so it can check which bytes a dialog changed.
class ConfigDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    settings.SetDefaultSettings();
    settings.LoadSettings(1);
    settings.ResetDisplaySettings();
    settings.LoadSaveDisplaySettings(1);
    before = settings.GetRecord();
  }

  // The settings as the files now give them.
  std::unique_ptr<CAppSettings> Reloaded() {
    // A new object on the same environment lets the check see the files, not the fixture's object,
    // which the entries must leave alone.
    auto fresh = std::make_unique<CAppSettings>(settings.Environment());
    fresh->SetDefaultSettings();
    fresh->ResetDisplaySettings();
    return fresh;
  }

  // Every byte but those of the given fields is as it was.
  void ExpectOnlyChanged(const SettingsRecord& after, std::initializer_list<FieldSpec> fields) {
    // A byte may differ when it lies in some field's half-open range from offset to end. For
    // example, a field at 10 with end 13 covers bytes 10, 11 and 12, so byte 13 must still match.
    // The ASSERT stops at the first differing byte and returns from this helper only.
    for (std::size_t at = 0; at < after.size(); ++at) {
      bool inField = false;
      for (FieldSpec f : fields) inField = inField || (at >= f.offset && at < f.end());
      if (!inField) {
        ASSERT_EQ(after[at], before[at]) << "offset " << at;
      }
    }
  }

  // dir is declared first because settings reads its path when it is built.
  ScratchFolder dir;
  CAppSettings settings{PinnedSettingsEnvironment(dir.Path())};
  SettingsRecord before{};
  // A default block is handed to every entry; no test here fills it.
  ConfigurationBlock block;
};

TEST_F(ConfigDialogs, PortsAreWrittenByteForByte) {
  CConfigDialogsLibrary library([](QDialog& shown) {
    auto& dialog = dynamic_cast<CPortsDialog&>(shown);
    // Rows count from zero, so row 2 is COM3.
    EXPECT_EQ(dialog.PortTable()->item(2, 0)->text(), "COM3");
    dialog.InUse(2)->setChecked(true);
    dialog.Speed(2)->setCurrentIndex(dialog.Speed(2)->findData(8));
    dialog.DeviceType(2)->setCurrentIndex(dialog.DeviceType(2)->findData(9));
    dialog.InitText(2)->setText("AT&F E0");
    // The entry answers 1 for an accepted dialog and writes the change to the files itself.
    return int(QDialog::Accepted);
  });
  ASSERT_EQ(library.DisplayKorvaneSimple(settings, block, nullptr, 0), 1);
  EXPECT_EQ(settings.GetRecord(), before) << "the program's object is left as it was";
  const SettingsRecord after = Reloaded()->GetRecord();
  // The table entry's three bytes are in use, speed code and device type, the order
  // GetPortTableEntry names below. Here 1 is the checked box, and 8 and 9 are the combo data
  // picked above.
  const std::array<std::uint8_t, 3> port3{1, 8, 9};
  const ConstBytes stored = FieldBytes(after, PortTableField(2));
  EXPECT_TRUE(std::equal(stored.begin(), stored.end(), port3.begin(), port3.end()));
  EXPECT_EQ(PortInitText(after, 2), "AT&F E0");
  // Nothing but port 2's table entry and its init text may differ from the loaded record.
  ExpectOnlyChanged(after, {PortTableField(2), Within(PortRecordField(2), PortRecordLayout::initText)});
}

TEST_F(ConfigDialogs, AStoredValueTheDialogDoesNotKnowIsKept) {
  // Port 5 gets the values 2, 13 and 22, which the dialog is not set up to offer; an OK with
  // nothing changed must still leave them in the file.
  SetPortTableEntry(settings.GetRecord(), 5, {2, 13, 22});
  settings.LoadSettings(1);
  before = settings.GetRecord();
  CConfigDialogsLibrary library([](QDialog&) { return int(QDialog::Accepted); });
  ASSERT_EQ(library.DisplayKorvaneSimple(settings, block, nullptr, 0), 1);
  const PortTableEntry entry = GetPortTableEntry(Reloaded()->GetRecord(), 5);
  EXPECT_EQ(entry.inUse, 2);
  EXPECT_EQ(entry.baudCode, 13);
  EXPECT_EQ(entry.deviceType, 22);
}

TEST_F(ConfigDialogs, TheDataFolderThroughBothOfItsDialogs) {
  // The second pass uses another folder, so its check cannot pass on the first pass's write.
  for (int entry = 0; entry < 2; ++entry) {
    const std::string folder = dir.Path() + "/DATA" + std::to_string(entry);
    CConfigDialogsLibrary library([&](QDialog& shown) {
      QLineEdit* edit = nullptr;
      // The database-path entry shows a data-folder dialog; the remote entry shows a ports dialog
      // that has the data folder but no port table.
      if (auto* ports = dynamic_cast<CPortsDialog*>(&shown)) {
        EXPECT_EQ(ports->PortTable(), nullptr) << "a remote instance's dialog has no ports";
        edit = ports->DataFolderEdit();
      } else {
        edit = dynamic_cast<CDataFolderDialog&>(shown).DataFolderEdit();
      }
      edit->setText(QString::fromStdString(folder));
      return int(QDialog::Accepted);
    });
    const int result = entry == 0 ? library.DisplayDatabasePath(settings, block, nullptr, 0)
                                  : library.DisplayRemoteKorvaneSimple(settings, block, nullptr, 0);
    ASSERT_EQ(result, 1);
    EXPECT_EQ(Reloaded()->GetDataFolder(), folder);
  }
}

TEST_F(ConfigDialogs, AdvancedSettingsAreWrittenToBothFiles) {
  CConfigDialogsLibrary library([](QDialog& shown) {
    auto& dialog = dynamic_cast<CAdvancedDialog&>(shown);
    const auto& d = dialog.DisplayFields();
    d.mode->setCurrentIndex(d.mode->findData(1));
    d.period->setCurrentIndex(d.period->findData(6));
    d.days->setValue(10);
    d.allUnacknowledged->setChecked(true);
    d.sound->setChecked(true);
    d.wavPath->setText("/usr/share/sounds/alarm.wav");
    d.repeatSeconds->setValue(45);
    const auto& m = dialog.MailFields();
    m.host->setText("127.0.0.1");
    m.from->setText("korvane@example.com");
    m.customPort->setChecked(true);
    m.port->setValue(2525);
    m.authenticate->setChecked(true);
    m.user->setText("alarms");
    m.password->setText("mail pw");
    dialog.ForwardFolder(2)->setText("/srv/forward/kv");
    const auto& g = dialog.GeneralFields();
    g.helpBar->setChecked(true);
    g.shortSplash->setChecked(true);
    g.noOffset->setChecked(false);
    g.dstTable->setChecked(false);
    // The offset is entered in minutes and stored in seconds: -90 × 60 gives the -5400 checked
    // below.
    g.offsetMinutes->setValue(-90);
    return int(QDialog::Accepted);
  });
  ASSERT_EQ(library.DisplayKorvaneAdvanced(settings, block, nullptr, 0), 1);
  std::unique_ptr<CAppSettings> fresh = Reloaded();
  const SettingsRecord& r = fresh->GetRecord();
  // The mail and general values are checked in the reloaded record; the display values go to
  // Korvane.cfg, which is compared byte for byte at the end.
  EXPECT_EQ(SettingText(r, SettingsField::smtpHost), "127.0.0.1");
  EXPECT_EQ(SettingText(r, SettingsField::fromAddress), "korvane@example.com");
  EXPECT_EQ(SettingU8(r, SettingsField::customSmtpPort), 1);
  EXPECT_EQ(SettingI32(r, SettingsField::smtpPort), 2525);
  EXPECT_EQ(SettingU8(r, SettingsField::smtpAuthenticate), 1);
  EXPECT_EQ(SettingText(r, SettingsField::smtpUser), "alarms");
  EXPECT_EQ(SettingText(r, SettingsField::smtpPassword), "mail pw");
  EXPECT_EQ(SettingText(r, ForwardFolderField(2)), "/srv/forward/kv");
  EXPECT_EQ(SettingU8(r, SettingsField::showHelpBar), 1);
  EXPECT_EQ(SettingU8(r, SettingsField::shortSplash), 1);
  EXPECT_EQ(SettingI32(r, SettingsField::fixedTimeOffset), -5400);

  // The expected display settings start from what was loaded, so the fields the dialog did not
  // touch must come back unchanged.
  AlarmDisplaySettings expected = settings.GetDisplaySettings();
  expected.displayMode = 1;
  expected.periodCode = 6;
  expected.nDays = 10;
  expected.showAllUnacknowledged = 1;
  expected.audibleAlarm = 1;
  expected.wavPath = "/usr/share/sounds/alarm.wav";
  expected.repeatSeconds = 45;
  EXPECT_EQ(fresh->GetDisplaySettings(), expected);
  // Writing the expected values with the display settings' own writer gives the bytes Korvane.cfg
  // must have, which holds the dialog to that writer's format.
  LoadSaveAlarmDisplaySettings(dir / "expected.cfg", expected, 1);
  EXPECT_EQ(ReadBytes(dir / "Korvane.cfg"), ReadBytes(dir / "expected.cfg"));
}

TEST_F(ConfigDialogs, CancelWritesNothing) {
  const auto settingsFile = ReadBytes(dir / "molvey.cfg");
  const auto displayFile = ReadBytes(dir / "Korvane.cfg");
  CConfigDialogsLibrary library([](QDialog& shown) {
    // The advanced dialog is edited before the rejection, so a Cancel that still wrote would show
    // in the files.
    if (auto* dialog = dynamic_cast<CAdvancedDialog*>(&shown)) dialog->MailFields().host->setText("changed");
    return int(QDialog::Rejected);
  });
  EXPECT_EQ(library.DisplayKorvaneAdvanced(settings, block, nullptr, 0), 0);
  EXPECT_EQ(library.DisplayKorvaneSimple(settings, block, nullptr, 0), 0);
  EXPECT_EQ(library.DisplayDatabasePath(settings, block, nullptr, 0), 0);
  EXPECT_EQ(ReadBytes(dir / "molvey.cfg"), settingsFile);
  EXPECT_EQ(ReadBytes(dir / "Korvane.cfg"), displayFile);
}

// A settings file that cannot be written (a peer holds it past the retries): the operator is
// told, the entry answers as if cancelled, and neither file is written.
TEST_F(ConfigDialogs, ASettingsFileThatCannotBeWrittenIsToldAndAnsweredAsCancelled) {
  const FileEnvironment savedFiles = DefaultFileEnvironment();
  // The sleep hook does nothing, so the write retries run without delay; the whole file
  // environment is put back at the end.
  DefaultFileEnvironment().sleep = [](std::chrono::milliseconds) {};
  DefaultFileEnvironment().errorLogPath = dir / "FileErrors.txt";
  const auto settingsFile = ReadBytes(dir / "molvey.cfg");
  const auto displayFile = ReadBytes(dir / "Korvane.cfg");
  // flock takes an exclusive lock even on a read-only descriptor, and LOCK_NB makes the call fail
  // at once rather than wait if the lock cannot be had.
  const int held = ::open((dir / "molvey.cfg").c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
  std::vector<QString> told;
  CConfigDialogsLibrary library([&told](QDialog& shown) {
    // Every box goes through the same callback; it is answered Ok and its text kept. Other dialogs
    // are accepted, so only the blocked write can stop the entry.
    if (auto* box = dynamic_cast<QMessageBox*>(&shown)) {
      told.push_back(box->text());
      return int(QMessageBox::Ok);
    }
    if (auto* dialog = dynamic_cast<CAdvancedDialog*>(&shown)) dialog->MailFields().host->setText("changed");
    return int(QDialog::Accepted);
  });
  EXPECT_EQ(library.DisplayKorvaneAdvanced(settings, block, nullptr, 0), 0);
  EXPECT_EQ(library.DisplayKorvaneSimple(settings, block, nullptr, 0), 0);
  EXPECT_EQ(library.DisplayDatabasePath(settings, block, nullptr, 0), 0);
  ::close(held);
  // There is one box per entry; the first one names the file and says the configuration stays as
  // it was.
  ASSERT_EQ(told.size(), 3u);
  EXPECT_TRUE(told[0].contains(QString::fromStdString(dir / "molvey.cfg") + ": the configuration stays as it was"))
      << told[0].toStdString();
  EXPECT_EQ(ReadBytes(dir / "molvey.cfg"), settingsFile);
  EXPECT_EQ(ReadBytes(dir / "Korvane.cfg"), displayFile);
  DefaultFileEnvironment() = savedFiles;
}

// The dialogs over a damaged settings file show the settings still readable in it; OK keeps the
// damaged file beside a whole new one and writes nothing else than the change.
TEST_F(ConfigDialogs, OverADamagedFileTheDialogsShowAndKeepWhatIsReadable) {
  // Port 0 is saved as in use before the file is damaged, so the dialog showing it checked proves
  // the readable part reached the dialog.
  SetPortTableEntry(settings.GetRecord(), 0, {1, 8, 1});
  ASSERT_TRUE(settings.SaveSettings());
  // DamageSettingsFile returns the damaged file's bytes, which must later reappear beside the new
  // file as molvey.cfg.damaged.
  const std::string damaged = DamageSettingsFile(dir.Path());
  settings.SetDefaultSettings();
  // before is the record as read from the damaged file, so the check below allows only port 2's
  // init text to differ.
  before = settings.GetRecord();
  bool com1Shown = false;
  CConfigDialogsLibrary library([&com1Shown](QDialog& shown) {
    auto& dialog = dynamic_cast<CPortsDialog&>(shown);
    com1Shown = dialog.InUse(0)->isChecked();
    dialog.InitText(2)->setText("AT&F E0");
    return int(QDialog::Accepted);
  });
  ASSERT_EQ(library.DisplayKorvaneSimple(settings, block, nullptr, 0), 1);
  EXPECT_TRUE(com1Shown);
  EXPECT_TRUE(dir.Read("molvey.cfg.damaged") == damaged);
  // The new file is written whole, at the full settings file size.
  EXPECT_EQ(ReadBytes(dir / "molvey.cfg").size(), kWholeSettingsFileSize);
  const SettingsRecord after = Reloaded()->GetRecord();
  EXPECT_EQ(PortInitText(after, 2), "AT&F E0");
  ExpectOnlyChanged(after, {Within(PortRecordField(2), PortRecordLayout::initText)});
}

// Every entry of the library, for a person who tries to change everything in its dialog.
struct EntryCase {
  const char* name;
  // All five entries share this signature: settings, configuration block, rights bytes or null,
  // and an int passed as 0 throughout.
  int (CConfigDialogsLibrary::*entry)(CAppSettings&, const ConfigurationBlock&, const std::uint8_t*, int);
};

// The rights bytes the user store hands over: this program's section with the right to run and,
// when given, the operator's right.
std::vector<std::uint8_t> RightsData(bool operatorRight) {
  std::vector<std::uint8_t> rights(kRightsDataSize, 0);
  // This program's section starts at its index times the bytes per section. Within it, the run
  // right is always set, and the acknowledge-and-delete right only for an operator.
  std::uint8_t* section = rights.data() + kThisProgramRightsSection * kRightsBytesPerSection;
  section[kRightRunProgram] = 1;
  section[kRightAcknowledgeAndDelete] = operatorRight ? 1 : 0;
  return rights;
}

class ConfigRights : public ConfigDialogs, public ::testing::WithParamInterface<EntryCase> {
 protected:
  // The entry's answer for these rights; the files are read back before and after.
  int Show(const std::uint8_t* rights) {
    // The files are read before each entry, so a second call in the same test is compared with the
    // files as the first call left them.
    settingsFile = ReadBytes(dir / "molvey.cfg");
    displayFile = ReadBytes(dir / "Korvane.cfg");
    // std::ref hands over the fixture's person itself rather than a copy, so what it records lands
    // in person.seen.
    CConfigDialogsLibrary library(std::ref(person));
    return (library.*GetParam().entry)(settings, block, rights, 0);
  }
  bool FilesUnchanged() const {
    return ReadBytes(dir / "molvey.cfg") == settingsFile && ReadBytes(dir / "Korvane.cfg") == displayFile;
  }

  ConfigDialogPerson person;
  std::vector<std::uint8_t> settingsFile, displayFile;
};

TEST_P(ConfigRights, AViewerSeesTheSettingsAndCannotChangeThem) {
  // The run right alone makes a viewer: the dialog is still shown, but the entry answers 0 and
  // nothing is written.
  EXPECT_EQ(Show(RightsData(false).data()), 0);
  EXPECT_TRUE(FilesUnchanged());
  ASSERT_EQ(person.seen.size(), 1u) << "the dialog is shown";
  EXPECT_TRUE(person.seen[0].readOnlyNote);
  EXPECT_FALSE(person.seen[0].anyFieldEditable);
  EXPECT_FALSE(person.seen[0].anyBoxEnabled);
  EXPECT_FALSE(person.seen[0].okButton) << "Close is the one button";
}

TEST_P(ConfigRights, AnOperatorAndAProgramWithoutLogonChangeThem) {
  const std::vector<std::uint8_t> operatorRights = RightsData(true);
  // The cast gives the initializer list a single element type; the null pointer stands for a
  // program that loaded no rights.
  for (const std::uint8_t* rights : {operatorRights.data(), static_cast<const std::uint8_t*>(nullptr)}) {
    EXPECT_EQ(Show(rights), 1);
    EXPECT_FALSE(FilesUnchanged());
    ASSERT_FALSE(person.seen.empty());
    // seen.back() is the dialog of the current pass, since person keeps every dialog shown during
    // the test.
    EXPECT_FALSE(person.seen.back().readOnlyNote);
    EXPECT_TRUE(person.seen.back().anyFieldEditable);
    EXPECT_TRUE(person.seen.back().okButton);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Entries, ConfigRights,
    ::testing::Values(EntryCase{"DatabasePath", &CConfigDialogsLibrary::DisplayDatabasePath},
                      EntryCase{"Simple", &CConfigDialogsLibrary::DisplayKorvaneSimple},
                      EntryCase{"Advanced", &CConfigDialogsLibrary::DisplayKorvaneAdvanced},
                      EntryCase{"RemoteSimple", &CConfigDialogsLibrary::DisplayRemoteKorvaneSimple},
                      EntryCase{"RemoteAdvanced", &CConfigDialogsLibrary::DisplayRemoteKorvaneAdvanced}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ConfigLibrary, TheOperatorsRightAllowsTheConfiguration) {
  EXPECT_TRUE(RightsAllowConfiguration(nullptr)) << "no rights loaded: everything is allowed";
  EXPECT_TRUE(RightsAllowConfiguration(RightsData(true).data()));
  EXPECT_FALSE(RightsAllowConfiguration(RightsData(false).data())) << "the right to run alone is a viewer's";
}

TEST(ConfigLibrary, ItsVersionIsTheProgramsOwn) {
  EXPECT_EQ(CConfigDialogsLibrary().GetVersion(), "V4.84");
}

}  // namespace
}  // namespace korv
