#include "app/gui/frame/FrameStatusBar.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPainter>

#include "app/gui/dialogs/StoredText.h"
#include "app/gui/frame/FrameMenus.h"
#include "app/gui/grid/StoreWaitTexts.h"
#include "store/text/LanguageTable.h"

namespace korv {
namespace {
constexpr int kMargin = 8;  // the pane's frame and inner spacing
const QColor kAlarmBackground(255, 0, 0);
const QColor kAlarmText(255, 255, 255);
const QString kNoticeSeparator = QStringLiteral("   ");

// A text too long for the room it has loses its middle, so that what waits and the file it waits
// for (its end) both show; the tool tip holds it whole.
class CMiddleElidedLabel final : public QLabel {
 public:
  using QLabel::QLabel;
  QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const QRect room = contentsRect();
    painter.drawText(room, Qt::AlignLeft | Qt::AlignVCenter,
                     fontMetrics().elidedText(text(), Qt::ElideMiddle, room.width()));
  }
};

}  // namespace

CFrameStatusBar::CFrameStatusBar(QWidget* parent, const CLanguageTable& texts) : QStatusBar(parent) {
  setObjectName(QStringLiteral("StatusBar"));
  const QString countLabel = FromStored(texts.GetText(911));
  panes_[1] = AddPane(countLabel, countLabel, false);
  panes_[kCountPane] = AddPane(QString(), QLatin1Char(' ') + CountNotReadText() + QLatin1Char(' '), true);
  panes_[kCountPane]->setAlignment(Qt::AlignCenter);
  panes_[kCountPane]->setAutoFillBackground(true);
  const QString clockLabel = QStringLiteral("  ") + FromStored(texts.GetText(459));
  panes_[3] = AddPane(clockLabel, clockLabel, false);
  panes_[kClockPane] = AddPane(QString(), QStringLiteral(" 00//00//0000  00:00:00 "), true);
  // The lock keys: Qt gives no portable way to read their state, so these panes stay blank.
  for (int pane = 5; pane < kPaneCount; ++pane) panes_[pane] = AddPane(QString(), QStringLiteral(" SCRL "), true);
  SetCountUnread();
  // The first of the lasting panes, as wide as its text where the window has the room: a tool tip
  // writes in the message pane to its left, and never over it. Its minimum width lets the window
  // narrow; the text then loses its middle, and the tool tip holds it whole.
  notice_ = new CMiddleElidedLabel(this);
  notice_->setObjectName(QStringLiteral("StoreNotice"));
  notice_->setMinimumWidth(QFontMetrics(font()).horizontalAdvance(QStringLiteral("0000000000")));
  notice_->hide();
  insertPermanentWidget(0, notice_);
}

void CFrameStatusBar::SetNotice(NoticeSlot slot, const QString& text) {
  notices_[static_cast<int>(slot)] = text;
  QStringList shown;
  for (const QString& notice : notices_) {
    if (!notice.isEmpty()) shown.push_back(notice);
  }
  const QString joined = shown.join(kNoticeSeparator);
  notice_->setText(joined);
  notice_->setToolTip(joined);  // the whole text, where the pane is too narrow for it
  notice_->setVisible(!joined.isEmpty());
}

QString CFrameStatusBar::Notice() const { return notice_->text(); }

QLabel* CFrameStatusBar::AddPane(const QString& text, const QString& widthSample, bool border) {
  auto* label = new QLabel(text, this);
  label->setFixedWidth(QFontMetrics(font()).horizontalAdvance(widthSample) + kMargin);
  label->setFrameShape(border ? QFrame::Panel : QFrame::NoFrame);
  label->setFrameShadow(QFrame::Sunken);
  addPermanentWidget(label);
  return label;
}

void CFrameStatusBar::SetCount(long count) {
  count_ = count < 0 ? 0 : count;
  countRead_ = true;
  panes_[kCountPane]->setText(QString::number(count_));
  panes_[kCountPane]->setToolTip(QString());
  ShowCountColours();
}

void CFrameStatusBar::SetCountUnread() {
  count_ = 0;
  countRead_ = false;
  panes_[kCountPane]->setText(CountNotReadText());
  panes_[kCountPane]->setToolTip(CountNotReadTip());
  ShowCountColours();
}

void CFrameStatusBar::SetCountFlashed(bool flashed) {
  countFlashed_ = flashed;
  ShowCountColours();
}

void CFrameStatusBar::ShowCountColours() {
  QLabel* pane = panes_[kCountPane];
  QPalette palette = pane->palette();
  const QPalette standard = QLabel().palette();
  QColor background = standard.color(QPalette::Button), text = Qt::black;
  if (count_ > 0) {
    background = countFlashed_ ? kAlarmText : kAlarmBackground;
    text = countFlashed_ ? kAlarmBackground : kAlarmText;
  }
  palette.setColor(QPalette::Window, background);
  palette.setColor(QPalette::WindowText, text);
  pane->setPalette(palette);
}

void CFrameStatusBar::SetClockText(const QString& text) { panes_[kClockPane]->setText(text); }

QString CFrameStatusBar::PaneText(int pane) const {
  return pane > 0 && pane < kPaneCount ? panes_[pane]->text() : currentMessage();
}

QLabel* CFrameStatusBar::Pane(int pane) const { return pane > 0 && pane < kPaneCount ? panes_[pane] : nullptr; }

}  // namespace korv
