// The alarm view on a real alarm core: what the grid shows through its model's roles, the
// display filter, new alarms at the top, the right-click menu, and the commands that ask first.

#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

#include "app/gui/support/QtEnvironment.h"
#include "app/gui/grid/GridTestWorld.h"
#include "app/gui/support/InputEvents.h"
#include "app/support/HeldFile.h"
#include "app/support/RequestedWaits.h"
#include "store/tables/ChannelTypeTable.h"

namespace korv {
namespace {

using namespace test;

class AlarmGridViewTest : public ::testing::Test {
 protected:
  void ShowAll() {
    w.host->display.displayMode = 1;
    w.host->display.periodCode = 5;  // 372 days
  }
  QVariant Role(int row, int col, int role) {
    return w.Grid().Model().data(w.Grid().Model().index(row - 1, col), role);
  }
  QVariant HeaderRole(int col, int role) { return w.Grid().Model().headerData(col, Qt::Horizontal, role); }

  GridWorld w;
};

TEST_F(AlarmGridViewTest, HeaderRowHasTheSevenTextsAndFourImages) {
  w.view->ReloadAlarms();
  ASSERT_EQ(w.Grid().GetColumnCount(), 7);
  ASSERT_EQ(w.Grid().GetRowCount(), 1) << "no alarms: the header row alone";
  const char* texts[] = {"State", "Site ID", "Alarm Type", "Channel", "Channel Name", "Date and Time", "Site Description"};
  const int images[] = {-1, -1, 59, 23, 68, 52, -1};
  for (int c = 0; c < 7; ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(HeaderRole(c, Qt::DisplayRole).toString().toStdString(), texts[c]);
    EXPECT_EQ(w.Grid().Model().CellImage(0, c), images[c]);
    EXPECT_EQ(HeaderRole(c, Qt::DecorationRole).isValid(), images[c] >= 0);
    EXPECT_EQ(w.Grid().GetItemData(0, c), 0) << "header cells carry no alarm";
    EXPECT_TRUE(w.Grid().Model().CellFormat(0, c) & DT_WORDBREAK);
  }
}

TEST_F(AlarmGridViewTest, DataCellsShowTheNodeWithColourByStateAndTypeFlag) {
  ShowAll();
  w.WriteStore({Alarm("_ABC001", kTue, 5, 2),                // unacknowledged: red
                Alarm("_ABC002", kMon, 5 | 0x80, 0),         // unacknowledged, flagged: green
                Alarm("_ZZZ999", kMon, 10, 255, 1),          // acknowledged: black, channelless type
                Alarm("AB01", kOld, 2, 255)});               // channel 255 on a channel type: "0"
  w.view->ReloadAlarms();
  ASSERT_EQ(w.Grid().GetRowCount(), 5);
  // Sorted latest first: _ABC001 (14th), then the two of the 13th in list order, then AB01.
  EXPECT_EQ(w.Column(1), (std::vector<std::string>{"_ABC001", "_ABC002", "_ZZZ999", "AB01"}));

  EXPECT_EQ(w.Text(1, 0), "New");
  EXPECT_EQ(w.Grid().Model().CellImage(1, 0), 50);
  EXPECT_EQ(w.Grid().Model().CellImage(1, 1), ChannelIconIndex(3, 1));
  EXPECT_EQ(w.Text(1, 2), "Low profile alarm");
  EXPECT_EQ(w.Text(1, 3), "3");
  EXPECT_EQ(w.Text(1, 4), "Pressure#2");
  EXPECT_EQ(w.Text(1, 5), " 14/11/2023  10:15:00");
  EXPECT_EQ(w.Text(1, 6), "Reservoir inlet");
  EXPECT_EQ(w.Text(2, 2), "Low profile alarm - Flagged");

  EXPECT_EQ(w.Text(3, 0), "Acknowledged");
  EXPECT_EQ(w.Grid().Model().CellImage(3, 0), 51);
  EXPECT_EQ(w.Grid().Model().CellImage(3, 1), 67) << "a site not in the database";
  EXPECT_EQ(w.Text(3, 3), "") << "channelless type";
  EXPECT_EQ(w.Text(3, 4), "");
  EXPECT_EQ(w.Text(3, 6), "Site not in the database");
  EXPECT_EQ(w.Text(4, 3), "0") << "channel byte 255 on a channel type";

  const QColor red(255, 0, 0), green(0, 128, 0), black(0, 0, 0);
  for (int c = 0; c < 7; ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(Role(1, c, Qt::ForegroundRole).value<QColor>(), red);
    EXPECT_EQ(Role(2, c, Qt::ForegroundRole).value<QColor>(), green);
    EXPECT_EQ(Role(3, c, Qt::ForegroundRole).value<QColor>(), black);
    EXPECT_EQ(w.Grid().GetItemData(1, c), w.Grid().GetItemData(1, 0)) << "every cell carries the row's node";
    EXPECT_EQ(Role(1, c, Qt::TextAlignmentRole).toInt(), int(Qt::AlignHCenter | Qt::AlignVCenter));
    EXPECT_EQ(w.Grid().Model().CellImage(1, c) >= 0, c <= 1) << "images only in state and site id";
  }
}

// A site the database cannot answer for now is not said to be missing from it: the grid says that it
// is not read yet, and names it once a reload can read it.
TEST_F(AlarmGridViewTest, ASiteThatCannotBeReadNowIsNotShownAsOneTheDatabaseLacks) {
  ShowAll();
  w.WriteStore({Alarm("_ABC001", kTue, 5, 2), Alarm("_ZZZ999", kMon, 10, 255, 1)});
  *w.unreadableSites = {"_ABC001"};
  w.view->ReloadAlarms();
  ASSERT_EQ(w.Column(1), (std::vector<std::string>{"_ABC001", "_ZZZ999"}));
  EXPECT_EQ(w.Text(1, 6), "Site not read yet: the site database cannot be read now");
  EXPECT_EQ(w.Text(2, 6), "Site not in the database") << "a site the database lacks is said to be missing";
  w.unreadableSites->clear();
  w.view->ReloadAlarms();
  EXPECT_EQ(w.Text(1, 6), "Reservoir inlet");
}

struct FilterCase {
  const char* name;
  std::uint8_t displayMode, periodCode, showAll;
  std::int32_t nDays;
  std::vector<std::string> listed;
};
// Cases show by name in test listings.
void PrintTo(const FilterCase& c, std::ostream* os) { *os << c.name; }

class AlarmGridFilterTest : public AlarmGridViewTest, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(AlarmGridFilterTest, ListsTheAlarmsOfTheFilter) {
  const FilterCase& c = GetParam();
  // Midnight of 15 November; ten days before is 5 November 00:00.
  w.host->midnight = 1700006400;
  w.WriteStore({Alarm("ACK0500", {0, 0, 0, 5, 11, 23}, 5, 1, 1),    // at the boundary, acknowledged
                Alarm("ACK0423", {59, 59, 23, 4, 11, 23}, 5, 1, 1),  // a second before it
                Alarm("NEW0101", {0, 0, 0, 1, 10, 23}, 5, 1, 0),     // old, unacknowledged
                Alarm("DEL1401", {0, 0, 1, 14, 11, 23}, 5, 1, 1)},   // deleted
               {3});
  w.host->display.displayMode = c.displayMode;
  w.host->display.periodCode = c.periodCode;
  w.host->display.showAllUnacknowledged = c.showAll;
  w.host->display.nDays = c.nDays;
  w.view->ReloadAlarms();
  std::vector<std::string> ids = w.Column(1);
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, c.listed);
  EXPECT_EQ(w.host->polls, 1) << "the store watcher is polled before the load";
}

INSTANTIATE_TEST_SUITE_P(
    Filters, AlarmGridFilterTest,
    ::testing::Values(FilterCase{"UnacknowledgedOnly", 0, 0, 0, 0, {"NEW0101"}},
                      FilterCase{"TenDaysWithUnacknowledged", 1, 6, 1, 10, {"ACK0500", "NEW0101"}},
                      FilterCase{"TenDaysAlone", 1, 6, 0, 10, {"ACK0500"}},
                      FilterCase{"ElevenDays", 1, 6, 0, 11, {"ACK0423", "ACK0500"}},
                      FilterCase{"UnknownPeriodCode", 1, 9, 0, 10, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AlarmGridViewTest, NewAlarmGoesToRowOneWhateverTheSortAndAnEmptyGridReloads) {
  w.core->EnterNewAlarm(Alarm("_ABC001", kMon, 5, 1));
  EXPECT_EQ(w.Grid().GetRowCount(), 2) << "the first alarm reloads the empty grid";
  w.core->EnterNewAlarm(Alarm("_ABC002", kOld, 5, 1));
  w.core->EnterNewAlarm(Alarm("AB01", kTue, 5, 1));
  EXPECT_EQ(w.Column(1), (std::vector<std::string>{"AB01", "_ABC002", "_ABC001"}))
      << "each new row at the top, not sorted into place";
  w.view->AddAlarmRow(*w.core->GetAlarmList().NodeAt(2));
  EXPECT_EQ(w.Grid().GetRowCount(), 4) << "a row already shown is not added twice";
  w.view->ReloadAlarms();
  EXPECT_EQ(w.Column(1), (std::vector<std::string>{"AB01", "_ABC001", "_ABC002"})) << "the reload sorts";
}

TEST_F(AlarmGridViewTest, RightClickMenuDependsOnSelectionAndRights) {
  ShowAll();
  w.WriteStore({Alarm("_ABC001", kTue, 5, 1, 0), Alarm("_ABC002", kMon, 5, 1, 1), Alarm("AB01", kOld, 5, 1)});
  w.view->ReloadAlarms();
  w.view->show();
  w.SelectRows({1, 3});
  const auto click = [&](int row) {
    const QRect cell = w.Grid().visualRect(w.Grid().Model().index(row - 1, 2));
    MouseClick(w.Grid().viewport(), Qt::RightButton, cell.center());
  };
  using V = std::vector<std::pair<int, bool>>;
  const auto offered = [&] {
    V out;
    for (const PopupMenuItem& i : w.menu.items) out.emplace_back(i.command, i.enabled);
    return out;
  };

  click(3);
  EXPECT_EQ(w.Grid().SelectedRows(), (std::vector<int>{1, 3})) << "a right press keeps the selection";
  EXPECT_EQ(w.Grid().GetFocusCell(), (CCellID{3, 2}));
  EXPECT_EQ(offered(), (V{{251, true}, {253, true}, {255, true}}));
  EXPECT_EQ(w.menu.items[0].text.toStdString(), "View Graph: AB01...");

  click(2);  // not selected, acknowledged
  EXPECT_EQ(offered(), (V{{251, true}, {252, false}, {254, true}}));
  EXPECT_EQ(w.menu.items[1].text.toStdString(), "Acknowledge Alarm: _ABC002...");

  w.host->right = false;
  click(2);
  EXPECT_EQ(offered(), (V{{251, true}, {252, false}, {254, false}}));
  click(1);
  EXPECT_EQ(offered(), (V{{251, true}, {253, false}, {255, false}}));

  w.menu.choose = 251;
  w.host->right = true;
  click(2);
  ASSERT_EQ(w.host->graphNodes.size(), 1u);
  EXPECT_EQ(AlarmSiteId(w.host->graphNodes[0]->alarm), "_ABC002");

  // The header: the focus goes to data row 1.
  w.menu.choose = 0;
  const int x = w.Grid().horizontalHeader()->sectionViewportPosition(1) + 5;
  SendMouse(w.Grid().horizontalHeader()->viewport(), QEvent::MouseButtonRelease, Qt::RightButton, QPoint(x, 5));
  EXPECT_EQ(w.Grid().GetFocusCell(), (CCellID{1, 1}));
  EXPECT_EQ(w.menu.items[0].text.toStdString(), "View Graph: _ABC001...");
}

TEST_F(AlarmGridViewTest, NoMenuWithoutADataRow) {
  w.view->ReloadAlarms();
  w.view->show();
  SendMouse(w.Grid().horizontalHeader()->viewport(), QEvent::MouseButtonRelease, Qt::RightButton, QPoint(5, 5));
  EXPECT_EQ(w.menu.shown, 0);
}

TEST_F(AlarmGridViewTest, AcknowledgeActsOnTheAlarmChosenBeforeTheBoxAfterAReloadAndANewAlarm) {
  w.WriteStore({Alarm("_ABC001", kTue, 5, 1), Alarm("_ABC002", kMon, 5, 1)});
  w.view->ReloadAlarms();
  w.Grid().SetFocusCell(2, 0);  // _ABC002
  ASSERT_EQ(w.SiteOf(2), "_ABC002");
  w.boxes.whileOpen = [&] {
    w.view->ReloadAlarms();
    w.core->EnterNewAlarm(Alarm("AB01", {0, 0, 12, 14, 11, 23}, 7, 1));  // now row 1: the focus row is another
  };
  w.view->OnAcknowledgeAlarm();
  ASSERT_EQ(w.boxes.shown.size(), 1u);
  EXPECT_EQ(w.boxes.shown[0].caption, "Acknowledge Alarms");
  EXPECT_EQ(w.boxes.shown[0].icon, BoxIcon::kQuestion);
  const std::vector<std::uint8_t> store = w.StoreBytes();
  ASSERT_EQ(store.size(), 3u * 37);
  EXPECT_EQ(store[0 * 37 + 1 + 33], 0) << "_ABC001 untouched";
  EXPECT_EQ(store[1 * 37 + 1 + 33], 1) << "_ABC002 acknowledged";
  EXPECT_EQ(store[2 * 37 + 1 + 33], 0) << "the new alarm untouched";
  EXPECT_EQ(w.Column(1), (std::vector<std::string>{"AB01", "_ABC001"})) << "reloaded: unacknowledged only";
  EXPECT_EQ(w.core->UnacknowledgedCount(), 2);
}

TEST_F(AlarmGridViewTest, CommandsSkipAlarmsThatWentDuringTheBoxAndCancelDoesNothing) {
  ShowAll();
  w.WriteStore({Alarm("_ABC001", kTue, 5, 1, 1), Alarm("_ABC002", kMon, 5, 1, 1)});
  w.view->ReloadAlarms();
  const auto before = w.StoreBytes();

  w.Grid().SetFocusCell(1, 0);
  w.boxes.answer = kBoxCancel;
  w.view->OnDeleteAlarm();
  EXPECT_EQ(w.StoreBytes(), before);

  // Another instance deletes the chosen alarm while the box is open.
  w.boxes.answer = kBoxOk;
  w.boxes.whileOpen = [&] {
    w.WriteStore({Alarm("_ABC001", kTue, 5, 1, 1), Alarm("_ABC002", kMon, 5, 1, 1)}, {0});
    w.view->ReloadAlarms();
  };
  w.view->OnDeleteAlarm();
  EXPECT_EQ(w.Column(1), (std::vector<std::string>{"_ABC002"})) << "nothing else deleted";
  EXPECT_EQ(w.StoreBytes()[37], 0);
}

TEST_F(AlarmGridViewTest, DeletingAMixedSelectionDeletesTheAcknowledgedAndSaysSoOnce) {
  ShowAll();
  w.WriteStore({Alarm("_ABC001", kTue, 5, 1, 1), Alarm("_ABC002", kMon, 5, 1, 0), Alarm("AB01", kOld, 5, 1, 1)});
  w.view->ReloadAlarms();
  w.SelectRows({1, 2, 3});
  EXPECT_TRUE(w.view->DeleteSelectedAcknowledged());
  EXPECT_EQ(w.Column(1), (std::vector<std::string>{"_ABC002"}));
  ASSERT_EQ(w.boxes.shown.size(), 2u);
  EXPECT_EQ(w.boxes.shown[1].icon, BoxIcon::kInformation);
  EXPECT_EQ(w.boxes.shown[1].text.substr(0, 27), "Some alarms were not delete");
  const auto store = w.StoreBytes();
  EXPECT_EQ(store[0], 1);
  EXPECT_EQ(store[37], 0);
  EXPECT_EQ(store[74], 1);
}

// A sibling program holds the store (as a reader or a writer): the delete of three chosen alarms
// is refused at once with that reason, not after the file layer's retries and not as alarms that
// must be acknowledged first; nothing is deleted and the rows stay. Once the store is free the
// same command deletes them.
struct HeldDeleteCase {
  const char* name;
  HeldFile::Hold hold;
  bool single;  // the focus row's command, else the selection's
};

const HeldDeleteCase kHeldDeleteCases[] = {
    {"SelectionUnderAReader", HeldFile::Hold::kShared, false},
    {"SelectionUnderAWriter", HeldFile::Hold::kExclusive, false},
    {"OneUnderAWriter", HeldFile::Hold::kExclusive, true},
};

class AlarmGridDeleteWhileHeld : public AlarmGridViewTest, public ::testing::WithParamInterface<HeldDeleteCase> {
 protected:
  void Delete() {
    if (GetParam().single) {
      w.Grid().SetFocusCell(1, 0);
      w.view->OnDeleteAlarm();
    } else {
      w.SelectRows({1, 2, 3});
      w.view->DeleteSelectedAcknowledged();
    }
  }
};

TEST_P(AlarmGridDeleteWhileHeld, IsRefusedAtOnceWithTheRealReasonAndDoneOnceTheStoreIsFree) {
  ShowAll();
  w.WriteStore({Alarm("_ABC001", kTue, 5, 1, 1), Alarm("_ABC002", kMon, 5, 1, 1), Alarm("AB01", kOld, 5, 1, 1)});
  w.view->ReloadAlarms();
  const std::vector<std::uint8_t> before = w.StoreBytes();
  {
    HeldFile held(w.world.Data("alarmin.adt"), GetParam().hold);
    ASSERT_TRUE(held.Ok());
    RequestedWaits waits;
    Delete();
    EXPECT_EQ(waits.Total(), std::chrono::milliseconds(0)) << "the file layer was asked for no wait";
  }
  ASSERT_EQ(w.boxes.shown.size(), 2u);
  EXPECT_EQ(w.boxes.shown[1].icon, BoxIcon::kInformation);
  EXPECT_EQ(w.boxes.shown[1].caption, "Delete Alarms");
  EXPECT_NE(w.boxes.shown[1].text.find("alarmin.adt is in use by another program"), std::string::npos)
      << w.boxes.shown[1].text;
  EXPECT_EQ(w.boxes.shown[1].text.find("acknowledged"), std::string::npos) << "not a reason that is not the reason";
  EXPECT_EQ(w.StoreBytes(), before);
  EXPECT_EQ(w.Grid().GetRowCount(), 4) << "three alarms under the header row";
  Delete();
  EXPECT_EQ(w.Grid().GetRowCount(), GetParam().single ? 3 : 1);
  EXPECT_EQ(w.boxes.shown.size(), 3u) << "the confirmation alone";
}

INSTANTIATE_TEST_SUITE_P(Holds, AlarmGridDeleteWhileHeld, ::testing::ValuesIn(kHeldDeleteCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A reload that finds the store held by a sibling (who appends an alarm under its hold) keeps the
// grid, tells the status bar why and logs the outage once; each later try asks the file layer for
// no wait, and the first one after the hold reads the store with the sibling's alarm.
TEST_F(AlarmGridViewTest, AReloadThatFindsTheStoreHeldKeepsTheGridAndSaysSoUntilItReads) {
  ShowAll();
  w.WriteStore({Alarm("_ABC001", kTue, 5, 1), Alarm("_ABC002", kMon, 5, 1)});
  ASSERT_TRUE(w.view->ReloadAlarms());
  EXPECT_FALSE(w.view->ReloadWaits());
  const std::string log = w.world.dir / "FileErrors.txt";  // the world's error log
  {
    HeldFile held(w.world.Data("alarmin.adt"), HeldFile::Hold::kExclusive, StoreRecord(Alarm("AB01", kTue, 7, 1)));
    ASSERT_TRUE(held.Ok());
    RequestedWaits waits;
    EXPECT_FALSE(w.view->ReloadAlarms());
    EXPECT_TRUE(w.view->ReloadWaits());
    EXPECT_FALSE(w.view->RetryWaitingReload());
    EXPECT_EQ(waits.Total(), std::chrono::milliseconds(0));
  }
  EXPECT_EQ(w.Column(1), (std::vector<std::string>{"_ABC001", "_ABC002"})) << "the grid as it was";
  ASSERT_EQ(w.host->notices.size(), 2u);
  EXPECT_EQ(w.host->notices[0],
            "Waiting for the alarm store, which another program is using (" + w.world.Data("alarmin.adt") + ").");
  EXPECT_EQ(w.Grid().EmptyText().toStdString(), "") << "the grid has its rows";
  const std::vector<std::uint8_t> logged = GridWorld::ReadBytes(log);
  EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 1) << "one line an outage";

  EXPECT_TRUE(w.view->RetryWaitingReload());
  EXPECT_FALSE(w.view->ReloadWaits());
  EXPECT_EQ(w.host->notices.back(), "") << "the status bar's word goes with the wait";
  EXPECT_EQ(w.Column(1), (std::vector<std::string>{"_ABC001", "AB01", "_ABC002"})) << "the sibling's alarm too";
  EXPECT_FALSE(w.view->RetryWaitingReload()) << "nothing waits";
}

TEST_F(AlarmGridViewTest, AcknowledgeSelectedReportsEachAgainAndGetSelectedNodeIsTheLowestRow) {
  ShowAll();
  w.WriteStore({Alarm("_ABC001", kTue, 5, 1, 1), Alarm("_ABC002", kMon, 5, 1, 0)});
  // Their exchange records as new alarms, in state 0.
  w.core->WriteOccurrence(Alarm("_ABC001", kTue, 5, 1), 0);
  w.core->WriteOccurrence(Alarm("_ABC002", kMon, 5, 1), 0);
  w.view->ReloadAlarms();
  EXPECT_EQ(w.view->GetSelectedNode(), nullptr);
  w.SelectRows({1, 2});
  EXPECT_EQ(AlarmSiteId(w.view->GetSelectedNode()->alarm), "_ABC002");
  EXPECT_TRUE(w.view->AcknowledgeSelected());
  EXPECT_EQ(w.StoreBytes()[37 + 1 + 33], 1);
  // Both reported to the exchange file in state 2 (acknowledged here), the acknowledged one again.
  const auto occ = GridWorld::ReadBytes(w.world.Data("gisxport/alarm.occ"));
  ASSERT_EQ(occ.size(), 2u * 120);
  EXPECT_EQ(occ[5], 2);
  EXPECT_EQ(occ[125], 2);
  EXPECT_FALSE(w.view->AcknowledgeSelected()) << "the reload cleared the selection";
}

// A reload shows the new list from its top left corner, with no row selected or current, as the
// first fill does, whether the rows' count changed or not.
TEST_F(AlarmGridViewTest, AReloadShowsTheTopLeftWithNoRowSelectedOrCurrent) {
  ShowAll();
  std::vector<AlarmRecord> alarms;
  for (int i = 0; i < 300; ++i) alarms.push_back(Alarm("_AB" + std::to_string(1000 + i), kTue, 5, 1));
  w.WriteStore(alarms);
  w.view->ReloadAlarms();
  w.view->resize(300, 200);
  w.view->show();
  for (const int more : {0, 1}) {
    if (more) {
      alarms.push_back(Alarm("_AB2000", kMon, 5, 1));
      w.WriteStore(alarms);
    }
    w.SelectRows({250});
    w.Grid().setCurrentIndex(w.Grid().Model().index(249, 3));
    w.Grid().scrollTo(w.Grid().Model().index(249, 6));
    ASSERT_GT(w.Grid().verticalScrollBar()->value(), 0);
    ASSERT_GT(w.Grid().horizontalScrollBar()->value(), 0);
    w.view->ReloadAlarms();
    EXPECT_EQ(w.Grid().GetRowCount(), 301 + more);
    EXPECT_TRUE(w.Grid().SelectedRows().empty());
    EXPECT_FALSE(w.Grid().currentIndex().isValid());
    EXPECT_EQ(w.Grid().verticalScrollBar()->value(), 0);
    EXPECT_EQ(w.Grid().horizontalScrollBar()->value(), 0);
  }
}

TEST_F(AlarmGridViewTest, HeaderClickSortsAndReloadKeepsTheSort) {
  ShowAll();
  w.WriteStore({Alarm("AB01", kTue, 5, 1), Alarm("AB_1", kMon, 5, 1), Alarm("_ABC001", kOld, 5, 1)});
  w.view->ReloadAlarms();
  w.view->show();
  w.SelectRows({1});
  MouseClick(w.Grid().horizontalHeader()->viewport(), Qt::LeftButton,
             QPoint(w.Grid().horizontalHeader()->sectionViewportPosition(1) + 5, 5));
  EXPECT_EQ(w.Column(1), (std::vector<std::string>{"_ABC001", "AB_1", "AB01"}));
  EXPECT_TRUE(w.Grid().SelectedRows().empty()) << "a sort clears the selection";
  EXPECT_EQ(w.view->SortState().State(1), 1);
  EXPECT_EQ(w.view->SortState().State(5), 0);
  w.view->ReloadAlarms();
  EXPECT_EQ(w.Column(1), (std::vector<std::string>{"_ABC001", "AB_1", "AB01"}));
  w.view->SortByColumn(1, 1);
  EXPECT_EQ(w.Column(1), (std::vector<std::string>{"AB01", "AB_1", "_ABC001"}));
}

TEST_F(AlarmGridViewTest, ExportWritesTheGridAsFixedWidthLinesWithCrLf) {
  ShowAll();
  w.saveFile.path = w.world.dir / "export.txt";
  w.view->ReloadAlarms();
  w.view->ExportAlarmList();
  EXPECT_EQ(w.saveFile.filter, "Alarm Export (*.txt)");
  const auto pad = [](std::string s, std::size_t n) { return s.append(n - s.size(), ' '); };
  const std::string header = pad("State", 19) + pad("Site ID", 14) + pad("Alarm Type", 24) + pad("Channel", 14) +
                             pad("Channel Name", 24) + pad("Date and Time", 24) + pad("Site Description", 34);
  auto bytes = GridWorld::ReadBytes(*w.saveFile.path);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), header + "\r\n") << "an empty grid: the header alone";

  w.WriteStore({Alarm("_ABC002", kTue, 5, 3)});
  w.view->ReloadAlarms();
  w.view->ExportAlarmList();
  bytes = GridWorld::ReadBytes(*w.saveFile.path);
  const std::string row = pad("New", 19) + pad("_ABC002", 14) + pad("Low profile alarm", 24) + pad("4", 14) +
                          pad("Flow#3", 24) + pad("14/11/2023  10:15:00", 24) + pad("Pumping station, Mill Lane", 34);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), header + "\r\n" + row + "\r\n");
  EXPECT_TRUE(w.boxes.shown.empty());

