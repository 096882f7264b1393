#pragma once
// The grid's print layout: the whole grid in its current order, the header row at the top of
// every page, the columns scaled so that the grid's width fills the page's width, and
// "Page n of m" at the foot of each page. Measures are the screen's column widths and row
// heights, scaled as one.

#include <QRectF>
#include <vector>

class QPagedPaintDevice;
class QPainter;

namespace korv {

class CGridCtrl;

class CGridPrinter {
 public:
  explicit CGridPrinter(const CGridCtrl& grid);

  // Lays the grid out on pages of this size (device pixels).
  void Layout(QSizeF page);
  int PageCount() const { return static_cast<int>(pageFirstRows_.size()); }
  // Grid rows on a page (data rows only; the header is drawn on every page).
  int FirstRow(int page) const { return pageFirstRows_[static_cast<std::size_t>(page)]; }
  int RowsOnPage(int page) const;
  double Scale() const { return scale_; }

  // Draws one laid-out page into the rectangle (device pixels).
  void RenderPage(QPainter& painter, const QRectF& page, int pageIndex) const;

  // Lays out and prints every page; answers the page count (0 when painting failed).
  int Print(QPagedPaintDevice& device);

 private:
  void DrawRow(QPainter& painter, int gridRow, double top, double height) const;
  void DrawFooter(QPainter& painter, const QRectF& page, int pageIndex) const;

  const CGridCtrl& grid_;
  std::vector<int> widths_;  // screen pixels
  int totalWidth_ = 0;
  int headerHeight_ = 0;
  int rowHeight_ = 0;
  double scale_ = 1.0;
  int rowsPerPage_ = 1;
  std::vector<int> pageFirstRows_;
};

}  // namespace korv
