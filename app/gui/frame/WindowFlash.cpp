#include "app/gui/frame/WindowFlash.h"

#include <QWidget>

#include "app/gui/frame/FrameStatusBar.h"

namespace korv {

CWindowFlash::CWindowFlash(QWidget& window, CFrameStatusBar& panes, QString countLabel)
    : window_(window), panes_(panes), countLabel_(std::move(countLabel)) {}

void CWindowFlash::SetTitle(const QString& title) {
  title_ = title;
  ShowTitle();
}

void CWindowFlash::Show(bool flashed, int count) {
  flashed_ = flashed;
  count_ = count;
  panes_.SetCountFlashed(flashed);
  ShowTitle();
}

void CWindowFlash::ShowTitle() {
  // One pass of the markers: a '%' in the label or the title stays as it is.
  window_.setWindowTitle(flashed_ ? QStringLiteral("%1 %2 - %3").arg(countLabel_, QString::number(count_), title_)
                                  : title_);
}

}  // namespace korv
