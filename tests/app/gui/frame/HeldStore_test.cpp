// The window never waits for a sibling program that holds the alarm store. Through the real frame,
// its timer seconds, alarm core and view: a sibling holds the store (as a reader, as a writer, and
// as a writer that appends an alarm under its hold) while the tenth second's store check reloads
// the list, while the operator acknowledges and while the operator deletes; and the program starts
// while the store is held. The GUI thread asks the file layer for no wait (its retrying opens ask
// for half a second at a time), the grid is kept, the status bar says why, and what waited is done
// once the hold ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>

#include "app/gui/frame/FrameStatusBar.h"
#include "app/gui/frame/MainFrame.h"
#include "app/gui/frame/support/FrameWorld.h"
#include "app/gui/grid/KorvaneView.h"
#include "app/support/HeldFile.h"
#include "app/support/RequestedWaits.h"
#include "store/support/ByteFiles.h"

namespace korv::test {
namespace {

using std::chrono::milliseconds;

// 14 November 2023, the frame's day.
const std::vector<AlarmRecord> kThreeAlarms = {Alarm("_ABC001", {12, 40, 9, 14, 11, 23}, 5, 2),
                                               Alarm("_ABC002", {0, 5, 7, 14, 11, 23}, 3, 0),
                                               Alarm("AB01", {30, 12, 8, 14, 11, 23}, 2, 1)};
const AlarmRecord kSiblingsAlarm = Alarm("AB01", {0, 0, 21, 14, 11, 23}, 4, 1);

// The GUI thread waits for no holder: at most the quick tries' milliseconds, never a retry's pause.
constexpr milliseconds kLongestWait{50};

struct HoldCase {
  const char* name;
  HeldFile::Hold hold;
  bool appends;  // the sibling adds an alarm under its hold
  bool BlocksReading() const { return hold == HeldFile::Hold::kExclusive; }
};

const HoldCase kHolds[] = {
    {"Reader", HeldFile::Hold::kShared, false},
    {"Writer", HeldFile::Hold::kExclusive, false},
    {"AppendingWriter", HeldFile::Hold::kExclusive, true},
};

class HeldStore : public ::testing::Test {
 protected:
  HeldStore() { DefaultFileEnvironment().errorLogPath = world.dir / "FileErrors.txt"; }
  ~HeldStore() override { DefaultFileEnvironment().errorLogPath = savedErrorLog_; }

  std::string StorePath() const { return world.dir / "DATA/alarmin.adt"; }
  std::unique_ptr<HeldFile> Hold(HeldFile::Hold hold, bool appends) {
    return std::make_unique<HeldFile>(StorePath(), hold,
                                      appends ? StoreRecord(kSiblingsAlarm) : std::vector<std::uint8_t>{});
  }
  CMainFrame& LoadedFrame() {
    CMainFrame& frame = world.MakeFrame();
    EXPECT_TRUE(frame.ReloadAlarms());
    frame.UpdateAlarmCount();
    return frame;
  }
  std::string Notice() const { return world.frame->Panes().Notice().toStdString(); }
  std::vector<std::string> States() const {
    std::vector<std::string> states;
    CAlarmGridCtrl& grid = world.frame->View().Grid();
    for (int row = 1; row < grid.GetRowCount(); ++row) states.push_back(grid.GetItemText(row, 0).toStdString());
    return states;
  }
  // The store's records: deleted byte and acknowledged byte of each.
  std::vector<std::pair<int, int>> StoreMarks() const {
    const std::vector<std::uint8_t> bytes = ReadBytes(StorePath());
    std::vector<std::pair<int, int>> marks;
    for (std::size_t at = 0; at + 37 <= bytes.size(); at += 37) marks.emplace_back(bytes[at], bytes[at + 1 + 33]);
    return marks;
  }
  // Timer seconds until done, at most a minute of them.
  template <typename Done>
  bool SecondsUntil(Done done) {
    for (int i = 0; i < 60 && !done(); ++i) world.Second();
    return done();
  }
  std::string Log() const {
    const std::vector<std::uint8_t> log = ReadBytes(world.dir / "FileErrors.txt");
    return std::string(log.begin(), log.end());
  }
  // The lines of the error log that say so.
  int LogLines(const std::string& saying) const {
    const std::string log = Log();
    int lines = 0;
    for (std::size_t at = log.find(saying); at != std::string::npos; at = log.find(saying, at + 1)) ++lines;
    return lines;
  }

