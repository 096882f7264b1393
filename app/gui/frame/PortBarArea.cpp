#include "app/gui/frame/PortBarArea.h"

#include <QHBoxLayout>
#include <QScrollBar>
#include <QVBoxLayout>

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
}

void CPortBarArea::AddBar(QWidget* bar, int port) {
  bar->setProperty(kPortProperty, port);
  int at = 0;
  while (at < bars_->count() && bars_->itemAt(at)->widget() &&
         bars_->itemAt(at)->widget()->property(kPortProperty).toInt() < port) {
    ++at;
  }
  bars_->insertWidget(at, bar);
}

void CPortBarArea::CreateScrollBar(int portCount, std::function<void(int, int)> onScroll) {
  DeleteScrollBar();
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

}  // namespace korv
