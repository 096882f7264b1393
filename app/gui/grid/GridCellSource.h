#pragma once
// Where the grid finds what a data cell shows when the view asks for it: worked out from the
// row's item data (for the alarm grid, the row's alarm node) rather than kept as a text per cell.
// A value set on one cell with SetItem takes the place of the source's for that cell.

#include <QPixmap>
#include <QString>

#include "app/gui/grid/GridTypes.h"

namespace korv {

class IGridCellSource {
 public:
  virtual ~IGridCellSource() = default;
  virtual QString CellText(GridParam rowData, int col) const = 0;
  virtual int CellImage(GridParam rowData, int col) const = 0;  // -1: none
  virtual GridColour CellColour(GridParam rowData, int col) const = 0;
};

// The grid's images by index (the program's one icon list).
class IGridImageList {
 public:
  virtual ~IGridImageList() = default;
  virtual int ImageCount() const = 0;
  // A null pixmap for an index outside the list.
  virtual QPixmap Image(int index) const = 0;
};

}  // namespace korv
