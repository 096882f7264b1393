#pragma once
// The frame's client area with the help bar docked at its right edge. The bar is as wide as it
// asks to be (its own width, what a drag added, the frame's width while maximised), up to the
// whole area; the rest, at the left, gets what remains, down to nothing while the bar fills the
// area. A hidden bar leaves the whole area to the rest.

#include <QLayout>
#include <array>

namespace korv {

class CHelpBarLayout : public QLayout {
 public:
  // Both widgets become children of parent, which this layout manages.
  CHelpBarLayout(QWidget& parent, QWidget& rest, QWidget& helpBar);
  ~CHelpBarLayout() override;

  void addItem(QLayoutItem* item) override;
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  int count() const override;
  QSize sizeHint() const override;
  QSize minimumSize() const override;
  Qt::Orientations expandingDirections() const override;
  void setGeometry(const QRect& rect) override;

 private:
  QLayoutItem** Place(int index);
  QSize Beside(QSize (QLayoutItem::*size)() const) const;

  static constexpr std::size_t kRest = 0, kBar = 1;
  std::array<QLayoutItem*, 2> items_{};  // the rest and the bar; null once its widget is gone
};

}  // namespace korv