  w.saveFile.path = w.world.dir / "no/such/folder/x.txt";
  w.view->ExportAlarmList();
  ASSERT_EQ(w.boxes.shown.size(), 1u);
  EXPECT_EQ(w.boxes.shown[0].text, "Error Createing Export File");
  EXPECT_EQ(w.boxes.shown[0].caption, "Export Error");
}

// The real Save As dialog, answered as a person would: the name typed in the folder, then Save;
// an overwrite question, when one comes, is answered Yes and recorded. The dialog reads its
// folder in the background and may clear the name field meanwhile, so the name is typed again
// until the dialog holds it.
class TypedSaveAs {
 public:
  TypedSaveAs(const std::string& folder, const QString& name)
      : folder_(QString::fromStdString(folder)), name_(name), path_(QDir(folder_).filePath(name)) {
    poll_.setInterval(20);
    QObject::connect(&poll_, &QTimer::timeout, [this] { Answer(); });
    poll_.start();
  }
  std::vector<QString> questions;

 private:
  void Answer() {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      questions.push_back(box->text());
      box->button(QMessageBox::Yes)->click();
      return;
    }
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    if (!dialog || saving_) return;
    if (++polls_ > kGiveUpPolls) {
      dialog->reject();  // the test fails instead of waiting for ever
      return;
    }
    if (dialog->selectedFiles() != QStringList{path_}) {
      if (dialog->directory() != QDir(folder_)) dialog->setDirectory(folder_);
      if (auto* nameField = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) nameField->setText(name_);
      return;
    }
    saving_ = true;  // until Save has returned (an overwrite question runs inside it)
    QTimer::singleShot(0, dialog, [this, dialog] {
      QMetaObject::invokeMethod(dialog, "accept");  // Save
      saving_ = false;
    });
  }
  static constexpr int kGiveUpPolls = 500;  // ten seconds
  QString folder_, name_, path_;
  bool saving_ = false;
  int polls_ = 0;
  QTimer poll_;
};

