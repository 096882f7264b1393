#include "app/gui/frame/PortBarArea.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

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
  SetScrollRange();
  ShowBars();
}

void CPortBarArea::CreateScrollBar() {
  DeleteScrollBar();
  scrollBar_ = new QScrollBar(Qt::Vertical, this);
  scrollBar_->setObjectName(QStringLiteral("PortScrollBar"));
  scrollBar_->setSingleStep(1);
  SetScrollRange();
  scrollBar_->setValue(0);
  // Line, page, top, bottom, the thumb and the wheel all end as a new value inside the range.
  connect(scrollBar_, &QScrollBar::valueChanged, this, [this] { ShowBars(); });
  row_->addWidget(scrollBar_);
}

void CPortBarArea::DeleteScrollBar() {
  delete scrollBar_;
  scrollBar_ = nullptr;
}

bool CPortBarArea::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) {
    FitTo(static_cast<QResizeEvent*>(event)->size().height());
  }
  return QWidget::eventFilter(watched, event);
}

// The wheel over a bar (its lines, its button, its progress strip) reaches this area: it scrolls
// the bars as the scroll bar would, within the same range and by the same steps.
void CPortBarArea::wheelEvent(QWheelEvent* event) {
  if (scrollBar_) {
    QCoreApplication::sendEvent(scrollBar_, event);
  } else {
    event->ignore();
  }
}

void CPortBarArea::FitTo(int parentHeight) {
  const QWidget* first = bars_->count() > 0 ? bars_->itemAt(0)->widget() : nullptr;
  if (!first) return;
  const int barHeight = std::max({1, first->minimumHeight(), first->sizeHint().height()});
  const int fit = std::clamp(parentHeight * kShareNumerator / kShareDenominator / barHeight, 1, kMostBarsShown);
  if (fit == barsThatFit_) return;
  barsThatFit_ = fit;
  SetScrollRange();
  ShowBars();
}

// A position past the range's end would leave the strip short of bars; a shorter range moves
// the position back to its end.
void CPortBarArea::SetScrollRange() {
  if (!scrollBar_) return;
  scrollBar_->setPageStep(barsThatFit_);
  scrollBar_->setRange(0, std::max(0, bars_->count() - barsThatFit_));
}

// The bars from the scroll position's on, as many as fit; the others hide. The others hide
// first: a bar that shows lays the window out at once, and it must never see more bars than
// fit, or the grid below would be pushed down for a moment.
void CPortBarArea::ShowBars() {
  const int first = scrollBar_ ? scrollBar_->value() : 0;
  for (const bool shown : {false, true}) {
    for (int at = 0; at < bars_->count(); ++at) {
      QWidget* bar = bars_->itemAt(at)->widget();
      if (bar && (at >= first && at < first + barsThatFit_) == shown) bar->setVisible(shown);
    }
  }
}

}  // namespace korv
