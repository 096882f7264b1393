#pragma once
// Where the frame's windows open: the main window large enough for the whole alarm grid beside
// the help bar, or filling a smaller screen; a dialog centred over the window and kept on the
// screen, whatever the window's size.

#include <QRect>
#include <QSize>

class QWidget;

namespace korv {

// The main window's first client size: every grid column beside the help bar, with room for the
// window manager's frame on a screen of 1280 x 800.
inline constexpr QSize kFirstWindowSize{1260, 740};
// What a window manager's frame adds around the client area, at most.
inline constexpr QSize kWindowFrameAllowance{20, 40};

struct FirstPlacement {
  QRect geometry;  // of the client area
  bool maximised;  // the screen is smaller than the first size: the window fills it
};

// The first place of the main window on a screen's available area.
FirstPlacement FirstWindowPlacement(const QRect& available);
void PlaceFirstWindow(QWidget& window, const QRect& available);

// A rectangle of this size centred over `over`, moved into `available` as far as it fits there
// (its top left corner stays inside when it is larger).
QRect CentredOnScreen(const QRect& over, QSize size, const QRect& available);

}  // namespace korv
