#pragma once
// The configuration library's simple dialog: the data folder and, outside remote mode, the 32
// ports of the port table (in use, speed, device type, initialisation text), each named by its
// COM name from the settings' port-name table.

#include <QDialog>
#include <array>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QTableWidget;

#include "store/settings/SettingsRecord.h"

namespace korv {

class CAppSettings;

class CPortsDialog : public QDialog {
  Q_OBJECT

 public:
  CPortsDialog(const CAppSettings& settings, bool withPorts, QWidget* parent = nullptr);

  // Writes the dialog's values into the record (only the fields it shows).
  void Store(SettingsRecord& record) const;

  QLineEdit* DataFolderEdit() const { return dataFolder_; }
  QCheckBox* InUse(int port) const { return inUse_[port]; }
  QComboBox* Speed(int port) const { return speed_[port]; }
  QComboBox* DeviceType(int port) const { return device_[port]; }
  QLineEdit* InitText(int port) const { return init_[port]; }
  QTableWidget* PortTable() const { return table_; }

 private:
  void BuildPortTable(const CAppSettings& settings);

  QLineEdit* dataFolder_ = nullptr;
  QTableWidget* table_ = nullptr;
  std::array<QCheckBox*, kSettingsPortCount> inUse_{};
  std::array<QComboBox*, kSettingsPortCount> speed_{};
  std::array<QComboBox*, kSettingsPortCount> device_{};
  std::array<QLineEdit*, kSettingsPortCount> init_{};
};

// The data-folder dialog of the library's database path entry: the folder alone.
class CDataFolderDialog : public QDialog {
  Q_OBJECT

 public:
  explicit CDataFolderDialog(const CAppSettings& settings, QWidget* parent = nullptr);
  void Store(SettingsRecord& record) const;
  QLineEdit* DataFolderEdit() const { return dataFolder_; }

 private:
  QLineEdit* dataFolder_ = nullptr;
};

}  // namespace korv
