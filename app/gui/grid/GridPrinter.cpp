/*
 * Prints a grid control onto a paged device. The constructor records column widths, header height
 * and row height in screen pixels. Layout derives one scale from the page width and splits the
 * data rows into pages. RenderPage draws the header, that page's rows and a footer under that
 * scale, and Print runs Layout and then RenderPage for each page. Layout must run before
 * RenderPage, FirstRow, RowsOnPage or PageCount, because they read scale_ and pageFirstRows_.
 */
#include "app/gui/grid/GridPrinter.h"

#include <QFontInfo>
#include <QHeaderView>
#include <QPagedPaintDevice>
#include <QPainter>
#include <algorithm>

#include "app/gui/grid/GridCtrl.h"

namespace korv {
namespace {

constexpr int kCellMargin = 4;
constexpr int kImageSize = 16;
const QColor kHeaderFill(225, 225, 225);
const QColor kLineColour(160, 160, 160);

// Red is the low byte, matching GridRgb.
QColor ColourOf(GridColour c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

int AlignmentOf(unsigned format) {
  // Centre wins when both the centre and right bits are set.
  int a = (format & DT_CENTER) ? Qt::AlignHCenter : (format & DT_RIGHT) ? Qt::AlignRight : Qt::AlignLeft;
  a |= (format & DT_VCENTER) ? Qt::AlignVCenter : Qt::AlignTop;
  if (format & DT_WORDBREAK) a |= Qt::TextWordWrap;
  return a;
}

}  // namespace

CGridPrinter::CGridPrinter(const CGridCtrl& grid) : grid_(grid) {
  for (int c = 0; c < grid_.GetColumnCount(); ++c) {
    // A zero-size section still counts as one pixel.
    widths_.push_back(std::max(1, grid_.horizontalHeader()->sectionSize(c)));
    totalWidth_ += widths_.back();
  }
  // The header is at least one text line plus 6 pixels tall.
  headerHeight_ = std::max(grid_.horizontalHeader()->sizeHint().height(), QFontMetrics(grid_.font()).height() + 6);
  rowHeight_ = std::max(1, grid_.verticalHeader()->defaultSectionSize());
}

void CGridPrinter::Layout(QSizeF page) {
  // For example, 800 pixels of columns on a 4800-pixel-wide page give a scale of 6, so a
  // 6000-pixel-tall page holds 1000 screen pixels.
  scale_ = totalWidth_ > 0 ? page.width() / totalWidth_ : 1.0;
  const double height = page.height() / scale_;  // in screen pixels
  const double footer = rowHeight_ * 1.5;
  // With a 30-pixel header, 20-pixel rows and a 30-pixel footer: (1000 - 30 - 30) / 20 = 47 rows.
  // There is at least one row even on a page too short for it.
  rowsPerPage_ = std::max(1, static_cast<int>((height - headerHeight_ - footer) / rowHeight_));
  pageFirstRows_.clear();
  const int dataRows = std::max(0, grid_.GetRowCount() - 1);
  // Data rows start at 1 because row 0 is the header. An empty grid still gets one page, so the
  // header prints. With 100 data rows at 47 per page, the first rows are 1, 48 and 95, giving 3
  // pages.
  for (int first = 1; first <= dataRows || pageFirstRows_.empty(); first += rowsPerPage_) pageFirstRows_.push_back(first);
}

int CGridPrinter::RowsOnPage(int page) const {
  const int dataRows = std::max(0, grid_.GetRowCount() - 1);
  // For example, the page starting at row 95 gets 100 - 95 + 1 = 6 rows.
  return std::clamp(dataRows - FirstRow(page) + 1, 0, rowsPerPage_);
}

void CGridPrinter::DrawRow(QPainter& painter, int gridRow, double top, double height) const {
  double left = 0;
  const QFontMetrics fm(painter.font());
  for (int c = 0; c < static_cast<int>(widths_.size()); ++c) {
    const QRectF cell(left, top, widths_[static_cast<std::size_t>(c)], height);
    if (gridRow == 0) painter.fillRect(cell, kHeaderFill);
    painter.setPen(kLineColour);
    painter.drawRect(cell);
    QRectF inner = cell.adjusted(kCellMargin, 1, -kCellMargin, -1);
    // The model has no header row, so grid row r is model row r - 1.
    const QVariant decoration = gridRow == 0 ? grid_.Model().headerData(c, Qt::Horizontal, Qt::DecorationRole)
                                       : grid_.Model().data(grid_.Model().index(gridRow - 1, c), Qt::DecorationRole);
    if (decoration.canConvert<QPixmap>() && !decoration.value<QPixmap>().isNull()) {
      const QPixmap icon = decoration.value<QPixmap>();
      painter.drawPixmap(QPointF(inner.left(), inner.center().y() - kImageSize / 2.0), icon);
      inner.setLeft(inner.left() + kImageSize + 2);
    }
    const unsigned format = grid_.Model().CellFormat(gridRow, c);
    QString text = grid_.Model().CellText(gridRow, c);
    if (!(format & DT_WORDBREAK)) text = fm.elidedText(text, Qt::ElideRight, static_cast<int>(inner.width()));
    painter.setPen(ColourOf(grid_.Model().CellColour(gridRow, c)));
    painter.drawText(inner, AlignmentOf(format), text);
    left += widths_[static_cast<std::size_t>(c)];
  }
}

void CGridPrinter::DrawFooter(QPainter& painter, const QRectF& page, int pageIndex) const {
  const double height = page.height() / scale_;
  // The footer fills the 1.5-row band that Layout reserved at the bottom of the unscaled page
  // height.
  const QRectF foot(0, height - rowHeight_ * 1.5, totalWidth_, rowHeight_ * 1.5);
  painter.setPen(Qt::black);
  painter.drawText(foot, Qt::AlignHCenter | Qt::AlignBottom,
                   QStringLiteral("Page %1 of %2").arg(pageIndex + 1).arg(PageCount()));
}

void CGridPrinter::RenderPage(QPainter& painter, const QRectF& page, int pageIndex) const {
  painter.save();
  painter.translate(page.topLeft());
  painter.scale(scale_, scale_);
  QFont font = grid_.font();
  // A pixel-sized font is measured in the same screen pixels as the cells, so it grows with the
  // painter's scale.
  font.setPixelSize(std::max(1, QFontInfo(grid_.font()).pixelSize()));
  painter.setFont(font);
  DrawRow(painter, 0, 0, headerHeight_);
  double top = headerHeight_;
  const int first = FirstRow(pageIndex);
  for (int r = first; r < first + RowsOnPage(pageIndex); ++r, top += rowHeight_) DrawRow(painter, r, top, rowHeight_);
  DrawFooter(painter, page, pageIndex);
  painter.restore();
}

int CGridPrinter::Print(QPagedPaintDevice& device) {
  const QRect pageRect = device.pageLayout().paintRectPixels(device.logicalDpiX());
  const QRectF page(0, 0, pageRect.width(), pageRect.height());
  Layout(page.size());
  QPainter painter;
  // Layout has already run, so PageCount holds its value, but 0 is returned.
  if (!painter.begin(&device)) return 0;
  for (int p = 0; p < PageCount(); ++p) {
    // Only the pages after the first start a new device page.
    if (p > 0) device.newPage();
    RenderPage(painter, page, p);
  }
  painter.end();
  return PageCount();
}

}  // namespace korv