TEST_F(AlarmGridViewTest, ExportToANameDifferingOnlyInCaseLeavesTheOtherFileAlone) {
  CQtSaveFileDialog saveAs;
  w.saveFile.through = &saveAs;
  w.world.dir.Write("report.txt", "the operator's own report\r\n");
  w.view->ReloadAlarms();
  {
    TypedSaveAs person(w.world.dir.Path(), QStringLiteral("Report.txt"));
    w.view->ExportAlarmList();
    EXPECT_TRUE(person.questions.empty()) << "no file of that exact name: nothing to ask";
  }
  EXPECT_EQ(w.world.dir.Read("report.txt"), "the operator's own report\r\n");
  ASSERT_TRUE(std::filesystem::exists(w.world.dir / "Report.txt"));
  EXPECT_EQ(std::filesystem::file_size(w.world.dir / "Report.txt"), 155u) << "the header line and CR LF";

  TypedSaveAs person(w.world.dir.Path(), QStringLiteral("report.txt"));
  w.view->ExportAlarmList();
  ASSERT_EQ(person.questions.size(), 1u) << "the file of that name exists: asked before it is replaced";
  EXPECT_TRUE(person.questions[0].contains(QStringLiteral("report.txt")));
  EXPECT_EQ(std::filesystem::file_size(w.world.dir / "report.txt"), 155u);
  EXPECT_TRUE(w.boxes.shown.empty());
}

}  // namespace
}  // namespace korv

