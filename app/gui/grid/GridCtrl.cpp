/*
 * A table view over CGridModel that speaks in grid coordinates: grid row 0 is the header and grid
 * row r is model row r - 1, so every call checks its row against GetRowCount and shifts by one
 * before touching the model. Attributes are stored in and read from the model, while selected and
 * focused states live only in the view's selection model. Sorting goes through BeginSort, which
 * records the column and direction and clears the selection before the model reorders its rows.
 * AutoSize measures a sample of rows through a width cache tied to one font. Right clicks on cells
 * and on the header are caught before Qt acts on them, so the selection stays as it is;
 * OnRButtonUp then moves the focus cell, runs the shared cell behaviour and emits RightClicked.
 */
#include "app/gui/grid/GridCtrl.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>
#include <algorithm>

#include "app/gui/grid/GridPrinter.h"

namespace korv {
namespace {

// Widths are fitted to every row of a small grid; a big one is measured on an even spread of
// this many rows (the texts are made from the rows when asked, so measuring all of a million
// rows would cost seconds). A cell that does not fit ends in an ellipsis.
constexpr int kAutoSizeSampleRows = 2000;
// Added on each side of a cell's content when AutoSize works out a column's width.
constexpr int kCellMargin = 6;
// The icon size the view draws, and the smallest content height a row is given.
constexpr int kImageSize = 16;

}  // namespace

// The default behaviour does nothing, so a grid without another cell type ignores right clicks
// beyond the focus move and the signal.
void CGridCellBase::OnRClick(CGridCtrl&, CCellID) {}

CGridCtrl::CGridCtrl(QWidget* parent)
    : QTableView(parent), model_(new CGridModel(this)), cellType_(std::make_shared<CGridCellBase>()) {
  // QTableView creates the selection model in setModel, so every later call that uses
  // selectionModel() depends on this coming first.
  setModel(model_);
  setSortingEnabled(false);
  setWordWrap(false);
  setTextElideMode(Qt::ElideRight);
  setIconSize(QSize(kImageSize, kImageSize));
  // No view trigger opens an editor on a cell.
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  verticalHeader()->hide();
  // Fixed sections make every row take the default section size that AutoSize sets.
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setMinimumSectionSize(1);
  horizontalHeader()->setSectionsClickable(true);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
  // Lets eventFilter see presses on the header before the header acts on them.
  horizontalHeader()->viewport()->installEventFilter(this);
  // A left click on a header section reaches OnFixedRowClick as grid row 0 of that column.
  connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &CGridCtrl::OnHeaderClicked);
  SetListMode(false);
}

CGridCtrl::~CGridCtrl() = default;

void CGridCtrl::EnableDragAndDrop(bool on) {
  setDragEnabled(on);
  setDragDropMode(on ? QAbstractItemView::DragDrop : QAbstractItemView::NoDragDrop);
}

