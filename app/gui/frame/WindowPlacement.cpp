/*
 * Places windows within a screen's available area. The main window first opens either centred at
 * its fixed size or filling the area, and a dialog is centred over a window and then pushed back
 * inside the area.
 */
#include "app/gui/frame/WindowPlacement.h"

#include <QWidget>

#include <algorithm>

namespace korv {
namespace {

// Moves a span of `length` starting at `start` into [low, high], its start never before low.
int KeepInside(int start, int length, int low, int high) { return std::max(low, std::min(start, high - length + 1)); }

}  // namespace

FirstPlacement FirstWindowPlacement(const QRect& available) {
  const QSize room = available.size() - kWindowFrameAllowance;
  // An area of 1280 x 800 leaves room of 1260 x 760, which holds 1260 x 740, so the window is
  // centred. An area of 1024 x 768 leaves 1004 x 728, which is too small, so the window takes that
  // room at the area's top left and is maximised.
  if (room.width() < kFirstWindowSize.width() || room.height() < kFirstWindowSize.height()) {
    // expandedTo keeps the size at least 1 x 1 when the area is smaller than the frame allowance.
    return {QRect(available.topLeft(), room.expandedTo(QSize(1, 1))), true};
  }
  QRect geometry(QPoint(), kFirstWindowSize);
  geometry.moveCenter(available.center());
  return {geometry, false};
}

void PlaceFirstWindow(QWidget& window, const QRect& available) {
  const FirstPlacement placement = FirstWindowPlacement(available);
  window.resize(placement.geometry.size());
  window.move(placement.geometry.topLeft());
  if (placement.maximised) window.setWindowState(window.windowState() | Qt::WindowMaximized);
}

QRect CentredOnScreen(const QRect& over, QSize size, const QRect& available) {
  QRect placed(QPoint(), size);
  placed.moveCenter(over.center());
  // On each axis, with left 0, right 1919 and width 400 placed at 1700, the start becomes
  // min(1700, 1520) = 1520. The max with low pins a dialog wider than the area to the area's left
  // edge.
  placed.moveTo(KeepInside(placed.left(), size.width(), available.left(), available.right()),
                KeepInside(placed.top(), size.height(), available.top(), available.bottom()));
  return placed;
}

}  // namespace korv
