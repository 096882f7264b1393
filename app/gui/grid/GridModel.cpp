/*
 * Keeps the data rows as compact records of item data plus an index into a pool of per-row cell
 * vectors, reused through a free list, with the header cells kept apart. Each cell getter takes a
 * grid row, uses the cell's own value when its bit is set and otherwise asks the cell source with
 * the cell's item data (data rows only) or falls back to a default. data and headerData turn a Qt
 * role into one of these getters, model row r being grid row r + 1 and the header grid row 0.
 * Shape and order changes are framed by the matching begin and end notices or layout signals.
 */
#include "app/gui/grid/GridModel.h"

#include <QColor>
#include <algorithm>

namespace korv {
namespace {

// Alignment flags, with word wrap for a format that breaks words (the header draws with it).
int AlignmentOf(unsigned format) {
  // DT_RIGHT | DT_VCENTER gives AlignRight | AlignVCenter; centre wins over right, and without
  // DT_VCENTER text sits at the top.
  int a = (format & DT_CENTER) ? Qt::AlignHCenter : (format & DT_RIGHT) ? Qt::AlignRight : Qt::AlignLeft;
  a |= (format & DT_VCENTER) ? Qt::AlignVCenter : Qt::AlignTop;
  if (format & DT_WORDBREAK) a |= Qt::TextWordWrap;
  return a;
}

// Red is in the low byte, green in the next and blue in the third: 0x0000FF gives red 255.
QColor ColourOf(GridColour c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

}  // namespace

void GridCellValues::Apply(const GV_ITEM& item) {
  const unsigned kept = item.mask & (GVIF_TEXT | GVIF_IMAGE | GVIF_PARAM | GVIF_FGCLR | GVIF_FORMAT);
  // Bits only accumulate: a later text-only Apply keeps an earlier colour. State bits are never
  // kept.
  setMask |= kept;
  if (item.mask & GVIF_TEXT) text = item.text;
  if (item.mask & GVIF_IMAGE) image = item.image;
  if (item.mask & GVIF_PARAM) param = item.lParam;
  if (item.mask & GVIF_FGCLR) colour = item.textColour;
  if (item.mask & GVIF_FORMAT) format = item.format;
}

CGridModel::CGridModel(QObject* parent) : QAbstractTableModel(parent) {}
CGridModel::~CGridModel() = default;

void CGridModel::Reset(int dataRows, int columns) {
  beginResetModel();
  DropAllRows();
  // Negative counts become 0; every new row has item data 0 and no own cells.
  rows_.resize(static_cast<std::size_t>(std::max(0, dataRows)), kEmptyRow);
  columns_ = std::max(0, columns);
  header_.assign(static_cast<std::size_t>(columns_), GridCellValues{});
  endResetModel();
}

void CGridModel::InsertDataRow(int before) {
  // The new row has item data 0 and no own cells.
  before = std::clamp(before, 0, DataRows());
  beginInsertRows({}, before, before);
  rows_.insert(rows_.begin() + before, kEmptyRow);
  endInsertRows();
}

void CGridModel::RemoveDataRows(int first, int count) {
  // Bad ranges are ignored without a notice.
  if (first < 0 || count <= 0 || first + count > DataRows()) return;
  beginRemoveRows({}, first, first + count - 1);
  // The removed rows' cell vectors go back to the free list before the rows are erased.
  for (int r = first; r < first + count; ++r) DropOwnCells(rows_[static_cast<std::size_t>(r)]);
  rows_.erase(rows_.begin() + first, rows_.begin() + first + count);
  endRemoveRows();
}

void CGridModel::ArrangeDataRows(const std::vector<std::size_t>& order) {
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  // With order {2, 0, 1}, new row 0 is old row 2; places past order's length stay empty rows.
  Rows arranged(rows_.size(), kEmptyRow);
  for (std::size_t i = 0; i < order.size() && i < arranged.size(); ++i) {
    arranged[i] = rows_[order[i]];
    rows_[order[i]].cells = -1;  // own cells go with the row
  }
  rows_ = std::move(arranged);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// No range check: the caller must pass a valid data row.
void CGridModel::SetRowParam(int dataRow, GridParam param) { rows_[static_cast<std::size_t>(dataRow)].param = param; }

void CGridModel::ClearRowCells(int dataRow) { DropOwnCells(rows_[static_cast<std::size_t>(dataRow)]); }

const std::vector<GridCellValues>* CGridModel::CellsOf(const Row& row) const {
  // -1 answers null: the row has no cells of its own.
  return row.cells < 0 ? nullptr : &ownCells_[static_cast<std::size_t>(row.cells)];
}

// The row's own cells, given a free place when it has none yet.
std::vector<GridCellValues>& CGridModel::TakeOwnCells(Row& row) {
  if (row.cells < 0) {
    // A freed place is reused before the pool grows.
    if (freeCells_.empty()) {
      row.cells = static_cast<std::int32_t>(ownCells_.size());
      ownCells_.emplace_back();
    } else {
      row.cells = freeCells_.back();
      freeCells_.pop_back();
    }
  }
  return ownCells_[static_cast<std::size_t>(row.cells)];
}

void CGridModel::DropOwnCells(Row& row) {
  if (row.cells < 0) return;
  // The vector is emptied but its place stays in the pool for the next TakeOwnCells.
  ownCells_[static_cast<std::size_t>(row.cells)].clear();
  freeCells_.push_back(row.cells);
  row.cells = -1;
}

void CGridModel::DropAllRows() {
  // Rows go first so no row is left pointing into the cleared pool.
  rows_.clear();
  DropAllOwnCells();
}

void CGridModel::DropAllOwnCells() {
  ownCells_.clear();
  freeCells_.clear();
}

// The rows beyond count removed, or empty ones added, at the end.
void CGridModel::CountRows(std::size_t count) {
  const std::size_t have = rows_.size();
  if (count < have) {
    beginRemoveRows({}, static_cast<int>(count), static_cast<int>(have) - 1);
    // Dropped rows do not return their cell places; ResetRows clears the whole pool after this.
    rows_.resize(count);
    endRemoveRows();
  } else if (count > have) {
    beginInsertRows({}, static_cast<int>(have), static_cast<int>(count) - 1);
    rows_.resize(count, kEmptyRow);
    endInsertRows();
  }
}

void CGridModel::SetCell(const GV_ITEM& item) {
  if (item.col < 0 || item.col >= columns_ || item.row < 0 || item.row > DataRows()) return;
  // The header always has cells of its own; any attribute goes there.
  if (item.row == 0) {
    header_[static_cast<std::size_t>(item.col)].Apply(item);
    emit headerDataChanged(Qt::Horizontal, item.col, item.col);
    return;
  }
  Row& row = rows_[static_cast<std::size_t>(item.row - 1)];
  // Item data alone given to a cell is the row's: the view fills every cell of a row with it.
  if ((item.mask & ~(GVIF_PARAM | GVIF_STATE)) == 0 && row.cells < 0) {
    // A state-only mask changes nothing here. Once a row has own cells, even item data alone goes
    // to the cell.
    if (item.mask & GVIF_PARAM) row.param = item.lParam;
    return;
  }
  std::vector<GridCellValues>& cells = TakeOwnCells(row);
  // A vector reused from the pool starts empty and grows to the column count on first use.
  if (cells.size() < static_cast<std::size_t>(columns_)) cells.resize(static_cast<std::size_t>(columns_));
  cells[static_cast<std::size_t>(item.col)].Apply(item);
  const QModelIndex i = index(item.row - 1, item.col);
  emit dataChanged(i, i);
}

const GridCellValues* CGridModel::OwnCell(int gridRow, int col) const {
  if (col < 0 || col >= columns_) return nullptr;
  if (gridRow == 0) return &header_[static_cast<std::size_t>(col)];
  if (gridRow < 1 || gridRow > DataRows()) return nullptr;
  const Row& row = rows_[static_cast<std::size_t>(gridRow - 1)];
  const std::vector<GridCellValues>* cells = CellsOf(row);
  // A data cell has an own value only when its row has cells and the vector reaches this column.
  if (!cells || col >= static_cast<int>(cells->size())) return nullptr;
  return &(*cells)[static_cast<std::size_t>(col)];
}

QString CGridModel::CellText(int gridRow, int col) const {
  const GridCellValues* own = OwnCell(gridRow, col);
  if (own && (own->setMask & GVIF_TEXT)) return own->text;
  // The header and rows without a cell source answer an empty text.
  if (gridRow < 1 || gridRow > DataRows() || !source_ || col < 0 || col >= columns_) return {};
  return source_->CellText(CellParam(gridRow, col), col);
}

int CGridModel::CellImage(int gridRow, int col) const {
  const GridCellValues* own = OwnCell(gridRow, col);
  if (own && (own->setMask & GVIF_IMAGE)) return own->image;
  // No image is -1, as in the cell source.
  if (gridRow < 1 || gridRow > DataRows() || !source_ || col < 0 || col >= columns_) return -1;
  return source_->CellImage(CellParam(gridRow, col), col);
}

GridColour CGridModel::CellColour(int gridRow, int col) const {
  const GridCellValues* own = OwnCell(gridRow, col);
  if (own && (own->setMask & GVIF_FGCLR)) return own->colour;
  if (gridRow < 1 || gridRow > DataRows() || !source_ || col < 0 || col >= columns_) return kGridBlack;
  return source_->CellColour(CellParam(gridRow, col), col);
}

unsigned CGridModel::CellFormat(int gridRow, int col) const {
  const GridCellValues* own = OwnCell(gridRow, col);
  // Format never comes from the cell source: own, else the header or data default.
  if (own && (own->setMask & GVIF_FORMAT)) return own->format;
  return gridRow == 0 ? headerFormat_ : dataFormat_;
}

GridParam CGridModel::CellParam(int gridRow, int col) const {
  const GridCellValues* own = OwnCell(gridRow, col);
  if (own && (own->setMask & GVIF_PARAM)) return own->param;
  // The header's item data is 0 unless given its own.
  if (gridRow < 1 || gridRow > DataRows()) return 0;
  return rows_[static_cast<std::size_t>(gridRow - 1)].param;
}

void CGridModel::RowsChanged(int firstGridRow, int lastGridRow) {
  if (columns_ == 0 || rows_.empty()) return;
  // RowsChanged(0, 99) with 10 data rows covers model rows 0 to 9; without rows or columns nothing
  // is sent.
  const int first = std::clamp(firstGridRow - 1, 0, DataRows() - 1);
  const int last = std::clamp(lastGridRow - 1, 0, DataRows() - 1);
  emit dataChanged(index(first, 0), index(last, columns_ - 1));
}

// A flat table: a valid parent has no children.
int CGridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : DataRows(); }

int CGridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columns_; }

QVariant CGridModel::CellData(int gridRow, int col, int role) const {
  switch (role) {
    case Qt::DisplayRole:
      return CellText(gridRow, col);
    case Qt::DecorationRole: {
      const int image = CellImage(gridRow, col);
      // An icon only when the index is not negative, a list is set and the pixmap is not null.
      if (image < 0 || !images_) return {};
      QPixmap pixmap = images_->Image(image);
      return pixmap.isNull() ? QVariant() : QVariant(pixmap);
    }
    case Qt::ForegroundRole:
      return ColourOf(CellColour(gridRow, col));
    case Qt::TextAlignmentRole:
      return AlignmentOf(CellFormat(gridRow, col));
    case kGridParamRole:
      return QVariant::fromValue<qlonglong>(CellParam(gridRow, col));
    case kGridFormatRole:
      return CellFormat(gridRow, col);
    default:
      return {};
  }
}

QVariant CGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  // Model row r is grid row r + 1.
  return CellData(index.row() + 1, index.column(), role);
}

QVariant CGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal) return {};
  // Vertical header data is empty; a section past the columns finds no cell and gets defaults.
  return CellData(0, section, role);
}

Qt::ItemFlags CGridModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  // Cells can be selected but carry no editable or drag flags.
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

}  // namespace korv
