#pragma once
// The Data Time Period dialog: the user picks a period and a channel of a site's logger data,
// and OK starts the suite's graph viewer on them. It opens at once: while another program holds
// the site database the channels show without their names, a note says why, and the names come
// at the first second that can read them.

#include <QDialog>
#include <QTimer>
#include <string>

#include "app/gui/dialogs/DataPeriod.h"
#include "app/gui/grid/ViewPrompts.h"
#include "store/sites/SiteSettings.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;

namespace korv {

class CLanguageTable;
class IProgramLauncher;

struct PeriodDialogContext {
  const CLanguageTable& texts;
  SiteSettings sites;         // data folder and id widths: the site's channels
  std::string workingFolder;  // where the graph viewer lies
  unsigned dateOrder = 0;     // of the date word
  IProgramLauncher& launcher;
  IMessageBoxes& boxes;
};

constexpr const char* kGraphViewerName = "ostrel32";

class CDataTimePeriodDialog : public QDialog {
  Q_OBJECT

 public:
  // block: the caller's period (none, or all zero: seven days up to now over all channels).
  CDataTimePeriodDialog(std::string idPart1, std::string idPart2, const DataPeriodRecord* block,
                        PeriodDialogContext context, ProgramSeconds now, QWidget* parent = nullptr);

  const DataPeriodRecord& Period() const { return period_; }
  void ShowPeriodControls();
  // OK's reading of the pickers into the period.
  void ReadPeriod();
  // OK: the period is read, the graph viewer started, and the dialog closes.
  void accept() override;
  // What the channel list waits for (hidden while it waits for nothing).
  QLabel* ChannelsWaitNote() const { return channelsWait_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  void FillPeriodList();
  void FillChannelList();
  void OnPeriodChange();
  void OnChannelChange();
  void OnKillFocusDays();
  void OnKillFocusFromDate();
  void LaunchGraphViewer();
  void SetOtherPickerFromDays();

  std::string idPart1_;
  std::string idPart2_;
  PeriodDialogContext context_;
  DataPeriodRecord period_;
  bool checkingDays_ = false;  // the error box takes the focus: no second check meanwhile

  QComboBox* periodList_ = nullptr;
  QLabel* daysLabel_ = nullptr;
  QLineEdit* daysEdit_ = nullptr;
  QLabel* dateLabel_ = nullptr;
  QDateEdit* datePicker_ = nullptr;
  QDateEdit* otherPicker_ = nullptr;
  QComboBox* channelList_ = nullptr;
  QLabel* channelsWait_ = nullptr;
  QTimer channelsRetry_;
};

// An error box: the text, caption "Error", the error icon and OK.
void ShowErrorBox(IMessageBoxes& boxes, QWidget* owner, const QString& text);

// The pickers' day as program seconds of its midnight, and the way back (a time in the first ten
// days of 1970 is moved on ten days, as the suite's pickers do).
ProgramSeconds PickerMidnight(const QDateEdit& picker);
void SetPickerTime(ProgramSeconds seconds, QDateEdit& picker);

}  // namespace korv
