#pragma once
// CPortStatusBar: the bar of one port in use: a port line (name, baud, device), a status line
// (image and text), an Abort button and the port's progress strip. The main frame creates one
// per port, links its strip to the port's engine (as the engine's progress sink) and gives the
// bar to the port's session as its status sink: the session and the poller write here.
// A bar shows the state its port is in: until the port has opened it shows no status image and
// no Abort button (nothing works on the line yet, before the logon least of all); once open, the
// image of a working line and Abort; a port that failed to open, its failed look.

#include <QFrame>
#include <QString>

#include <string>

#include "app/gui/frame/PortIconProvider.h"
#include "app/gui/frame/ProgressStrip.h"
#include "comms/PortStatusSink.h"

namespace korv {
class CLanguageTable;
}

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace korv {

class CPortStatusBar : public QFrame, public IPortStatusSink {
  Q_OBJECT

 public:
  // Images of the alarm icon list that the bars show.
  static constexpr int kPortImage = 26;
  static constexpr int kFailedImage = 27;
  static constexpr int kReadyImage = 56;
  static constexpr int kDataImage = 57;
  static constexpr int kAbortText = 519;  // language text of the Abort button

  // texts: the language texts, of which the bar takes its Abort button's when it is made.
  CPortStatusBar(QWidget* parent, const IPortIconProvider& images, int portIndex, const CLanguageTable& texts);

  void SetBaudText(long baud) override;
  void SetDeviceText(const std::string& text);            // Windows-1252
  void SetStatusText(const std::string& text) override;  // Windows-1252
  void SetStatus(const std::string& text, int image) override;
  // The port opened: Abort shows, to end a call the line answers.
  void ShowOpened();
  void ShowFailed();
  // The Abort button holds the focus, as it does right after it was clicked.
  bool IsAbortPressed() const;

  CProgressStrip* ProgressStrip() const { return strip_; }
  int PortIndex() const { return portIndex_; }
  int StatusImage() const { return statusImage_; }
  int PortImage() const { return portImage_; }
  // What the two lines show, for the frame's tests and the tool tips.
  QString PortLineText(int column) const;
  QString StatusLineText(int column) const;
  QTreeWidget* PortLine() const { return portLine_; }
  QTreeWidget* StatusLine() const { return statusLine_; }
  QPushButton* AbortButton() const { return abort_; }

 signals:
  // The Abort button of this port was clicked.
  void AbortClicked(int portIndex);

 private:
  QTreeWidget* MakeLine(const QRect& geometry, int columns);
  void SetLineColumnWidths(QTreeWidget* line, const double* units, int columns);
  QTreeWidgetItem* StatusItem();
  void SetIcon(QTreeWidgetItem* item, int image);

  const IPortIconProvider& images_;
  int portIndex_;
  int portImage_ = kPortImage;
  int statusImage_ = -1;
  QTreeWidget* portLine_;
  QTreeWidget* statusLine_;
  QPushButton* abort_;
  CProgressStrip* strip_;
};

}  // namespace korv
