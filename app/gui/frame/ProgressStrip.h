#pragma once
// CProgressStrip: a row of coloured cells that the comms engine fills while it sends (dark blue)
// and receives (dark red), with an optional white text over it. Appending a cell repaints only
// that cell, so the strip can follow every byte without redrawing itself.

#include <QColor>
#include <QRect>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "comms/ProgressSink.h"

namespace korv {

class CProgressStrip : public QWidget, public IProgressSink {
  Q_OBJECT

 public:
  static constexpr int kEmptyCell = 7;
  using Text = std::optional<std::string>;  // Windows-1252, or none

  explicit CProgressStrip(QWidget* parent = nullptr);

  // The colour of a colour index; any index outside 0..15 is a very light grey.
  static QColor ColourOf(int index);

  void Reset(int cellCount, const Text& text);
  void AppendCell(int colour, const Text& text);
  void FillTo(int colour, int count, int flag, const Text& text);

  // The engine's view of the strip (no text).
  void Reset(int cells) override { Reset(cells, std::nullopt); }
  void AppendCell(int colour) override { AppendCell(colour, std::nullopt); }
  void FillTo(int colour, int count, int flag) override { FillTo(colour, count, flag, std::nullopt); }
  int Position() const override { return position_; }
  int Capacity() const override { return capacity_; }

  int Cell(int k) const { return cells_.at(static_cast<std::size_t>(k)); }
  const Text& StripText() const { return text_; }
  // The area inside the sunken frame, and cell k's part of it.
  QRect InnerRect() const;
  QRect CellRect(int k) const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // Empty cells of that count and that text, with nothing of a fuller strip left to paint over.
  bool ShowsEmpty(int cellCount, const Text& text) const;
  void PaintFrame(class QPainter& painter) const;
  void PaintCells(QPainter& painter, int from, int to) const;
  void PaintText(QPainter& painter) const;
  QRect CellSpan(int from, int to) const;

  int position_ = 0;
  int capacity_ = 1;
  std::vector<std::uint8_t> cells_ = std::vector<std::uint8_t>(1, kEmptyCell);
  int paintedCount_ = 0;
  bool partialRepaint_ = false;
  Text text_;
};

}  // namespace korv
