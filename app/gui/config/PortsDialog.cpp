/*
 * Builds the two configuration dialogs from a settings object's record: a data-folder row, in one
 * dialog optionally above a port table with a checkbox, speed and device lists and an
 * initialisation text per row. Construction only reads the settings. After the dialog is run,
 * Store copies the widgets into a record the caller passes, touching only the fields shown.
 */
#include "app/gui/config/PortsDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/gui/config/ConfigFields.h"
#include "app/gui/dialogs/StoredText.h"
#include "store/settings/AppSettings.h"

namespace korv {

namespace {

// Speeds are stored as these codes, not as rates; the list is built once on first use.
const std::vector<std::pair<int, const char*>>& SpeedChoices() {
  static const std::vector<std::pair<int, const char*>> choices{
      {0, "300"},     {1, "1200"},    {2, "2400"},     {3, "4800"},    {4, "9600"},
      {5, "19200"},   {6, "38400"},   {7, "57600"},    {8, "115200"},  {9, "230400"}};
  return choices;
}

// The device types the sessions know, by what they do on the line.
const std::vector<std::pair<int, const char*>>& DeviceChoices() {
  // The codes are not consecutive; a stored code such as 5 is not listed and shows as "Type 5"
  // through FillChoices.
  static const std::vector<std::pair<int, const char*>> choices{
      {0, "Modem"}, {1, "Direct cable"}, {8, "PAD (packet radio)"}, {9, "GSM modem"}, {17, "Radio modem"}};
  return choices;
}

QLayout* WithButtons(QDialog& dialog, QWidget* body) {
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(body);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  // This exact accepted-to-accept pair is the one AcceptOnceFilesFree disconnects to hold OK back.
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(buttons);
  return layout;
}

QWidget* DataFolderRow(const CAppSettings& settings, QLineEdit*& edit, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* form = new QFormLayout(row);
  form->setContentsMargins(0, 0, 0, 0);
  // The new edit is handed out through the reference so the caller's member is set; its length is
  // capped by the data folder field.
  edit = NewFieldEdit(settings.GetRecord(), SettingsField::dataFolder, row);
  edit->setObjectName("dataFolder");
  edit->setMinimumWidth(360);
  form->addRow(QStringLiteral("Data folder:"), edit);
  return row;
}

}  // namespace

CPortsDialog::CPortsDialog(const CAppSettings& settings, bool withPorts, QWidget* parent) : QDialog(parent) {
  setObjectName("portsDialog");
  setWindowTitle(withPorts ? QStringLiteral("Configuration: ports and data folder")
                           : QStringLiteral("Configuration: data folder"));
  auto* body = new QWidget(this);
  auto* layout = new QVBoxLayout(body);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(DataFolderRow(settings, dataFolder_, body));
  // Without ports the table and all port arrays stay null, and Store stops after the data folder.
  if (withPorts) {
    BuildPortTable(settings);
    layout->addWidget(table_);
  }
  WithButtons(*this, body);
}

void CPortsDialog::BuildPortTable(const CAppSettings& settings) {
  const SettingsRecord& record = settings.GetRecord();
  table_ = new QTableWidget(kSettingsPortCount, 5, this);
  table_->setObjectName("ports");
  table_->setHorizontalHeaderLabels({QStringLiteral("Port"), QStringLiteral("In use"), QStringLiteral("Speed"),
                                     QStringLiteral("Device"), QStringLiteral("Initialisation")});
  table_->verticalHeader()->hide();
  const std::vector<std::string>& names = settings.ComPortNames();
  for (int port = 0; port < kSettingsPortCount; ++port) {
    const PortTableEntry entry = GetPortTableEntry(record, port);
    // Ports past the end of the name table are named by number: with three names, port index 4
    // shows COM5.
    const std::string name = port < static_cast<int>(names.size()) ? names[port] : "COM" + std::to_string(port + 1);
    auto* nameItem = new QTableWidgetItem(FromStored(name));
    // Only enabled: the name can be neither edited nor selected.
    nameItem->setFlags(Qt::ItemIsEnabled);
    table_->setItem(port, 0, nameItem);
    inUse_[port] = new QCheckBox(table_);
    inUse_[port]->setChecked(entry.inUse != 0);
    table_->setCellWidget(port, 1, inUse_[port]);
    speed_[port] = new QComboBox(table_);
    FillChoices(*speed_[port], SpeedChoices(), entry.baudCode, "Code");
    table_->setCellWidget(port, 2, speed_[port]);
    device_[port] = new QComboBox(table_);
    FillChoices(*device_[port], DeviceChoices(), entry.deviceType, "Type");
    table_->setCellWidget(port, 3, device_[port]);
    // The text field inside this port's record, so the edit's length limit is that of the port's
    // initialisation text.
    init_[port] = NewFieldEdit(record, Within(PortRecordField(port), PortRecordLayout::initText), table_);
    table_->setCellWidget(port, 4, init_[port]);
  }
  // Columns fit their contents first; the initialisation column then takes the remaining width.
  table_->resizeColumnsToContents();
  table_->horizontalHeader()->setStretchLastSection(true);
  table_->setMinimumSize(640, 360);
}

void CPortsDialog::Store(SettingsRecord& record) const {
  StoreFieldEdit(*dataFolder_, record, SettingsField::dataFolder);
  if (!table_) return;
  for (int port = 0; port < kSettingsPortCount; ++port) {
    // The entry is read from the target record first, so its parts this dialog does not show are
    // written back unchanged.
    PortTableEntry entry = GetPortTableEntry(record, port);
    // A port the dialog switches on gets 1; one it leaves on keeps its stored value.
    if (inUse_[port]->isChecked() != (entry.inUse != 0)) entry.inUse = inUse_[port]->isChecked() ? 1 : 0;
    // The combo data is the stored code, including an unlisted code kept by FillChoices, narrowed
    // to a byte.
    entry.baudCode = static_cast<std::uint8_t>(ChosenValue(*speed_[port]));
    entry.deviceType = static_cast<std::uint8_t>(ChosenValue(*device_[port]));
    SetPortTableEntry(record, port, entry);
    StoreFieldEdit(*init_[port], record, Within(PortRecordField(port), PortRecordLayout::initText));
  }
}

// The same folder row as the ports dialog, under a note and without a port table; its Store writes
// only the data folder.
CDataFolderDialog::CDataFolderDialog(const CAppSettings& settings, QWidget* parent) : QDialog(parent) {
  setObjectName("dataFolderDialog");
  setWindowTitle(QStringLiteral("Site database folder"));
  auto* body = new QWidget(this);
  auto* layout = new QVBoxLayout(body);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* note = new QLabel(QStringLiteral("The site database in the data folder does not fit this program.\n"
                                         "Choose the data folder that holds the suite's site database."),
                          body);
  layout->addWidget(note);
  layout->addWidget(DataFolderRow(settings, dataFolder_, body));
  WithButtons(*this, body);
}

void CDataFolderDialog::Store(SettingsRecord& record) const {
  StoreFieldEdit(*dataFolder_, record, SettingsField::dataFolder);
}

}  // namespace korv