  FrameWorld world;
  std::string savedErrorLog_ = DefaultFileEnvironment().errorLogPath;
};

class HeldStoreWhile : public HeldStore, public ::testing::WithParamInterface<HoldCase> {
 protected:
  std::unique_ptr<HeldFile> Hold() { return HeldStore::Hold(GetParam().hold, GetParam().appends); }
  int Appended() const { return GetParam().appends ? 1 : 0; }
};

// Another program appended an alarm that the window has not read: the tenth second's check finds
// the store changed and reloads it while the sibling holds it.
TEST_P(HeldStoreWhile, TheStoreCheckReloads) {
  world.WriteStore(kThreeAlarms);
  CMainFrame& frame = LoadedFrame();
  ASSERT_EQ(frame.AlarmRowCount(), 3);
  world.WriteStore({kThreeAlarms[0], kThreeAlarms[1], kThreeAlarms[2], Alarm("_ABC002", {0, 0, 20, 14, 11, 23}, 6, 0)});
  const std::unique_ptr<HeldFile> held = Hold();
  ASSERT_TRUE(held->Ok());
  RequestedWaits waits;
  ASSERT_TRUE(SecondsUntil([&] { return !Notice().empty() || frame.AlarmRowCount() != 3; }));
  world.Second(3);
  EXPECT_LT(waits.Total(), kLongestWait) << "the GUI thread never waits for the holder";
  if (GetParam().BlocksReading()) {
    EXPECT_EQ(frame.AlarmRowCount(), 3) << "the grid as it was";
    EXPECT_EQ(frame.UnacknowledgedCount(), 3);
    EXPECT_EQ(Notice(), "Waiting for the alarm store, which another program is using (" + StorePath() + ").");
    EXPECT_EQ(LogLines("the alarm list waits"), 1) << "the outage is logged once:\n" << Log();
  } else {
    EXPECT_EQ(frame.AlarmRowCount(), 4) << "a reader's hold is shared";
    EXPECT_EQ(Notice(), "");
  }
  held->Release();
  world.Second();
  EXPECT_EQ(frame.AlarmRowCount(), 4 + Appended()) << "the next second reads the store";
  EXPECT_EQ(frame.UnacknowledgedCount(), 4 + Appended());
  EXPECT_EQ(Notice(), "");
}

// The rows and the count show the acknowledgement at once; the store write waits for the hold,
// and the grid of the unacknowledged alarms is reloaded once it is in.
TEST_P(HeldStoreWhile, TheOperatorAcknowledges) {
  world.WriteStore(kThreeAlarms);
  CMainFrame& frame = LoadedFrame();
  const std::unique_ptr<HeldFile> held = Hold();
  ASSERT_TRUE(held->Ok());
  RequestedWaits waits;
  frame.View().Grid().selectAll();
  frame.OnAcknowledgeSelected();
  world.Second(3);
  EXPECT_LT(waits.Total(), kLongestWait) << "the GUI thread never waits for the holder";
  EXPECT_EQ(States(), std::vector<std::string>(3, "Acknowledged"));
  EXPECT_EQ(frame.UnacknowledgedCount(), 0);
  EXPECT_EQ(StoreMarks().size(), 3u + Appended());
  EXPECT_EQ(StoreMarks()[0].second, 0) << "the store write waits for the hold";
  EXPECT_EQ(Notice().empty(), !GetParam().BlocksReading()) << Notice();
  held->Release();
  EXPECT_TRUE(SecondsUntil([&] { return frame.AlarmRowCount() == Appended(); }));
  std::vector<std::pair<int, int>> marks(3, {0, 1});  // in use, acknowledged
  if (GetParam().appends) marks.emplace_back(0, 0);
  EXPECT_EQ(StoreMarks(), marks);
  EXPECT_EQ(frame.UnacknowledgedCount(), Appended());
  EXPECT_EQ(Notice(), "");
}

// A delete is refused at once with the reason: the store is in use by another program. Nothing
// is deleted and the rows stay; once the hold ends the same command deletes them.
TEST_P(HeldStoreWhile, TheOperatorDeletes) {
  world.settings.GetDisplaySettings().displayMode = 1;  // today's alarms, the acknowledged ones too
  world.settings.GetDisplaySettings().periodCode = 0;
  world.WriteStore({Alarm("_ABC001", {12, 40, 9, 14, 11, 23}, 5, 2, 1), Alarm("_ABC002", {0, 5, 7, 14, 11, 23}, 3, 0, 1),
                    Alarm("AB01", {30, 12, 8, 14, 11, 23}, 2, 1, 1)});
  CMainFrame& frame = LoadedFrame();
  ASSERT_EQ(frame.AlarmRowCount(), 3);
  const std::unique_ptr<HeldFile> held = Hold();
  ASSERT_TRUE(held->Ok());
  RequestedWaits waits;
  frame.View().Grid().selectAll();
  EXPECT_FALSE(frame.View().DeleteSelectedAcknowledged());
  EXPECT_LT(waits.Total(), kLongestWait) << "the GUI thread never waits for the holder";
  ASSERT_EQ(world.boxes.shown.size(), 2u) << "the confirmation, then the reason";
  EXPECT_EQ(world.boxes.shown[1],
            "Delete Alarms: The alarm store " + StorePath() +
                " is in use by another program: the alarms still listed were not deleted. Please try again in a moment.");
  EXPECT_EQ(frame.AlarmRowCount(), 3);
  std::vector<std::pair<int, int>> marks(3, {0, 1});  // in use, acknowledged
  if (GetParam().appends) marks.emplace_back(0, 0);
  EXPECT_EQ(StoreMarks(), marks) << "nothing deleted";
  held->Release();
  frame.View().Grid().selectAll();
  EXPECT_TRUE(frame.View().DeleteSelectedAcknowledged());
  EXPECT_EQ(frame.AlarmRowCount(), Appended()) << "the sibling's own alarm, unacknowledged, stays";
  EXPECT_EQ(StoreMarks().size(), 3u + Appended());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(StoreMarks()[static_cast<std::size_t>(i)].first, 1) << i;
  EXPECT_EQ(world.boxes.shown.size(), 3u) << "the confirmation alone";
}

INSTANTIATE_TEST_SUITE_P(Holds, HeldStoreWhile, ::testing::ValuesIn(kHolds),
                         [](const auto& info) { return std::string(info.param.name); });

// The start while a sibling holds the store with three unacknowledged alarms in it: the window is
// up at once with an empty grid that the status bar explains (no alarm read yet), never a grid
// that passes for a store without alarms. A logger's alarm that comes meanwhile waits: it is
// checked against the stored alarms once they are read, so an alarm the store holds already is
// not stored twice. The grid fills at the first second after the hold.
TEST_F(HeldStore, TheStartWaitsInTheWindowAndTheGridFillsOnceTheHoldEnds) {
  world.WriteStore(kThreeAlarms);
  world.waitForSettings = true;  // as the program's start makes its frame
  const std::unique_ptr<HeldFile> held = Hold(HeldFile::Hold::kExclusive, false);
  ASSERT_TRUE(held->Ok());
  CMainFrame& frame = world.MakeFrame();
  RequestedWaits waits;
  world.Second(2);  // the splash is open: the timer runs
  frame.RequestPortStart();
  frame.TakeSettings();  // the start's last step, after the logon and the site database check
  EXPECT_LT(waits.Total(), kLongestWait) << "the start never waits for the holder";
  EXPECT_EQ(frame.View().Grid().GetRowCount(), 1) << "the header row alone";
  EXPECT_EQ(Notice(), "Waiting for the alarm store, which another program is using (" + StorePath() + ").");
  EXPECT_EQ(frame.View().Grid().EmptyText().toStdString(),
            "No alarm read yet: waiting for the alarm store, which another program is using (" + StorePath() + ").")
      << "the empty grid says it too, and that nothing is read yet";
  EXPECT_EQ(world.frame->Panes().PaneText(CFrameStatusBar::kCountPane).toStdString(), "not read");

  frame.Core().EnterNewAlarm(kThreeAlarms[1]);  // a logger sends an alarm again
  frame.Core().EnterNewAlarm(kSiblingsAlarm);   // and a new one
  world.Second(3);
  EXPECT_LT(waits.Total(), kLongestWait);
  EXPECT_EQ(StoreMarks().size(), 3u) << "nothing is stored before the stored alarms are read";
  EXPECT_EQ(frame.AlarmRowCount(), 0);
  EXPECT_FALSE(Notice().empty());

  held->Release();
  world.Second();
  EXPECT_EQ(frame.AlarmRowCount(), 3) << "the first second after the hold reads the store";
  EXPECT_EQ(frame.UnacknowledgedCount(), 3);
  EXPECT_EQ(Notice(), "");
  EXPECT_EQ(frame.View().Grid().EmptyText().toStdString(), "");
  EXPECT_TRUE(SecondsUntil([&] { return frame.AlarmRowCount() == 4; }));
  EXPECT_EQ(StoreMarks().size(), 4u) << "the new alarm once, the one sent again not at all";
  EXPECT_EQ(frame.UnacknowledgedCount(), 4);
}

}  // namespace
}  // namespace korv::test
