#include "app/gui/frame/ProgressStrip.h"

#include <QFont>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <array>

#include "store/text/Cp1252.h"

namespace korv {
namespace {

constexpr std::array<QRgb, 16> kColours = {
    qRgb(0, 0, 0),       qRgb(0, 0, 128),     qRgb(0, 128, 0),   qRgb(0, 128, 128),
    qRgb(128, 0, 0),     qRgb(128, 0, 128),   qRgb(128, 128, 0), qRgb(192, 192, 192),
    qRgb(128, 128, 128), qRgb(0, 0, 255),     qRgb(0, 255, 0),   qRgb(0, 255, 255),
    qRgb(255, 0, 0),     qRgb(255, 0, 255),   qRgb(255, 255, 0), qRgb(255, 255, 255)};

}  // namespace

CProgressStrip::CProgressStrip(QWidget* parent) : QWidget(parent) {}

QColor CProgressStrip::ColourOf(int index) {
  if (index < 0 || index >= static_cast<int>(kColours.size())) return QColor(224, 224, 224);
  return QColor(kColours[static_cast<std::size_t>(index)]);
}

bool CProgressStrip::ShowsEmpty(int cellCount, const Text& text) const {
  return position_ == 0 && capacity_ == cellCount && text_ == text && paintedCount_ == 0 &&
         std::all_of(cells_.begin(), cells_.end(), [](std::uint8_t cell) { return cell == kEmptyCell; });
}

void CProgressStrip::Reset(int cellCount, const Text& text) {
  cellCount = std::max(cellCount, 1);
  // A listening port resets its strip every tick: a strip that already shows those empty cells
  // is left as it is, or 32 idle ports would repaint ten times a second each for nothing.
  if (ShowsEmpty(cellCount, text)) return;
  text_ = text;
  position_ = 0;
  paintedCount_ = 0;
  cells_.assign(static_cast<std::size_t>(cellCount), kEmptyCell);
  capacity_ = cellCount;
  partialRepaint_ = false;
  repaint();
}

void CProgressStrip::AppendCell(int colour, const Text& text) {
  text_ = text;
  if (position_ >= capacity_) return;
  cells_[static_cast<std::size_t>(position_)] = static_cast<std::uint8_t>(colour);
  partialRepaint_ = true;
  ++position_;
  update(CellRect(position_ - 1));
}

void CProgressStrip::FillTo(int colour, int count, int flag, const Text& text) {
  text_ = text;
  if (position_ >= capacity_) return;
  // A negative count would make the next cell land before the strip's first cell.
  count = std::max(count, 0);
  const int from = position_;
  for (int k = position_; k < count && k < capacity_; ++k) {
    cells_[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(colour);
  }
  position_ = count > capacity_ ? capacity_ - 1 : count;
  partialRepaint_ = flag == 0;
  if (count < from) {
    update();  // moved back: the cells after the new position must go
  } else {
    update(CellSpan(from, std::min(count, capacity_) - 1));
  }
}

QRect CProgressStrip::InnerRect() const {
  return QRect(QPoint(1, 1), QPoint(width() - 3, height() - 2));
}

QRect CProgressStrip::CellRect(int k) const { return CellSpan(k, k); }

// Cells from..to (inclusive) as one rectangle; cell k spans k * width / capacity to
// (k + 1) * width / capacity of the inner area.
QRect CProgressStrip::CellSpan(int from, int to) const {
  const QRect inner = InnerRect();
  if (to < from) return QRect();
  const int left = inner.left() + from * inner.width() / capacity_;
  const int right = inner.left() + (to + 1) * inner.width() / capacity_;
  return QRect(left, inner.top(), right - left, inner.height());
}

void CProgressStrip::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const QRect pending = CellSpan(paintedCount_, position_ - 1);
  // Only the newest cells were invalidated: paint just them. Anything larger (an uncovered or
  // resized strip) gets the whole strip, whatever the flag says, or it would stay blank.
  const bool partial = partialRepaint_ && pending.contains(event->rect());
  if (!partial) {
    paintedCount_ = 0;
    PaintFrame(painter);
  }
  PaintCells(painter, paintedCount_, position_);
  PaintText(painter);
  paintedCount_ = position_;
  partialRepaint_ = false;
}

void CProgressStrip::PaintFrame(QPainter& painter) const {
  const int right = width() - 1;
  const int bottom = height() - 1;
  painter.fillRect(rect(), ColourOf(7));
  painter.setPen(ColourOf(8));
  painter.drawLine(0, 0, right, 0);
  painter.drawLine(0, 0, 0, bottom);
  painter.setPen(ColourOf(15));
  painter.drawLine(right, 0, right, bottom);
  painter.drawLine(0, bottom, right, bottom);
}

// Cells from..to-1 in runs of one colour.
void CProgressStrip::PaintCells(QPainter& painter, int from, int to) const {
  to = std::min(to, capacity_);
  for (int k = std::max(from, 0); k < to;) {
    int end = k + 1;
    while (end < to && cells_[static_cast<std::size_t>(end)] == cells_[static_cast<std::size_t>(k)]) ++end;
    painter.fillRect(CellSpan(k, end - 1), ColourOf(cells_[static_cast<std::size_t>(k)]));
    k = end;
  }
}

void CProgressStrip::PaintText(QPainter& painter) const {
  if (!text_) return;
  QFont font("Arial");
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(14);
  font.setWeight(QFont::Normal);
  painter.setFont(font);
  painter.setPen(Qt::white);
  painter.drawText(InnerRect().translated(0, 1), Qt::AlignCenter,
                   QString::fromStdString(Cp1252ToUtf8(*text_)));
}

}  // namespace korv