namespace korv {
namespace {

TEST_F(AlarmGridViewTest, TheViewOutlivesTheFramesCoreAndAReplacedListForgetsTheView) {
  w.WriteStore({Alarm("_ABC001", kTue, 5, 1)});
  w.view->ReloadAlarms();
  auto list = w.core->NewAlarmList();
  w.core->SetAlarmList(std::move(list));  // the frame discards the shown list (remote mode)
  w.view->ReloadAlarms();
  EXPECT_EQ(w.Grid().GetRowCount(), 2);
  w.window.view = nullptr;
  w.core.reset();  // the frame's members go before its child widgets
  w.view.reset();
}

}  // namespace
}  // namespace korv

namespace korv {
namespace {

// The grid sorts the numeric columns by a number per row and the text columns by their
// comparison: either way its rows stand in the order of the column's comparison.
TEST_F(AlarmGridViewTest, EveryColumnAndStateGivesTheOrderOfItsComparison) {
  ShowAll();
  w.WriteStore({Alarm("AB01", kTue, 5, 0, 1), Alarm("AB_1", kMon, 5 | 0x80, 255), Alarm("_ABC002", kOld, 7, 3),
                Alarm("_ABC001", kTue, 5, 0, 1), Alarm("ab01", kMon, 2, 3), Alarm("_ZZZ999", kTue, 7, 255, 1)});
  w.view->ReloadAlarms();
  const CAlarmList& list = w.core->GetAlarmList();
  for (int column = 0; column < 7; ++column) {
    for (int state = 1; state <= 2; ++state) {
      SCOPED_TRACE("column " + std::to_string(column) + " state " + std::to_string(state));
      w.view->SortByColumn(static_cast<unsigned>(column), 1);
      if (w.view->SortState().State(column) != state) w.view->SortByColumn(static_cast<unsigned>(column), 1);
      ASSERT_EQ(w.view->SortState().State(column), state);
      const AlarmCompare compare = AlarmColumnComparison(column);
      std::vector<const AlarmListNode*> shown;
      for (int r = 1; r < w.Grid().GetRowCount(); ++r) shown.push_back(NodeOfParam(w.Grid().GetItemData(r, 0)));
      ASSERT_EQ(shown.size(), static_cast<std::size_t>(list.GetCount()));
      // Each sort starts from the last one's order, so the test is that every neighbour pair is
      // in the comparison's order for the state (ascending in state 1, descending in state 2).
      std::vector<int> inOrder;
      for (std::size_t i = 0; i + 1 < shown.size(); ++i) {
        const int r = compare(shown[i], shown[i + 1], state);
        inOrder.push_back(state == 1 ? r <= 0 : r >= 0);
      }
      const std::vector<int> a = inOrder, b(inOrder.size(), 1);
      EXPECT_EQ(a, b) << "every neighbour pair in the column's order";
    }
  }
}

}  // namespace
}  // namespace korv
