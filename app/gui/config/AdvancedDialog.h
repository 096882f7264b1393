#pragma once
// The configuration library's advanced dialog: how alarms are shown and sounded (Korvane.cfg),
// the e-mail server and sender, the folders of forwarded files, the help bar, the short splash
// and the time offset (molvey.cfg).

#include <QDialog>
#include <array>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;
class QTabWidget;

#include "store/settings/AlarmDisplaySettings.h"
#include "store/settings/SettingsRecord.h"

namespace korv {

class CAppSettings;

class CAdvancedDialog : public QDialog {
  Q_OBJECT

 public:
  explicit CAdvancedDialog(const CAppSettings& settings, QWidget* parent = nullptr);

  // Writes the dialog's values; fields it does not show keep theirs.
  void Store(SettingsRecord& record, AlarmDisplaySettings& display) const;

  struct Display {
    QComboBox* mode;
    QComboBox* period;
    QSpinBox* days;
    QCheckBox* allUnacknowledged;
    QCheckBox* sound;
    QLineEdit* wavPath;
    QSpinBox* repeatSeconds;
  };
  struct Mail {
    QLineEdit* host;
    QLineEdit* from;
    QCheckBox* customPort;
    QSpinBox* port;
    QCheckBox* authenticate;
    QLineEdit* user;
    QLineEdit* password;
  };
  struct General {
    QCheckBox* helpBar;
    QCheckBox* shortSplash;
    QCheckBox* noOffset;
    QCheckBox* dstTable;
    QSpinBox* offsetMinutes;
  };
  const Display& DisplayFields() const { return display_; }
  const Mail& MailFields() const { return mail_; }
  const General& GeneralFields() const { return general_; }
  QLineEdit* ForwardFolder(int format) const { return forward_[format]; }
  QTabWidget* Tabs() const { return tabs_; }

 private:
  QWidget* BuildDisplayPage(const AlarmDisplaySettings& display);
  QWidget* BuildMailPage(const SettingsRecord& record);
  QWidget* BuildForwardPage(const SettingsRecord& record);
  QWidget* BuildGeneralPage(const SettingsRecord& record);

  QTabWidget* tabs_ = nullptr;
  Display display_{};
  Mail mail_{};
  General general_{};
  std::array<QLineEdit*, 3> forward_{};
  int loadedOffsetSeconds_ = 0;
};

inline constexpr FieldSpec ForwardFolderField(int format) {
  return Within(ElementOf(SettingsField::forwardFileFormats, ForwardFileLayout::entrySize, format),
                ForwardFileLayout::folder);
}

}  // namespace korv
