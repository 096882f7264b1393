/*
 * A label that acts as a link: mouse moves switch on the hover look, and a 100 ms timer switches
 * it off once the cursor is outside. A click first checks the address with IsOpenableLink and only
 * then hands it to the ILinkOpener. A result above 32 marks the link visited and recolours it; any
 * other result beeps and shows a warning whose text LinkOpenErrorText picks from that result code.
 */
#include "app/gui/dialogs/LinkStatic.h"

#include <QApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QMouseEvent>
#include <QUrl>

#include "app/gui/grid/ViewPrompts.h"
#include "app/gui/dialogs/MailtoLink.h"
#include "app/gui/dialogs/StoredText.h"
#include "app/gui/dialogs/SupportText.h"

namespace korv {

bool IsOpenableLink(const QString& url) {
  if (url.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive)) return IsPlainMailtoLink(url.toStdString());
  const QUrl parsed(url, QUrl::StrictMode);
  if (!parsed.isValid()) return false;
  const QString scheme = parsed.scheme().toLower();
  return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !parsed.host().isEmpty();
}

int CDesktopLinkOpener::Open(const QString& url) {
  // Maps the desktop's yes or no onto the opener convention: true gives 33, which passes the check
  // for above 32; false gives 31.
  return QDesktopServices::openUrl(QUrl(url, QUrl::StrictMode)) ? kLinkOpened : kLinkNoAssociation;
}

CLinkStatic::CLinkStatic(ILinkOpener& opener, IMessageBoxes& boxes, QWidget* parent)
    : QLabel(parent), opener_(opener), boxes_(boxes) {
  setMouseTracking(true);
  setCursor(Qt::PointingHandCursor);
  hoverTimer_.setInterval(kHoverTimerMs);
  connect(&hoverTimer_, &QTimer::timeout, this, &CLinkStatic::CheckStillOver);
  ApplyLook();
}

void CLinkStatic::SetUrl(const QString& url) {
  url_ = url.isEmpty() ? text() : url;
  if (text().isEmpty()) setText(url_);
  setToolTip(url_);
  adjustSize();
}

QColor CLinkStatic::TextColour() const {
  if (over_) return kHoverColour;
  return visited_ ? kVisitedColour : kLinkColour;
}

void CLinkStatic::ApplyLook() {
  QFont shown = font();
  shown.setUnderline(over_);
  setFont(shown);
  QPalette palette = this->palette();
  palette.setColor(QPalette::WindowText, TextColour());
  setPalette(palette);
}

void CLinkStatic::SetOver(bool over) {
  // Returning early keeps repeated move events from restarting the timer and resetting the font
  // and palette.
  if (over_ == over) return;
  over_ = over;
  // The timer runs only while the label is in its hover state, so CheckStillOver polls no longer
  // than needed.
  if (over) hoverTimer_.start();
  else hoverTimer_.stop();
  ApplyLook();
}

// The mouse may leave without a move event reaching the label; the timer notices.
void CLinkStatic::CheckStillOver() {
  if (!rect().contains(mapFromGlobal(QCursor::pos()))) SetOver(false);
}

void CLinkStatic::mouseMoveEvent(QMouseEvent* event) {
  SetOver(true);
  QLabel::mouseMoveEvent(event);
}

void CLinkStatic::mouseReleaseEvent(QMouseEvent* event) {
  // A press that is dragged off the label before release does not open the link.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) OnClicked();
  QLabel::mouseReleaseEvent(event);
}

void CLinkStatic::OnClicked() {
  SetOver(false);
  const int result = IsOpenableLink(url_) ? opener_.Open(url_) : kLinkSchemeRefused;
  // Only results above 32 count as success, as the ILinkOpener convention requires; the
  // refused-scheme code goes to the error box like any other failure.
  if (result > 32) {
    visited_ = true;
    ApplyLook();
    return;
  }
  QApplication::beep();
  boxes_.Show(this, FromStored(LinkOpenErrorText(result)), QString(), BoxIcon::kWarning, BoxButtons::kOk);
}

}  // namespace korv
