#include "app/gui/frame/PortStatusBar.h"

#include <QHeaderView>
#include <QFont>
#include <QIcon>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QTreeWidget>

#include "app/gui/frame/PortNameColumn.h"
#include "store/text/Cp1252.h"
#include "store/text/LanguageTable.h"

namespace korv {
namespace {

// The bar's dialog template (MS Sans Serif 8) in pixels: 1.5 px a dialog unit across and
// 13/8 px down.
constexpr int kBarWidth = 594;
constexpr int kBarHeight = 54;
const QRect kPortLineRect(9, 5, 413, 21);
const QRect kStatusLineRect(9, 29, 494, 21);
const QRect kAbortRect(513, 29, 75, 20);
const QRect kStripRect(430, 5, 160, 20);  // pixels (430, 5) to (590, 25)

constexpr double kStatusColumns[] = {2.0, 9.8};

const QColor kFailedText(255, 0, 0);

QString FromStored(const std::string& text) { return QString::fromStdString(Cp1252ToUtf8(text)); }

}  // namespace

CPortStatusBar::CPortStatusBar(QWidget* parent, const IPortIconProvider& images, int portIndex,
                               const CLanguageTable& texts)
    : QFrame(parent), images_(images), portIndex_(portIndex) {
  setObjectName(QStringLiteral("PortStatusBar%1").arg(portIndex + 1));
  setFrameShape(QFrame::NoFrame);
  setFixedHeight(kBarHeight);
  setMinimumWidth(kBarWidth);
  QFont font(QStringLiteral("MS Sans Serif"));  // the template's font, or the nearest sans
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(11);
  setFont(font);

  portLine_ = MakeLine(kPortLineRect, 3);
  SetPortColumnWidths(*portLine_, (portLine_->width() - 2 * portLine_->frameWidth()) / 12);
  auto* portItem = new QTreeWidgetItem(portLine_);
  portItem->setText(0, PortName(portIndex));
  SetIcon(portItem, kPortImage);

  statusLine_ = MakeLine(kStatusLineRect, 2);
  SetLineColumnWidths(statusLine_, kStatusColumns, 2);
  // Until the port has opened the status line shows no image: a blank one keeps the line's row
  // as high as with an image, so that its text stands where it will stand.
  QPixmap blank(statusLine_->iconSize());
  blank.fill(Qt::transparent);
  StatusItem()->setIcon(0, QIcon(blank));
  SetBaudText(0);
  SetDeviceText("");

  strip_ = new CProgressStrip(this);
  strip_->setGeometry(kStripRect);
  strip_->show();

  abort_ = new QPushButton(FromStored(texts.GetText(kAbortText)), this);
  abort_->setGeometry(kAbortRect);
  abort_->hide();
  connect(abort_, &QPushButton::clicked, this, [this] { emit AbortClicked(portIndex_); });
}

QTreeWidget* CPortStatusBar::MakeLine(const QRect& geometry, int columns) {
  auto* line = new QTreeWidget(this);
  line->setGeometry(geometry);
  line->setColumnCount(columns);
  line->setHeaderHidden(true);
  line->setRootIsDecorated(false);
  line->setIconSize(QSize(16, 16));
  line->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  line->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  line->setFocusPolicy(Qt::NoFocus);
  line->setTextElideMode(Qt::ElideRight);  // a text cut short says so
  line->setEnabled(false);  // shows, never takes input ...
  QPalette palette = line->palette();  // ... but reads as plainly as an enabled line
  palette.setColor(QPalette::Disabled, QPalette::Text, palette.color(QPalette::Active, QPalette::Text));
  line->setPalette(palette);
  return line;
}

// Columns in twelfths of the line's inner width, truncated to whole pixels.
void CPortStatusBar::SetLineColumnWidths(QTreeWidget* line, const double* units, int columns) {
  const int unit = (line->width() - 2 * line->frameWidth()) / 12;
  for (int c = 0; c < columns; ++c) line->setColumnWidth(c, static_cast<int>(units[c] * unit));
}

// The lines are disabled, so the image is given for that mode too, or it would show greyed.
void CPortStatusBar::SetIcon(QTreeWidgetItem* item, int image) {
  const QPixmap pixmap = images_.PortIcon(image);
  QIcon icon(pixmap);
  icon.addPixmap(pixmap, QIcon::Disabled);
  item->setIcon(0, icon);
}

QTreeWidgetItem* CPortStatusBar::StatusItem() {
  if (statusLine_->topLevelItemCount() == 0) new QTreeWidgetItem(statusLine_);
  return statusLine_->topLevelItem(0);
}

void CPortStatusBar::SetBaudText(long baud) {
  portLine_->topLevelItem(0)->setText(1, baud > 0 ? QStringLiteral("%1 Baud").arg(baud) : QString());
}

void CPortStatusBar::SetDeviceText(const std::string& text) {
  portLine_->topLevelItem(0)->setText(2, FromStored(text));
}

void CPortStatusBar::SetStatusText(const std::string& text) {
  StatusItem()->setText(1, FromStored(text));
}

void CPortStatusBar::SetStatus(const std::string& text, int image) {
  QTreeWidgetItem* item = StatusItem();
  if (image >= 0 && image != statusImage_) {
    statusImage_ = image;
    SetIcon(item, image);
  }
  item->setText(0, FromStored(text));
}

void CPortStatusBar::ShowOpened() { abort_->show(); }

void CPortStatusBar::ShowFailed() {
  portImage_ = kFailedImage;
  SetIcon(portLine_->topLevelItem(0), kFailedImage);
  for (QTreeWidget* line : {portLine_, statusLine_}) {
    QTreeWidgetItem* item = line->topLevelItem(0);
    for (int c = 0; c < line->columnCount(); ++c) item->setForeground(c, kFailedText);
    line->viewport()->update();
  }
  abort_->hide();
  strip_->hide();
}

bool CPortStatusBar::IsAbortPressed() const { return abort_->hasFocus(); }

QString CPortStatusBar::PortLineText(int column) const {
  return portLine_->topLevelItem(0)->text(column);
}

QString CPortStatusBar::StatusLineText(int column) const {
  return statusLine_->topLevelItemCount() == 0 ? QString()
                                               : statusLine_->topLevelItem(0)->text(column);
}

}  // namespace korv
