#pragma once
// The grid's table model: one item-data value per data row (plus the few cells given values of
// their own) and the header cells. Texts, images and colours of data cells come from the cell
// source through the model's roles when the view draws them. Model row r is grid row r + 1:
// grid row 0 is the horizontal header.

#include <QAbstractTableModel>
#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "app/gui/grid/GridCellSource.h"
#include "app/gui/grid/GridTypes.h"
#include "app/gui/grid/SideBySide.h"
#include "app/gui/grid/StableKeyOrder.h"
#include "app/gui/grid/UnfilledAllocator.h"

namespace korv {

// Roles beyond Qt's own: the cell's item data and its text format flags.
constexpr int kGridParamRole = Qt::UserRole + 1;
constexpr int kGridFormatRole = Qt::UserRole + 2;

struct GridCellValues {
  unsigned setMask = 0;  // GVIF_* of the attributes given to this cell
  QString text;
  int image = -1;
  GridColour colour = kGridBlack;
  unsigned format = 0;
  GridParam param = 0;
  void Apply(const GV_ITEM& item);
};

class CGridModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit CGridModel(QObject* parent = nullptr);
  ~CGridModel() override;

  void SetCellSource(const IGridCellSource* source) { source_ = source; }
  void SetImageList(const IGridImageList* images) { images_ = images; }
  void SetDefaultFormat(bool header, unsigned format) { (header ? headerFormat_ : dataFormat_) = format; }
  unsigned DefaultFormat(bool header) const { return header ? headerFormat_ : dataFormat_; }

  // Shape (data rows only; the header row is always there while there are columns).
  void Reset(int dataRows, int columns);
  // All data rows at once, row i's item data paramOf(i) (the fast fill of a reload). With the
  // columns unchanged the views keep their sections: rows are added or removed at the end and
  // every row's data changes, where a reset would have each view make a section per row again
  // (4 ms at a million rows). Cells' own values and the header's go either way.
  template <typename ParamOf>
  void ResetRows(int dataRows, int columns, ParamOf paramOf);
  int DataRows() const { return static_cast<int>(rows_.size()); }
  int Columns() const { return columns_; }
  void InsertDataRow(int before);
  void RemoveDataRows(int first, int count);

  // Item data of a row: every cell of the row reads it unless the cell has a value of its own.
  void SetRowParam(int dataRow, GridParam param);
  GridParam RowParam(int dataRow) const { return rows_[static_cast<std::size_t>(dataRow)].param; }
  void ClearRowCells(int dataRow);

  // One cell's attributes (grid rows: 0 is the header).
  void SetCell(const GV_ITEM& item);
  QString CellText(int gridRow, int col) const;
  int CellImage(int gridRow, int col) const;
  GridColour CellColour(int gridRow, int col) const;
  unsigned CellFormat(int gridRow, int col) const;
  GridParam CellParam(int gridRow, int col) const;

  // Reorders the data rows stably: row x before row y when before(x's, y's item data of col).
  template <typename Before>
  void SortDataRows(int col, Before before);

  // Reorders the data rows stably by a number worked out once per row from its item data.
  template <typename Key>
  void SortDataRowsByKey(Key key, bool ascending);

  // Puts the data rows in an order found elsewhere: data row i becomes the row now at order[i]
  // (order holds every data row once).
  void ArrangeDataRows(const std::vector<std::size_t>& order);

  // Tell attached views that these grid rows changed (all columns).
  void RowsChanged(int firstGridRow, int lastGridRow);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  // Plain values, so that a million rows go without a pass over them, and come with one write
  // each (made without a value they hold nothing certain: see UnfilledAllocator.h).
  struct Row {
    GridParam param;
    std::int32_t cells;  // the row's place in ownCells_ (-1: none); only rows given values of their own
  };
  static constexpr Row kEmptyRow{0, -1};
  using Rows = std::vector<Row, UnfilledAllocator<Row>>;
  const std::vector<GridCellValues>* CellsOf(const Row& row) const;
  std::vector<GridCellValues>& TakeOwnCells(Row& row);
  void DropOwnCells(Row& row);
  void DropAllRows();
  void DropAllOwnCells();  // the rows' places in them are left to the caller
  void CountRows(std::size_t count);
  template <typename ParamOf>
  void FillRows(ParamOf paramOf);
  const GridCellValues* OwnCell(int gridRow, int col) const;
  QVariant CellData(int gridRow, int col, int role) const;

  Rows rows_;
  std::vector<std::vector<GridCellValues>> ownCells_;
  std::vector<std::int32_t> freeCells_;  // places in ownCells_ no row holds
  std::vector<GridCellValues> header_;
  int columns_ = 0;
  const IGridCellSource* source_ = nullptr;
  const IGridImageList* images_ = nullptr;
  unsigned dataFormat_ = DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS;
  unsigned headerFormat_ = DT_CENTER | DT_VCENTER | DT_WORDBREAK;
};

template <typename ParamOf>
void CGridModel::ResetRows(int dataRows, int columns, ParamOf paramOf) {
  const auto count = static_cast<std::size_t>(std::max(0, dataRows));
  if (std::max(0, columns) == columns_ && columns_ > 0) {
    CountRows(count);
    DropAllOwnCells();
    FillRows(paramOf);
    header_.assign(static_cast<std::size_t>(columns_), GridCellValues{});
    emit headerDataChanged(Qt::Horizontal, 0, columns_ - 1);
    if (count > 0) emit dataChanged(index(0, 0), index(static_cast<int>(count) - 1, columns_ - 1));
    return;
  }
  beginResetModel();
  DropAllRows();  // keeps the memory for the rows that follow
  rows_.resize(count);  // each is written once below
  FillRows(paramOf);
  columns_ = std::max(0, columns);
  header_.assign(static_cast<std::size_t>(columns_), GridCellValues{});
  endResetModel();
}

// Every row written once, a million of them side by side.
template <typename ParamOf>
void CGridModel::FillRows(ParamOf paramOf) {
  const std::size_t count = rows_.size();
  const unsigned pieces = PiecesFor(count, 0);
  RunSideBySide(pieces, [&](unsigned k) {
    const std::size_t end = PartStart(count, pieces, k + 1);
    for (std::size_t i = PartStart(count, pieces, k); i < end; ++i) rows_[i] = Row{paramOf(static_cast<int>(i)), -1};
  });
}

template <typename Before>
void CGridModel::SortDataRows(int col, Before before) {
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  const auto paramOf = [this, col](const Row& r) {
    const std::vector<GridCellValues>* cells = CellsOf(r);
    if (cells && col < static_cast<int>(cells->size())) {
      const GridCellValues& c = (*cells)[static_cast<std::size_t>(col)];
      if (c.setMask & GVIF_PARAM) return c.param;
    }
    return r.param;
  };
  std::stable_sort(rows_.begin(), rows_.end(),
                   [&](const Row& x, const Row& y) { return before(paramOf(x), paramOf(y)); });
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

template <typename Key>
void CGridModel::SortDataRowsByKey(Key key, bool ascending) {
  std::vector<std::int64_t> keys(rows_.size());
  for (std::size_t i = 0; i < rows_.size(); ++i) keys[i] = key(rows_[i].param);
  ArrangeDataRows(StableKeyOrder(keys, ascending));
}

}  // namespace korv
