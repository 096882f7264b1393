/*
 * Implements the data period dialog. The constructor builds the controls, fills the period and
 * channel lists from language texts and the site database, sets the pickers from the starting
 * period and shows the controls of its type. Edits flow into period_ through list activations and
 * through focus-out handlers reached by the event filter. OK reads the pickers once more, turns
 * the period into graph-viewer arguments, starts the viewer and closes. While the site database is
 * held, a single-shot timer rebuilds the channel list each second.
 */
#include "app/gui/dialogs/DataTimePeriodDialog.h"

#include <QComboBox>
#include <algorithm>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>

#include "app/gui/dialogs/ParseIntStrict.h"
#include "app/gui/dialogs/SiteChannels.h"
#include "app/gui/dialogs/StoredText.h"
#include "app/gui/grid/StoreWaitTexts.h"
#include "platform/launcher/ProgramLauncher.h"
#include "store/text/SafeFormat.h"

namespace korv {

namespace {

constexpr int kDaysChars = 5;
constexpr ProgramSeconds kFirstTenDays = 864'000;

QComboBox* ListWithName(const char* name) {
  // Created without a parent; the layout that takes it gives it one.
  auto* list = new QComboBox;
  list->setObjectName(name);
  return list;
}

QDateEdit* PickerWithName(const char* name) {
  auto* picker = new QDateEdit;
  picker->setObjectName(name);
  picker->setCalendarPopup(true);
  // The locale's short date format, not the suite's configured date order.
  picker->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
  return picker;
}

void SelectByData(QComboBox& list, int data) { list.setCurrentIndex(list.findData(data)); }

}  // namespace

void ShowErrorBox(IMessageBoxes& boxes, QWidget* owner, const QString& text) {
  boxes.Show(owner, text, QStringLiteral("Error"), BoxIcon::kError, BoxButtons::kOk);
}

ProgramSeconds PickerMidnight(const QDateEdit& picker) {
  const QDate day = picker.date();
  return DaySeconds(day.year(), day.month(), day.day());
}

void SetPickerTime(ProgramSeconds seconds, QDateEdit& picker) {
  // Example: 0 becomes 864,000, ten days later; a time the breakdown cannot handle leaves the
  // picker on its current date.
  if (seconds < kFirstTenDays) seconds += kFirstTenDays;
  CalendarTime time;
  if (BreakDownSeconds(std::max<ProgramSeconds>(seconds, 0), time)) picker.setDate(QDate(time.year, time.month, time.day));
}

CDataTimePeriodDialog::CDataTimePeriodDialog(std::string idPart1, std::string idPart2, const DataPeriodRecord* block,
                                             PeriodDialogContext context, ProgramSeconds now, QWidget* parent)
    : QDialog(parent),
      idPart1_(std::move(idPart1)),
      idPart2_(std::move(idPart2)),
      context_(std::move(context)),
      period_(StartingPeriod(block, now)) {
  setObjectName("dataTimePeriodDialog");
  setWindowTitle(FromStored(SafeFormat(context_.texts.GetText(986), {idPart1_ + idPart2_})));
  // Single-shot: FillChannelList starts it again only while the database is still held.
  channelsRetry_.setSingleShot(true);
  channelsRetry_.setInterval(1000);
  connect(&channelsRetry_, &QTimer::timeout, this, &CDataTimePeriodDialog::FillChannelList);
  // Order matters: the widgets must exist before they are filled, FillChannelList may reset the
  // channel to all channels, and ShowPeriodControls comes last to hide what the starting type does
  // not use.
  BuildControls();
  FillPeriodList();
  FillChannelList();
  SetPickerTime(period_.date, *datePicker_);
  // The other picker is derived from the date and the days, not read from the record.
  SetOtherPickerFromDays();
  ShowPeriodControls();
}

void CDataTimePeriodDialog::BuildControls() {
  const CLanguageTable& texts = context_.texts;
  auto* icon = new QLabel;
  icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
  auto* information = new QPlainTextEdit(UiText(texts, 987));
  information->setReadOnly(true);
  information->setMaximumHeight(60);

  periodList_ = ListWithName("periodList");
  daysLabel_ = new QLabel(UiText(texts, 989));
  daysEdit_ = new QLineEdit(QString::number(period_.days));
  daysEdit_->setObjectName("daysEdit");
  daysEdit_->setMaxLength(kDaysChars);
  // Watched for key presses and focus-out; the other picker is not watched and is read only at OK.
  daysEdit_->installEventFilter(this);
  dateLabel_ = new QLabel;
  dateLabel_->setObjectName("dateLabel");
  datePicker_ = PickerWithName("datePicker");
  datePicker_->installEventFilter(this);
  otherPicker_ = PickerWithName("otherPicker");
  channelList_ = ListWithName("channelList");

  auto* period = new QGroupBox(UiText(texts, 988));
  auto* grid = new QGridLayout(period);
  grid->addWidget(periodList_, 0, 0, 1, 3);
  grid->addWidget(daysLabel_, 1, 0);
  grid->addWidget(daysEdit_, 1, 1);
  grid->addWidget(dateLabel_, 2, 0);
  grid->addWidget(datePicker_, 2, 1);
  grid->addWidget(otherPicker_, 2, 2);
  grid->addWidget(new QLabel(UiText(texts, 170)), 3, 0);
  grid->addWidget(channelList_, 3, 1, 1, 2);
  channelsWait_ = new QLabel;
  channelsWait_->setObjectName("channelsWait");
  channelsWait_->setWordWrap(true);
  channelsWait_->hide();
  grid->addWidget(channelsWait_, 4, 0, 1, 3);

  auto* buttons = new QDialogButtonBox;
  // Button texts come from language texts 0 and 1; the first is the default button.
  buttons->addButton(UiText(texts, 0), QDialogButtonBox::AcceptRole)->setDefault(true);
  buttons->addButton(UiText(texts, 1), QDialogButtonBox::RejectRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QGridLayout(this);
  layout->addWidget(icon, 0, 0, Qt::AlignTop);
  layout->addWidget(information, 0, 1);
  layout->addWidget(period, 1, 0, 1, 2);
  layout->addWidget(buttons, 2, 0, 1, 2);

  // activated fires only on a user's choice, so filling or selecting the lists in code never
  // changes period_.
  connect(periodList_, &QComboBox::activated, this, &CDataTimePeriodDialog::OnPeriodChange);
  connect(channelList_, &QComboBox::activated, this, &CDataTimePeriodDialog::OnChannelChange);
}

void CDataTimePeriodDialog::FillPeriodList() {
  periodList_->clear();
  for (const PeriodChoice& choice : PeriodChoices(context_.texts)) periodList_->addItem(FromStored(choice.text), choice.periodType);
  SelectByData(*periodList_, period_.periodType);
}

void CDataTimePeriodDialog::FillChannelList() {
  // Cleared first, so each retry replaces the items instead of adding to them.
  channelList_->clear();
  const SiteChannelList list = SiteChannelChoices(idPart1_, idPart2_, context_.sites, context_.texts);
  for (const ChannelChoice& choice : list.choices) channelList_->addItem(FromStored(choice.text), choice.channel);
  channelsWait_->setText(list.heldFile.empty() ? QString()
                                               : FileWaitText(QStringLiteral("The channel list"),
                                                              QStringLiteral("the site database"), list.heldFile));
  channelsWait_->setVisible(!list.heldFile.empty());
  // Each pass that finds the file held starts one more single-shot second; the first pass that
  // finds it free starts none.
  if (!list.heldFile.empty()) channelsRetry_.start();
  // The alarm's own channel when its data exists, else all channels (the last item).
  int selected = channelList_->findData(period_.channel);
  // Example: a stored channel 3 missing from the list falls to the last item, and period_ then
  // holds all channels.
  if (period_.channel == kAllChannels || selected < 0) {
    selected = channelList_->count() - 1;
    period_.channel = kAllChannels;
  }
  channelList_->setCurrentIndex(selected);
}

void CDataTimePeriodDialog::ShowPeriodControls() {
  const PeriodControls shown = ControlsForPeriod(period_.periodType);
  daysLabel_->setVisible(shown.days);
  daysEdit_->setVisible(shown.days);
  dateLabel_->setVisible(shown.dateLabel);
  datePicker_->setVisible(shown.datePicker);
  otherPicker_->setVisible(shown.otherPicker);
  dateLabel_->setText(UiText(context_.texts, shown.dateLabelText));
}

void CDataTimePeriodDialog::OnPeriodChange() {
  period_.periodType = periodList_->currentData().toInt();
  ShowPeriodControls();
}

void CDataTimePeriodDialog::OnChannelChange() { period_.channel = channelList_->currentData().toInt(); }

void CDataTimePeriodDialog::OnKillFocusFromDate() { period_.date = PickerMidnight(*datePicker_); }

void CDataTimePeriodDialog::OnKillFocusDays() {
  if (checkingDays_) return;
  checkingDays_ = true;
  // At most five characters are checked, the edit's own limit, also for pasted text.
  std::string text = ToStored(daysEdit_->text()).substr(0, kDaysChars);
  const std::string typed = text;
  const int value = ParseIntStrict(text, kMaxDays);
  if (value >= 1 && value <= kMaxDays) {
    period_.days = value;
  } else {
    // Any value outside 1 to 99,999: the box quotes the typed text and the range, and the previous
    // days stay.
    ShowErrorBox(context_.boxes, this, FromStored(SafeFormat(context_.texts.GetText(547), {typed, 1, kMaxDays})));
  }
  // The edit is rewritten from period_, so a refused entry shows the previous days again.
  daysEdit_->setText(QString::number(period_.days));
  SetOtherPickerFromDays();
  checkingDays_ = false;
}

void CDataTimePeriodDialog::SetOtherPickerFromDays() {
  // Example: a date at midnight of day 20 with 7 days puts the other picker on day 13.
  SetPickerTime(period_.date - static_cast<ProgramSeconds>(period_.days) * kSecondsPerDay, *otherPicker_);
}

void CDataTimePeriodDialog::ReadPeriod() {
  period_ = ReadPickedPeriod(period_, PickerMidnight(*datePicker_), PickerMidnight(*otherPicker_));
}

void CDataTimePeriodDialog::accept() {
  if (daysEdit_->hasFocus()) OnKillFocusDays();  // OK by the Return key leaves no focus-out first
  // The pickers are read again, so the arguments follow what is shown even if the date picker
  // never lost focus.
  ReadPeriod();
  LaunchGraphViewer();
  // The dialog closes even after an error box about the viewer.
  QDialog::accept();
}

void CDataTimePeriodDialog::LaunchGraphViewer() {
  // The viewer must lie in the working folder; when it is missing, an error shows and no arguments
  // are built.
  const std::optional<std::string> viewer = FindSiblingProgram(context_.workingFolder, kGraphViewerName);
  const QString folder = FromStored(context_.workingFolder);
  if (!viewer) {
    ShowErrorBox(context_.boxes, this, QStringLiteral("The graph viewer %1 was not found in %2.").arg(kGraphViewerName, folder));
    return;
  }
  const auto arguments = GraphViewerArguments(idPart1_, idPart2_, period_, context_.dateOrder);
  if (!context_.launcher.Start(*viewer, arguments, context_.workingFolder)) {
    ShowErrorBox(context_.boxes, this, QStringLiteral("The graph viewer %1 could not be started.").arg(FromStored(*viewer)));
  }
}

bool CDataTimePeriodDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == daysEdit_ && event->type() == QEvent::KeyPress) {
    // Digits only by typing, as a number field; pasted text is checked when the field is left.
    const QString typed = static_cast<QKeyEvent*>(event)->text();
    // Returning true drops the key: printable non-digits are refused, while empty or control text
    // such as Backspace passes.
    if (!typed.isEmpty() && typed.at(0).isPrint() && !typed.at(0).isDigit()) return true;
  }
  if (event->type() == QEvent::FocusOut) {
    // Leaving the days edit checks the days; leaving the date picker stores its midnight as the
    // period date.
    if (watched == daysEdit_) OnKillFocusDays();
    if (watched == datePicker_) OnKillFocusFromDate();
  }
  // Events not dropped go on to the base filter, so the watched widgets still get them.
  return QDialog::eventFilter(watched, event);
}

}  // namespace korv
