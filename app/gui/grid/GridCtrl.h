#pragma once
// The grid control: a read-mostly table with one fixed header row (grid row 0), data rows from 1,
// item data per cell, per-cell text colour, format and image, sorting with a comparison callback,
// a focus cell, list mode and its own print layout. It stands on QTableView and CGridModel; the
// alarm grid derives from it.

#include <QFont>
#include <QFontMetrics>
#include <QTableView>
#include <functional>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/gui/grid/GridCellSource.h"
#include "app/gui/grid/GridModel.h"
#include "app/gui/grid/GridTypes.h"

class QPagedPaintDevice;

namespace korv {

class CGridCtrl;

// What every cell of the grid does on a right click. There is one behaviour object for the
// whole grid (cells are not objects of their own): the default class does nothing.
class CGridCellBase {
 public:
  virtual ~CGridCellBase() = default;
  virtual void OnRClick(CGridCtrl& grid, CCellID cell);
};

class CGridCtrl : public QTableView {
  Q_OBJECT
 public:
  // A comparison of two cells' item data: negative, 0 or positive.
  using CompareFunc = std::function<int(GridParam a, GridParam b, GridParam data)>;

  explicit CGridCtrl(QWidget* parent = nullptr);
  ~CGridCtrl() override;

  // Settings.
  void SetEditable(bool editable) { editable_ = editable; }
  bool IsEditable() const { return editable_; }
  void EnableDragAndDrop(bool on);
  void SetListMode(bool on);
  void SetImageList(const IGridImageList* images);
  void SetCellSource(const IGridCellSource* source) { model_->SetCellSource(source); }
  void SetDefaultCellType(std::shared_ptr<CGridCellBase> cell);
  void SetDefaultFormat(bool fixedRow, unsigned format) { model_->SetDefaultFormat(fixedRow, format); }

  // Shape: row 0 is the fixed header row; there is no fixed column.
  bool DeleteAllItems();
  // Before rows of another list take the place of the rows shown: no row selected or current,
  // and the top left corner in view, as after DeleteAllItems, but the sections stay.
  void ShowAnew();
  void SetFixedRowCount(int rows) { fixedRows_ = rows > 0 ? 1 : 0; }
  void SetFixedColumnCount(int) {}
  int GetFixedRowCount() const { return fixedRows_; }
  int GetFixedColumnCount() const { return 0; }
  void SetRowCount(int rows);  // header included
  void SetColumnCount(int columns);
  int GetRowCount() const { return model_->Columns() == 0 ? 0 : model_->DataRows() + 1; }
  int GetColumnCount() const { return model_->Columns(); }
  // A new empty data row before the given one (at least row 1); answers its row.
  int InsertRow(int before);

  // Items.
  bool SetItem(const GV_ITEM& item);
  bool GetItem(GV_ITEM& item) const;
  QString GetItemText(int row, int col) const { return model_->CellText(row, col); }
  GridParam GetItemData(int row, int col) const { return model_->CellParam(row, col); }
  bool IsRowSelected(int row) const;
  std::vector<int> SelectedRows() const;  // data rows, top to bottom
  // The fast fill of a data row: every cell reads this item data and the cell source; any
  // values the row's cells had of their own and its selection go.
  void SetRowData(int row, GridParam data);

  // Layout.
  void AutoSize();

  // Sorting: records column and direction, clears the selection and the focus cell, then orders
  // the data rows stably (ascending: x before y when compare(x, y) < 0; descending when > 0).
  bool SortItems(const CompareFunc& compare, int col, bool ascending, GridParam data);
  // The same for an order given as a number per row (x before y when key(x) < key(y), or > when
  // descending); the row's item data decides, as for a comparison.
  bool SortItemsByKey(const std::function<std::int64_t(GridParam)>& key, int col, bool ascending);
  // Rows filled in the order of a sort made by the caller: records column and direction and
  // clears the selection and the focus cell, as a sort does.
  bool MarkSorted(int col, bool ascending) { return BeginSort(col, ascending); }
  int GetSortColumn() const { return sortColumn_; }
  bool GetSortAscending() const { return sortAscending_; }

  CCellID GetFocusCell() const;
  void SetFocusCell(int row, int col);
  void RedrawNow();

  // The print layout of the whole grid in its current order: the header row at the top of every
  // page, the width fitted to the page, page numbers at the foot. Answers the page count.
  int Print(QPagedPaintDevice& device) const;

  CGridModel& Model() { return *model_; }
  const CGridModel& Model() const { return *model_; }

 signals:
  void RightClicked(korv::CCellID cell);

 protected:
  virtual void OnFixedRowClick(CCellID cell);
  virtual void OnFixedColumnClick(CCellID cell);
  // A right button released over a cell (or the header): the focus cell moves there (row at
  // least 1) without changing the selection, then the cell's right-click behaviour runs.
  virtual void OnRButtonUp(CCellID cell);

  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void OnHeaderClicked(int section);
  bool BeginSort(int col, bool ascending);
  std::vector<int> AutoSizeRows() const;
  void KeepTextWidthsFor(const QFont& font);
  int TextWidth(const QFontMetrics& metrics, const QString& text);

  CGridModel* model_;
  // Qt's own string hash is made to resist chosen keys and costs more than the look-up itself;
  // these keys are the grid's texts.
  struct TextHash {
    std::size_t operator()(const QString& text) const noexcept {
      return std::hash<std::u16string_view>()(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                                                   static_cast<std::size_t>(text.size())));
    }
  };
  // Widths of texts measured in the font below: a reload measures mostly the texts of the one
  // before it, and laying out a text costs far more than finding its width here.
  std::unordered_map<QString, int, TextHash> textWidths_;
  QFont textWidthsFont_;
  std::shared_ptr<CGridCellBase> cellType_;
  const IGridImageList* images_ = nullptr;
  int fixedRows_ = 1;
  bool editable_ = true;
  int sortColumn_ = -1;
  bool sortAscending_ = true;
};

}  // namespace korv
