#include "app/gui/frame/PortBarArea.h"

#include <QResizeEvent>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace korv {
namespace {
constexpr char kPortProperty[] = "korvPort";
}

CPortBarArea::CPortBarArea(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("PortBars"));
  row_ = new QHBoxLayout(this);
  row_->setContentsMargins(0, 0, 0, 0);
  row_->setSpacing(0);
  bars_ = new QVBoxLayout;
  bars_->setContentsMargins(0, 0, 0, 0);
  bars_->setSpacing(0);
  row_->addLayout(bars_, 1);
  if (parent) parent->installEventFilter(this);
}

void CPortBarArea::AddBar(QWidget* bar, int port) {
  bar->setProperty(kPortProperty, port);
  int at = 0;
  while (at < bars_->count() && bars_->itemAt(at)->widget() &&
         bars_->itemAt(at)->widget()->property(kPortProperty).toInt() < port) {
    ++at;
  }
  bars_->insertWidget(at, bar);
  // A bar added while the window shows fits its present height; before the window first shows,
  // its first resize decides.
  if (parentWidget() && parentWidget()->isVisible()) FitTo(parentWidget()->height());
  ShowBars();
}

void CPortBarArea::CreateScrollBar(int portCount, std::function<void(int, int)> onScroll) {
  DeleteScrollBar();
  highestCount_ = INT_MAX;
  scrollBar_ = new QScrollBar(Qt::Vertical, this);
  scrollBar_->setObjectName(QStringLiteral("PortScrollBar"));
  scrollBar_->setRange(0, portCount - 1);
  scrollBar_->setPageStep(1);
  scrollBar_->setSingleStep(1);
  scrollBar_->setValue(0);
  // Line, page, top, bottom and the thumb all end as a new value inside the range.
  connect(scrollBar_, &QScrollBar::valueChanged, this,
          [this, onScroll](int position) { onScroll(position, scrollBar_->maximum()); });
  row_->addWidget(scrollBar_);
}

void CPortBarArea::DeleteScrollBar() {
  delete scrollBar_;
  scrollBar_ = nullptr;
}

void CPortBarArea::ShowHighest(int count) {
  highestCount_ = count;
  ShowBars();
}

bool CPortBarArea::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) {
    FitTo(static_cast<QResizeEvent*>(event)->size().height());
  }
  return QWidget::eventFilter(watched, event);
}

void CPortBarArea::FitTo(int parentHeight) {
  const QWidget* first = bars_->count() > 0 ? bars_->itemAt(0)->widget() : nullptr;
  if (!first) return;
  const int barHeight = std::max({1, first->minimumHeight(), first->sizeHint().height()});
  const int fit = std::clamp(parentHeight * kShareNumerator / kShareDenominator / barHeight, 1, kMostBarsShown);
  if (fit == barsThatFit_) return;
  barsThatFit_ = fit;
  ShowBars();
}

// The bars from the first one left by the scroll position on, as many as fit; the others hide.
void CPortBarArea::ShowBars() {
  const int count = bars_->count();
  const int first = std::max(0, count - highestCount_);
  for (int at = 0; at < count; ++at) {
    if (QWidget* bar = bars_->itemAt(at)->widget()) bar->setVisible(at >= first && at < first + barsThatFit_);
  }
}

}  // namespace korv
