#pragma once
// A clickable address in a dialog: a label that is underlined and turns red under the mouse,
// shows its address as a tool tip, opens it through the desktop and remembers that it did.

#include <QColor>
#include <QLabel>
#include <QTimer>
#include <string>

#include "app/gui/grid/ViewPrompts.h"

namespace korv {


// Opens an address; the result follows the suite's convention: above 32 is success, anything
// else is a reason code that the link explains.
class ILinkOpener {
 public:
  virtual ~ILinkOpener() = default;
  virtual int Open(const QString& url) = 0;
};

constexpr int kLinkOpened = 33;
constexpr int kLinkNoAssociation = 31;

// The addresses a link opens: http and https with a host, mailto with one plain address and at
// most a subject and a body (IsPlainMailtoLink). The texts come from the word files, which
// anybody who can write the program's folder can change, so a link never hands the desktop a
// file, a program, another scheme's handler or a mail with attachments or added recipients.
bool IsOpenableLink(const QString& url);

// The desktop's handler for the address's scheme (browser, mail program).
class CDesktopLinkOpener : public ILinkOpener {
 public:
  int Open(const QString& url) override;
};

class CLinkStatic : public QLabel {
  Q_OBJECT

 public:
  CLinkStatic(ILinkOpener& opener, IMessageBoxes& boxes, QWidget* parent = nullptr);

  // An empty address takes the shown text, and an empty text shows the address.
  void SetUrl(const QString& url);
  const QString& Url() const { return url_; }
  bool Over() const { return over_; }
  bool Visited() const { return visited_; }
  QColor TextColour() const;
  void OnClicked();

  static inline const QColor kLinkColour{0, 0, 140};
  static inline const QColor kVisitedColour{85, 26, 139};
  static inline const QColor kHoverColour{255, 0, 0};
  static constexpr int kHoverTimerMs = 100;

 protected:
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void SetOver(bool over);
  void CheckStillOver();
  void ApplyLook();

  ILinkOpener& opener_;
  IMessageBoxes& boxes_;
  QString url_;
  bool over_ = false;
  bool visited_ = false;
  QTimer hoverTimer_;
};

}  // namespace korv
