#pragma once
// The main window with the first n ports in use, shown at its first size as a control room sees
// it, and what a test reads of it: which ports' bars show, whether a widget shows whole inside
// the window, and where the alarm grid lies.

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include <vector>

#include "app/gui/frame/MainFrame.h"
#include "app/gui/frame/OpeningPortsDialog.h"
#include "app/gui/frame/WindowPlacement.h"
#include "app/gui/frame/support/FrameWorld.h"
#include "app/gui/grid/KorvaneView.h"

namespace korv::test {

// The widget shows, with a size, wholly inside the window.
inline testing::AssertionResult ShowsWhole(const QWidget& window, const QWidget& widget) {
  if (!widget.isVisible() || widget.width() <= 0 || widget.height() <= 0) {
    return testing::AssertionFailure() << widget.objectName().toStdString() << " is not shown";
  }
  const QRect r(widget.mapTo(&window, QPoint(0, 0)), widget.size());
  if (!window.rect().contains(r)) {
    return testing::AssertionFailure() << widget.objectName().toStdString() << " at y " << r.top() << " to "
                                       << r.bottom() << " lies outside the window's " << window.height() << " pixels";
  }
  return testing::AssertionSuccess();
}

// Ports first to first + count - 1.
inline std::vector<int> PortRange(int first, int count) {
  std::vector<int> ports;
  for (int port = first; port < first + count; ++port) ports.push_back(port);
  return ports;
}

class PortsWindow {
 protected:
  CMainFrame& ShowFrame(int ports) {
    ports_ = ports;
    world.UseFirstPorts(ports);
    CMainFrame& frame = world.MakeFrame();
    frame.setWindowState(Qt::WindowNoState);  // the offscreen screen is smaller than the first size
    frame.show();
    SetClientSize(frame, kFirstWindowSize);
    return frame;
  }

  // Every port opens and the start-up is continued: each bar shows its working line and Abort.
  void OpenAllPorts(CMainFrame& frame) {
    frame.RequestPortStart();
    world.Second();
    for (int port = 0; port < ports_; ++port) world.Line(port).state = 3;
    world.Second();
    frame.OpeningPortsDialog()->accept();
    QApplication::processEvents();
  }

  // The new size reaches the bars in one round of events and the bars that fit it are laid out
  // in the next.
  static void SetClientSize(CMainFrame& frame, QSize size) {
    frame.resize(size);
    QApplication::processEvents();
    QApplication::processEvents();
  }

  // The ports whose bars show, in port order.
  std::vector<int> ShownPorts(const CMainFrame& frame) const {
    std::vector<int> ports;
    for (int port = 0; port < ports_; ++port) {
      if (frame.Bar(port)->isVisible()) ports.push_back(port);
    }
    return ports;
  }

  // Where the alarm grid lies in the window.
  static QRect GridPlace(const CMainFrame& frame) {
    const QWidget& grid = frame.View().Grid();
    return QRect(grid.mapTo(&frame, QPoint(0, 0)), grid.size());
  }

  FrameWorld world;

 private:
  int ports_ = 0;
};

}  // namespace korv::test