void CGridCtrl::SetListMode(bool on) {
  // Both modes allow shift and control extension; list mode differs only in selecting whole rows.
  setSelectionBehavior(on ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
}

void CGridCtrl::SetImageList(const IGridImageList* images) {
  images_ = images;
  model_->SetImageList(images);
}

void CGridCtrl::SetDefaultCellType(std::shared_ptr<CGridCellBase> cell) {
  // A null argument brings back the do-nothing behaviour, so cellType_ is never null and
  // OnRButtonUp calls it unchecked.
  cellType_ = cell ? std::move(cell) : std::make_shared<CGridCellBase>();
}

bool CGridCtrl::DeleteAllItems() {
  // The selection is emptied before the model drops its rows and header values.
  if (selectionModel()) selectionModel()->clear();
  // With no columns GetRowCount answers 0, so the header row goes too.
  model_->Reset(0, 0);
  return true;
}

void CGridCtrl::ShowAnew() {
  if (selectionModel()) selectionModel()->clear();
  verticalScrollBar()->setValue(0);
  horizontalScrollBar()->setValue(0);
}

// The count includes the header: SetRowCount(11) wants 10 data rows, and 0 or 1 want none. From no
// rows a single reset is made, though it also clears the header cells' own values; otherwise rows
// are removed from the end or appended one at a time, each with its own insert notice.
void CGridCtrl::SetRowCount(int rows) {
  const int wanted = std::max(0, rows - 1);
  const int have = model_->DataRows();
  if (wanted == have) return;
  if (have == 0) {
    model_->Reset(wanted, model_->Columns());
    return;
  }
  if (wanted < have) {
    model_->RemoveDataRows(wanted, have - wanted);
    return;
  }
  for (int r = have; r < wanted; ++r) model_->InsertDataRow(r);
}

void CGridCtrl::SetColumnCount(int columns) {
  if (columns == model_->Columns()) return;
  // The data row count is kept, but every row's item data and own cells and the header values go
  // with the reset.
  model_->Reset(model_->DataRows(), columns);
}

int CGridCtrl::InsertRow(int before) {
  // With 5 data rows, InsertRow(0) inserts at row 1 and InsertRow(99) appends as row 6; the
  // clamped row is the answer.
  const int row = std::clamp(before, 1, model_->DataRows() + 1);
  model_->InsertDataRow(row - 1);
  return row;
}

bool CGridCtrl::SetItem(const GV_ITEM& item) {
  if (item.row < 0 || item.row >= GetRowCount() || item.col < 0 || item.col >= GetColumnCount()) return false;
  model_->SetCell(item);
  if ((item.mask & GVIF_STATE) && item.row > 0) {
    const QModelIndex i = model_->index(item.row - 1, item.col);
    // A state mask always sets the selection explicitly: a clear selected bit deselects the cell.
    // The header row has no state.
    const auto flags = (item.state & GVIS_SELECTED) ? QItemSelectionModel::Select : QItemSelectionModel::Deselect;
    selectionModel()->select(i, flags);
    // The focus moves without changing the selection; a clear focused bit leaves the current cell
    // where it is.
    if (item.state & GVIS_FOCUSED) selectionModel()->setCurrentIndex(i, QItemSelectionModel::NoUpdate);
  }
  return true;
}

bool CGridCtrl::GetItem(GV_ITEM& item) const {
  if (item.row < 0 || item.row >= GetRowCount() || item.col < 0 || item.col >= GetColumnCount()) return false;
  // Only the asked attributes are read; text, image and colour come from the cell's own value or
  // else the cell source.
  if (item.mask & GVIF_TEXT) item.text = model_->CellText(item.row, item.col);
  if (item.mask & GVIF_IMAGE) item.image = model_->CellImage(item.row, item.col);
  if (item.mask & GVIF_PARAM) item.lParam = model_->CellParam(item.row, item.col);
  if (item.mask & GVIF_FGCLR) item.textColour = model_->CellColour(item.row, item.col);
  if (item.mask & GVIF_FORMAT) item.format = model_->CellFormat(item.row, item.col);
  if (item.mask & GVIF_STATE) {
    item.state = 0;
    if (item.row > 0) {
      const QModelIndex i = model_->index(item.row - 1, item.col);
      if (selectionModel()->isSelected(i)) item.state |= GVIS_SELECTED;
      if (selectionModel()->currentIndex() == i) item.state |= GVIS_FOCUSED;
    }
  }
  return true;
}

bool CGridCtrl::IsRowSelected(int row) const {
  // A row counts as selected by its column-0 cell, so in cell mode a row with only other cells
  // selected is not.
  if (row < 1 || row >= GetRowCount()) return false;
  return selectionModel()->isSelected(model_->index(row - 1, 0));
}

std::vector<int> CGridCtrl::SelectedRows() const {
  std::vector<int> rows;
  for (const QItemSelectionRange& range : selectionModel()->selection()) {
    if (range.left() > 0) continue;  // the column-0 cell decides, as for a single row
    for (int r = range.top(); r <= range.bottom(); ++r) rows.push_back(r + 1);
  }
  // Ranges can overlap: ranges over model rows 2 to 4 and 3 to 5 give 3, 4, 5, 4, 5, 6, which
  // becomes 3, 4, 5, 6.
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  return rows;
}

void CGridCtrl::SetRowData(int row, GridParam data) {
  if (row < 1 || row >= GetRowCount()) return;
  // Own cells go first, so that every cell of the row then reads the new item data rather than an
  // old value of its own.
  model_->ClearRowCells(row - 1);
  model_->SetRowParam(row - 1, data);
  const QModelIndex first = model_->index(row - 1, 0);
  const QModelIndex last = model_->index(row - 1, GetColumnCount() - 1);
  selectionModel()->select(QItemSelection(first, last), QItemSelectionModel::Deselect);
  model_->RowsChanged(row, row);
}

// A bound on the widths kept, so that a grid of ever new texts does not keep them all.
constexpr std::size_t kMaxTextWidths = 100000;

// The widths kept hold for the font they were measured in, and for no other.
void CGridCtrl::KeepTextWidthsFor(const QFont& font) {
  // The bound is checked only here, before a pass, so one AutoSize may add entries beyond it.
  if (textWidthsFont_ != font || textWidths_.size() > kMaxTextWidths) {
    textWidths_.clear();
    textWidthsFont_ = font;
  }
}

// The caller must have called KeepTextWidthsFor with the font of metrics, or a stored width can be
// one from another font.
int CGridCtrl::TextWidth(const QFontMetrics& metrics, const QString& text) {
  const auto known = textWidths_.find(text);
  if (known != textWidths_.end()) return known->second;
  const int width = metrics.horizontalAdvance(text);
  textWidths_.emplace(text, width);
  return width;
}

// The rows a column's width is taken from: the header, every step-th data row and the last.
std::vector<int> CGridCtrl::AutoSizeRows() const {
  const int dataRows = model_->DataRows();
  // 1,000,000 data rows give step 500 and rows 0, 1, 501, ... 999501 and then 1000000; below 4000
  // rows the step is 1 and every row is measured.
  const int step = std::max(1, dataRows / kAutoSizeSampleRows);
  std::vector<int> rows{0};
  for (int r = 1; r <= dataRows; r += step) rows.push_back(r);
  if (dataRows > 0 && rows.back() != dataRows) rows.push_back(dataRows);
  return rows;
}

void CGridCtrl::AutoSize() {
  const int columns = GetColumnCount();
  // Without columns nothing is measured and the row height stays as it was.
  if (columns == 0) return;
  const QFontMetrics fm(font());
  KeepTextWidthsFor(font());
  std::vector<int> widths(static_cast<std::size_t>(columns), 0);
  // A row's cells one after the other: its values are read from memory once.
  for (const int row : AutoSizeRows()) {
    for (int c = 0; c < columns; ++c) {
      const int image = model_->CellImage(row, c) >= 0 ? kImageSize + 4 : 0;
      // A cell is its text advance plus 20 for an image plus 12 of margin: a 100-pixel text with
      // an icon needs 132.
      const int width = TextWidth(fm, model_->CellText(row, c)) + image + 2 * kCellMargin;
      widths[static_cast<std::size_t>(c)] = std::max(widths[static_cast<std::size_t>(c)], width);
    }
  }
  for (int c = 0; c < columns; ++c) horizontalHeader()->resizeSection(c, widths[static_cast<std::size_t>(c)]);
  // Setting the size walks every row's section even when it stays the same.
  const int rowHeight = std::max(fm.height(), kImageSize) + 4;
  if (verticalHeader()->defaultSectionSize() != rowHeight) verticalHeader()->setDefaultSectionSize(rowHeight);
}

// Records the column and direction and clears the selection; false for a column the grid lacks.
bool CGridCtrl::BeginSort(int col, bool ascending) {
  // On false the recorded column, direction and selection stay as they were.
  if (col < 0 || col >= GetColumnCount()) return false;
  sortColumn_ = col;
  sortAscending_ = ascending;
  // clear() drops the current index as well as the selection, so the focus cell goes too.
  selectionModel()->clear();
  return true;
}

bool CGridCtrl::SortItems(const CompareFunc& compare, int col, bool ascending, GridParam data) {
  if (!BeginSort(col, ascending)) return false;
  model_->SortDataRows(col, [&](GridParam x, GridParam y) {
    const int r = compare(x, y, data);
    // Descending tests r > 0 instead of reversing the result, so rows that compare equal keep
    // their order in both directions.
    return ascending ? r < 0 : r > 0;
  });
  return true;
}

bool CGridCtrl::SortItemsByKey(const std::function<std::int64_t(GridParam)>& key, int col, bool ascending) {
  if (!BeginSort(col, ascending)) return false;
  // The model reads the key from each row's item data, never from a cell's own item data.
  model_->SortDataRowsByKey(key, ascending);
  return true;
}

CCellID CGridCtrl::GetFocusCell() const {
  const QModelIndex i = selectionModel()->currentIndex();
  // No current index answers a default-made CCellID.
  if (!i.isValid()) return {};
  return {i.row() + 1, i.column()};
}

void CGridCtrl::SetFocusCell(int row, int col) {
  if (row < 1 || row >= GetRowCount() || col < 0 || col >= GetColumnCount()) {
    // A header or out-of-range row leaves no current cell; the selection is left alone either way.
    selectionModel()->setCurrentIndex({}, QItemSelectionModel::NoUpdate);
    return;
  }
  selectionModel()->setCurrentIndex(model_->index(row - 1, col), QItemSelectionModel::NoUpdate);
}

void CGridCtrl::RedrawNow() {
  // Both viewports are only scheduled for repainting; the cells are read from the model when
  // painted.
  viewport()->update();
  horizontalHeader()->viewport()->update();
}

int CGridCtrl::Print(QPagedPaintDevice& device) const { return CGridPrinter(*this).Print(device); }

void CGridCtrl::OnFixedRowClick(CCellID) {}

void CGridCtrl::OnFixedColumnClick(CCellID) {}

void CGridCtrl::OnRButtonUp(CCellID cell) {
  if (!cell.IsValid()) return;
  // With a header row, a click on it focuses row 1 of that column; with no data rows GetRowCount
  // is 1 and nothing happens.
  cell.row = std::max(cell.row, fixedRows_);
  if (cell.row >= GetRowCount()) return;
  SetFocusCell(cell.row, cell.col);
  // The behaviour and the signal both get the adjusted cell.
  cellType_->OnRClick(*this, cell);
  emit RightClicked(cell);
}

void CGridCtrl::OnHeaderClicked(int section) {
  if (section >= 0 && section < GetColumnCount()) OnFixedRowClick({0, section});
}

void CGridCtrl::mousePressEvent(QMouseEvent* event) {
  // A right press leaves the selection as it is: the menu differs for a row inside it.
  if (event->button() == Qt::RightButton) {
    event->accept();
    return;
  }
  QTableView::mousePressEvent(event);
}

void CGridCtrl::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) {
    // A release outside every cell is still swallowed, with no focus move.
    const QModelIndex i = indexAt(event->position().toPoint());
    if (i.isValid()) OnRButtonUp({i.row() + 1, i.column()});
    event->accept();
    return;
  }
  QTableView::mouseReleaseEvent(event);
}

// No menu comes from Qt; menus come from RightClicked or the cell behaviour.
void CGridCtrl::contextMenuEvent(QContextMenuEvent* event) { event->accept(); }

bool CGridCtrl::eventFilter(QObject* watched, QEvent* event) {
  if (watched == horizontalHeader()->viewport()) {
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease ||
        event->type() == QEvent::ContextMenu) {
      auto* mouse = event->type() == QEvent::ContextMenu ? nullptr : static_cast<QMouseEvent*>(event);
      // A context menu on the header is swallowed.
      if (!mouse) return true;
      if (mouse->button() == Qt::RightButton) {
        if (event->type() == QEvent::MouseButtonRelease) {
          const int col = horizontalHeader()->logicalIndexAt(mouse->position().toPoint());
          // logicalIndexAt answers -1 past the last section, where nothing is reported.
          if (col >= 0) OnRButtonUp({0, col});
        }
        return true;
      }
    }
  }
  // Left buttons and other events go on to the header's own handling.
  return QTableView::eventFilter(watched, event);
}

}  // namespace korv
