/*
 * Builds the advanced configuration dialog as four tabs and writes its values back. The
 * constructor reads the settings once: the display page from the alarm display settings, the other
 * three from the settings record. Each Build page fills display_, mail_, forward_ or general_ with
 * widgets parented to the dialog, which owns them. Store reads those same widgets back into a
 * record and display settings that the caller supplies. OK and Cancel only close the dialog, so
 * nothing is written until the caller calls Store.
 */
#include "app/gui/config/AdvancedDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <limits>

#include "app/gui/config/ConfigFields.h"
#include "app/gui/dialogs/StoredText.h"
#include "store/settings/AppSettings.h"

namespace korv {

namespace {

// The label text is taken as UTF-8.
QCheckBox* NewCheck(const char* text, bool checked, QWidget* parent) {
  auto* box = new QCheckBox(QString::fromUtf8(text), parent);
  box->setChecked(checked);
  return box;
}

// The range is set before the value, so a value above QSpinBox's default maximum of 99, such as a
// repeat of 600 seconds, is not clamped to 99.
QSpinBox* NewSpin(int minimum, int maximum, int value, QWidget* parent) {
  auto* spin = new QSpinBox(parent);
  spin->setRange(minimum, maximum);
  spin->setValue(value);
  return spin;
}

// Check boxes are stored as exactly 1 or 0, whatever non-zero value the setting held before.
std::uint8_t Flag(const QCheckBox* box) { return box->isChecked() ? 1 : 0; }

}  // namespace

// The settings are only read here; the dialog keeps no reference to them after construction.
CAdvancedDialog::CAdvancedDialog(const CAppSettings& settings, QWidget* parent) : QDialog(parent) {
  setObjectName("advancedDialog");
  setWindowTitle(QStringLiteral("Advanced configuration"));
  const SettingsRecord& record = settings.GetRecord();
  tabs_ = new QTabWidget(this);
  tabs_->addTab(BuildDisplayPage(settings.GetDisplaySettings()), QStringLiteral("Display and sound"));
  tabs_->addTab(BuildMailPage(record), QStringLiteral("E-mail"));
  tabs_->addTab(BuildForwardPage(record), QStringLiteral("Forwarding"));
  tabs_->addTab(BuildGeneralPage(record), QStringLiteral("General"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tabs_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

QWidget* CAdvancedDialog::BuildDisplayPage(const AlarmDisplaySettings& display) {
  auto* page = new QWidget(this);
  auto* form = new QFormLayout(page);
  display_.mode = new QComboBox(page);
  FillChoices(*display_.mode, {{0, "Unacknowledged alarms"}, {1, "The alarms of a period"}}, display.displayMode, "Mode");
  display_.period = new QComboBox(page);
  FillChoices(*display_.period,
              {{0, "1 day"}, {1, "7 days"}, {2, "31 days"}, {3, "93 days"}, {4, "186 days"}, {5, "372 days"},
               {6, "A number of days"}},
              display.periodCode, "Period");
  display_.days = NewSpin(0, 100000, display.nDays, page);
  display_.allUnacknowledged = NewCheck("Also every older unacknowledged alarm", display.showAllUnacknowledged != 0, page);
  display_.sound = NewCheck("Sound while alarms are unacknowledged", display.audibleAlarm != 0, page);
  display_.wavPath = new QLineEdit(FromStored(display.wavPath), page);
  display_.wavPath->setMaxLength(static_cast<int>(kWavPathFieldSize) - 1);
  // 0 to 86400 seconds: at most one day between repeats.
  display_.repeatSeconds = NewSpin(0, 86400, display.repeatSeconds, page);
  form->addRow(QStringLiteral("Show:"), display_.mode);
  form->addRow(QStringLiteral("Period:"), display_.period);
  form->addRow(QStringLiteral("Number of days:"), display_.days);
  form->addRow(QString(), display_.allUnacknowledged);
  form->addRow(QString(), display_.sound);
  form->addRow(QStringLiteral("Sound file (WAV):"), display_.wavPath);
  form->addRow(QStringLiteral("Repeat every (s):"), display_.repeatSeconds);
  return page;
}

QWidget* CAdvancedDialog::BuildMailPage(const SettingsRecord& record) {
  auto* page = new QWidget(this);
  auto* form = new QFormLayout(page);
  mail_.host = NewFieldEdit(record, SettingsField::smtpHost, page);
  mail_.from = NewFieldEdit(record, SettingsField::fromAddress, page);
  // Only a stored 1 shows as checked; any other value shows unchecked, and Store writes it back as
  // 0.
  mail_.customPort = NewCheck("Use this port instead of 25", SettingU8(record, SettingsField::customSmtpPort) == 1, page);
  // A stored port outside 1 to 65535, 0 included, is clamped by the spin box, so Store writes the
  // clamped port even if the operator touched nothing.
  mail_.port = NewSpin(1, 65535, SettingI32(record, SettingsField::smtpPort), page);
  mail_.authenticate = NewCheck("The server needs a logon", SettingU8(record, SettingsField::smtpAuthenticate) != 0, page);
  mail_.user = NewFieldEdit(record, SettingsField::smtpUser, page);
  mail_.password = NewFieldEdit(record, SettingsField::smtpPassword, page);
  mail_.password->setEchoMode(QLineEdit::Password);
  form->addRow(QStringLiteral("Mail server:"), mail_.host);
  form->addRow(QStringLiteral("Sender address:"), mail_.from);
  form->addRow(QString(), mail_.customPort);
  form->addRow(QStringLiteral("Port:"), mail_.port);
  form->addRow(QString(), mail_.authenticate);
  form->addRow(QStringLiteral("User name:"), mail_.user);
  form->addRow(QStringLiteral("Password:"), mail_.password);
  return page;
}

QWidget* CAdvancedDialog::BuildForwardPage(const SettingsRecord& record) {
  auto* page = new QWidget(this);
  auto* form = new QFormLayout(page);
  // The titles follow the format index 0, 1, 2 that ForwardFolderField turns into an entry of the
  // forwarding table, and Store's loop walks the same indexes.
  const std::array<const char*, 3> titles{"Long text files:", "Code files:", "Key and value files:"};
  for (int format = 0; format < 3; ++format) {
    forward_[format] = NewFieldEdit(record, ForwardFolderField(format), page);
    forward_[format]->setMinimumWidth(320);
    form->addRow(QString::fromUtf8(titles[format]), forward_[format]);
  }
  return page;
}

QWidget* CAdvancedDialog::BuildGeneralPage(const SettingsRecord& record) {
  auto* page = new QWidget(this);
  auto* form = new QFormLayout(page);
  general_.helpBar = NewCheck("Show the help bar", SettingU8(record, SettingsField::showHelpBar) != 0, page);
  general_.shortSplash = NewCheck("Short splash at start", SettingU8(record, SettingsField::shortSplash) != 0, page);
  general_.noOffset = NewCheck("Use the computer's clock unchanged", SettingU8(record, SettingsField::noTimeOffset) != 0, page);
  general_.dstTable = NewCheck("Follow the daylight-saving table", SettingU8(record, SettingsField::useDstTable) != 0, page);
  // The seconds as loaded are kept so that Store can tell whether the operator changed the
  // minutes.
  loadedOffsetSeconds_ = SettingI32(record, SettingsField::fixedTimeOffset);
  // Integer division truncates toward zero: 5430 s shows as 90 min and -90 s as -1 min, within a
  // range of one day either way.
  general_.offsetMinutes = NewSpin(-24 * 60, 24 * 60, loadedOffsetSeconds_ / 60, page);
  form->addRow(QString(), general_.helpBar);
  form->addRow(QString(), general_.shortSplash);
  form->addRow(QString(), general_.noOffset);
  form->addRow(QString(), general_.dstTable);
  form->addRow(QStringLiteral("Fixed time offset (min):"), general_.offsetMinutes);
  return page;
}

void CAdvancedDialog::Store(SettingsRecord& record, AlarmDisplaySettings& display) const {
  display.displayMode = static_cast<std::uint8_t>(ChosenValue(*display_.mode));
  display.periodCode = static_cast<std::uint8_t>(ChosenValue(*display_.period));
  display.nDays = display_.days->value();
  display.showAllUnacknowledged = Flag(display_.allUnacknowledged);
  display.audibleAlarm = Flag(display_.sound);
  // ToStored turns the edit's QString back into the stored text form, the reverse of FromStored in
  // BuildDisplayPage.
  display.wavPath = ToStored(display_.wavPath->text());
  display.repeatSeconds = display_.repeatSeconds->value();

  StoreFieldEdit(*mail_.host, record, SettingsField::smtpHost);
  StoreFieldEdit(*mail_.from, record, SettingsField::fromAddress);
  SetSettingU8(record, SettingsField::customSmtpPort, Flag(mail_.customPort));
  SetSettingI32(record, SettingsField::smtpPort, mail_.port->value());
  SetSettingU8(record, SettingsField::smtpAuthenticate, Flag(mail_.authenticate));
  StoreFieldEdit(*mail_.user, record, SettingsField::smtpUser);
  StoreFieldEdit(*mail_.password, record, SettingsField::smtpPassword);

  for (int format = 0; format < 3; ++format) StoreFieldEdit(*forward_[format], record, ForwardFolderField(format));

  SetSettingU8(record, SettingsField::showHelpBar, Flag(general_.helpBar));
  SetSettingU8(record, SettingsField::shortSplash, Flag(general_.shortSplash));
  SetSettingU8(record, SettingsField::noTimeOffset, Flag(general_.noOffset));
  SetSettingU8(record, SettingsField::useDstTable, Flag(general_.dstTable));
  // Whole minutes are shown; an offset with odd seconds stays as stored unless it is changed.
  if (general_.offsetMinutes->value() != loadedOffsetSeconds_ / 60) {
    // With 5430 s stored, the spin box shows 90: left at 90, nothing is written and 5430 stays;
    // set to 91, it writes 5460. A stored 100000 s shows as 1666 min clamped to 1440, which
    // differs, so 86400 s is written even if untouched.
    SetSettingI32(record, SettingsField::fixedTimeOffset, general_.offsetMinutes->value() * 60);
  }
}

}  // namespace korv
