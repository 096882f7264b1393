// The few cells given values of their own stay with their rows whatever the grid does to the rows
// (sorts, inserts, removals), and go with a reset; every other cell reads the cell source.

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QTableView>

#include "app/gui/grid/GridModel.h"
#include "app/gui/support/QtEnvironment.h"

namespace korv {
namespace {

// Every data cell shows its row's item data, so a cell's text tells which row it belongs to.
class ParamSource : public IGridCellSource {
 public:
  QString CellText(GridParam rowData, int col) const override { return QString("p%1/%2").arg(rowData).arg(col); }
  int CellImage(GridParam, int) const override { return -1; }
  GridColour CellColour(GridParam, int) const override { return kGridBlack; }
};

class GridModelOwnCells : public ::testing::Test {
 protected:
  GridModelOwnCells() {
    model.SetCellSource(&source);
    model.ResetRows(5, 2, [](int i) { return static_cast<GridParam>(10 + i); });  // rows 1..5: 10..14
    Give(2, 1, "own of 11");
    Give(4, 0, "own of 13");
  }
  void Give(int gridRow, int col, const char* text) {
    GV_ITEM item;
    item.row = gridRow;
    item.col = col;
    item.mask = GVIF_TEXT;
    item.text = text;
    model.SetCell(item);
  }
  // Each grid row's two texts, joined.
  std::vector<std::string> Rows() const {
    std::vector<std::string> out;
    for (int r = 1; r <= model.DataRows(); ++r) {
      out.push_back((model.CellText(r, 0) + "|" + model.CellText(r, 1)).toStdString());
    }
    return out;
  }
  ParamSource source;
  CGridModel model;
};

TEST_F(GridModelOwnCells, TravelWithTheirRowsThroughSortsInsertsAndRemovals) {
  model.SortDataRowsByKey([](GridParam p) { return -static_cast<std::int64_t>(p); }, true);  // 14..10
  EXPECT_EQ(Rows(), (std::vector<std::string>{"p14/0|p14/1", "own of 13|p13/1", "p12/0|p12/1", "p11/0|own of 11",
                                               "p10/0|p10/1"}));
  model.InsertDataRow(1);
  model.SetRowParam(1, 99);
  model.RemoveDataRows(2, 1);  // 13 and its own cell go
  EXPECT_EQ(Rows(), (std::vector<std::string>{"p14/0|p14/1", "p99/0|p99/1", "p12/0|p12/1", "p11/0|own of 11",
                                               "p10/0|p10/1"}));
  Give(1, 1, "own of 14");  // takes the place the removed row freed, none of its values
  model.SortDataRows(0, [](GridParam x, GridParam y) { return x < y; });
  EXPECT_EQ(Rows(), (std::vector<std::string>{"p10/0|p10/1", "p11/0|own of 11", "p12/0|p12/1", "p14/0|own of 14",
                                               "p99/0|p99/1"}));
  model.ClearRowCells(1);  // 11
  EXPECT_EQ(Rows()[1], "p11/0|p11/1");
  EXPECT_EQ(Rows()[3], "p14/0|own of 14");
}

TEST_F(GridModelOwnCells, GoWithAReset) {
  model.ResetRows(5, 2, [](int i) { return static_cast<GridParam>(10 + i); });
  EXPECT_EQ(Rows()[1], "p11/0|p11/1");
  EXPECT_EQ(Rows()[3], "p13/0|p13/1");
  Give(3, 1, "new own");
  model.Reset(3, 2);
  EXPECT_EQ(model.CellText(3, 1), "p0/1");
}

// A reload's million rows are written side by side into memory a smaller reset left: each row
// holds its own item data and no cell of its own, and a row inserted after holds none either.
TEST_F(GridModelOwnCells, ALargeResetAfterASmallOneWritesEveryRow) {
  model.ResetRows(300000, 2, [](int i) { return static_cast<GridParam>(7 * i + 1); });
  model.ResetRows(3, 2, [](int i) { return static_cast<GridParam>(i); });
  Give(2, 1, "own");
  const int rows = 4 * 65536 + 17;
  model.ResetRows(rows, 2, [](int i) { return static_cast<GridParam>(3 * i + 5); });
  ASSERT_EQ(model.DataRows(), rows);
  for (int r = 1; r <= rows; ++r) {
    ASSERT_EQ(model.RowParam(r - 1), static_cast<GridParam>(3 * (r - 1) + 5)) << "row " << r;
  }
  EXPECT_EQ(model.CellText(2, 1), "p8/1") << "the own cell went with the reset";
  model.InsertDataRow(0);
  EXPECT_EQ(model.CellText(1, 1), "p0/1");
  EXPECT_EQ(model.CellText(3, 1), "p8/1");
}

// New rows for the same columns: a view attached keeps its sections (a column's width stays, no
// reset), and has a section per new row, however the count changed; other columns reset it.
TEST_F(GridModelOwnCells, NewRowsOfTheSameColumnsKeepTheViewsSections) {
  QTableView view;
  view.setModel(&model);
  view.horizontalHeader()->resizeSection(1, 77);
  int resets = 0;
  QObject::connect(&model, &QAbstractItemModel::modelReset, [&resets] { ++resets; });
  struct Step {
    int rows;
    int columns;
    int resetsAfter;
  };
  for (const Step& step : {Step{9, 2, 0}, Step{9, 2, 0}, Step{4, 2, 0}, Step{0, 2, 0}, Step{6, 2, 0}, Step{6, 3, 1}}) {
    model.ResetRows(step.rows, step.columns, [&](int i) { return static_cast<GridParam>(100 * step.rows + i); });
    SCOPED_TRACE(step.rows);
    EXPECT_EQ(resets, step.resetsAfter);
    ASSERT_EQ(view.verticalHeader()->count(), step.rows);
    ASSERT_EQ(view.horizontalHeader()->count(), step.columns);
    for (int r = 1; r <= step.rows; ++r) {
      ASSERT_EQ(model.CellText(r, 1), QString("p%1/1").arg(100 * step.rows + r - 1));
    }
    if (step.resetsAfter == 0) {
      EXPECT_EQ(view.horizontalHeader()->sectionSize(1), 77);
    }
  }
}

}  // namespace
}  // namespace korv
