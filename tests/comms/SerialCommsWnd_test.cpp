// The engine window: its timer (id, intervals, enabling) and progress forwarding, and ticks
// driven by a real Qt event loop.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include "comms/SerialCommsWnd.h"
#include "comms/support/EngineRig.h"
#include "comms/support/QtApp.h"

namespace korv::test {
namespace {

// Keeps what the window passes to its strip. Reset clamps the cell count to at least 1, so
// Reset(0) gives capacity 1. Position goes back to 0, but colours and fills are not cleared.
class RecordingSink : public IProgressSink {
 public:
  void Reset(int cells) override {
    capacity = cells < 1 ? 1 : cells;
    position = 0;
  }
  // A cell counts only while position is below capacity. After Reset(3), a fourth AppendCell
  // records nothing.
  void AppendCell(int colour) override {
    if (position < capacity) {
      ++position;
      colours.push_back(colour);
    }
  }
  // Only the colour and count are kept. The third argument is ignored and the position does not
  // move.
  void FillTo(int colour, int count, int) override { fills.push_back({colour, count}); }
  int Position() const override { return position; }
  int Capacity() const override { return capacity; }
  int position = 0;
  int capacity = 1;
  std::vector<int> colours;
  std::vector<std::pair<int, int>> fills;
};

// Counts transaction ends and notes the result code read before the base handler runs. It then
// quits the test's loop, so the real-timer test returns when the listen ends rather than at its 5
// s guard.
class EndingWnd : public CSerialCommsWnd {
 public:
  using CSerialCommsWnd::CSerialCommsWnd;
  void OnTransactionEnd() override {
    ++ends;
    lastResult = ResultCode();
    CSerialCommsWnd::OnTransactionEnd();
    if (loop) loop->quit();
  }
  int ends = 0;
  int lastResult = -1;
  QEventLoop* loop = nullptr;
};

// The fake line and every waiting call share one FakeClock. Each port from makePort is a
// CFakeSerialPort on the same FakeLine, so tests read back what was written. COM n maps to
// "/dev/fake" followed by n.
struct WndRig {
  WndRig() : line(std::make_shared<FakeLine>(clock)) {
    QtApp();
    env.wait = &clock.Env();
    env.makePort = [l = line] { return std::make_unique<CFakeSerialPort>(l); };
    env.deviceForCom = [](int n) { return "/dev/fake" + std::to_string(n); };
  }
  FakeClock clock;
  std::shared_ptr<FakeLine> line;
  CommsEnvironment env;
};

// Starts a kind 15 transaction with no command, a time-out of 5, no pacing and the given lead
// delay. With no lead delay it ends at its first tick; with a 300 ms lead delay the tick runs at
// 50 ms.
void StartWait(CSerialComms& engine, int leadMs) { Tx(15, "", 5, 0, leadMs).StartOn(engine); }

TEST(SerialCommsWnd, TimerIdAndTheFirstInterval) {
  WndRig rig;
  CSerialCommsWnd wnd(3, 0, rig.env);
  // For port 3 the timer id is 13 and the capture file is coma0300.tmp. Port 4 gives coma0400.tmp
  // further down.
  EXPECT_EQ(wnd.TimerId(), 13);
  EXPECT_FALSE(wnd.TimerStarted());
  EXPECT_EQ(wnd.RecordsCapturePath(), "coma0300.tmp");
  StartWait(wnd, 0);
  EXPECT_TRUE(wnd.TimerStarted());
  EXPECT_TRUE(wnd.TicksEnabled());
  EXPECT_EQ(wnd.Interval(), 1000);
  wnd.OnTimer(wnd.TimerId());  // kind 15 without delay ends at its first tick
  EXPECT_TRUE(wnd.IsIdle());
  EXPECT_FALSE(wnd.TicksEnabled());
  EXPECT_EQ(wnd.Interval(), 1000);  // the timer keeps running, its ticks are ignored
}

TEST(SerialCommsWnd, IntervalsFollowDelaysAndListening) {
  WndRig rig;
  CSerialCommsWnd wnd(0, 0, rig.env);
  StartWait(wnd, 300);
  // The 300 ms wait runs on a 50 ms tick. Once the clock passes it and a tick ends the
  // transaction, the tick is back at 100 ms.
  EXPECT_EQ(wnd.Interval(), 50);
  rig.clock.Advance(300);
  wnd.OnTimer(wnd.TimerId());
  EXPECT_TRUE(wnd.IsIdle());
  EXPECT_EQ(wnd.Interval(), 100);
  wnd.Listen(5);
  EXPECT_EQ(wnd.Interval(), 100);
  EXPECT_TRUE(wnd.TicksEnabled());
}

TEST(SerialCommsWnd, SetTickIntervalKeepsTheEnabledState) {
  WndRig rig;
  CSerialCommsWnd wnd(0, 0, rig.env);
  // Each round ends by setting 100 ms, so the next round's 250 ms is a real change of interval.
  for (bool enabled : {true, false}) {
    if (enabled) wnd.EnableTicks(); else wnd.DisableTicks();
    wnd.SetTickInterval(250);
    EXPECT_EQ(wnd.Interval(), 250);
    EXPECT_EQ(wnd.TicksEnabled(), enabled);
    wnd.SetTickInterval(250);  // the running interval: nothing happens
    EXPECT_EQ(wnd.TicksEnabled(), enabled);
    wnd.SetTickInterval(100);
  }
}

TEST(SerialCommsWnd, OtherTimerIdsAndDisabledTicksAreIgnored) {
  WndRig rig;
  CSerialCommsWnd wnd(1, 0, rig.env);
  StartWait(wnd, 0);
  // A different timer id is ignored. After DisableTicks, even the window's own id is ignored until
  // ticks are enabled again.
  wnd.OnTimer(wnd.TimerId() + 1);
  EXPECT_FALSE(wnd.IsIdle());
  wnd.DisableTicks();
  wnd.OnTimer(wnd.TimerId());
  EXPECT_FALSE(wnd.IsIdle());
  wnd.EnableTicks();
  wnd.OnTimer(wnd.TimerId());
  EXPECT_TRUE(wnd.IsIdle());
}

TEST(SerialCommsWnd, ProgressGoesToTheStrip) {
  WndRig rig;
  CSerialCommsWnd wnd(0, 0, rig.env);
  // With no strip, position and capacity both read 1.
  EXPECT_EQ(wnd.ProgressPosition(), 1);
  EXPECT_EQ(wnd.ProgressCapacity(), 1);
  wnd.ProgressReset(5);  // without a strip: nothing
  RecordingSink sink;
  wnd.SetProgressStrip(&sink);
  ASSERT_EQ(wnd.OpenPort(0, 9600, 0, 0, 1), 0);
  Tx tx(5, "ABC", 5);
  // expectedBytes sizes the strip to 3 cells. Each byte of "ABC" that goes out adds a
  // kProgressSent cell.
  tx.record.expectedBytes = 3;
  tx.StartOn(wnd);
  EXPECT_EQ(sink.Capacity(), 3);
  EXPECT_EQ(sink.colours, (std::vector<int>{kProgressSent, kProgressSent, kProgressSent}));
  EXPECT_EQ(wnd.ProgressPosition(), 3);
  wnd.ProgressFill(kProgressReceived, 2);
  EXPECT_EQ(sink.fills, (std::vector<std::pair<int, int>>{{kProgressReceived, 2}}));
  // After the strip is cleared, capacity reads 1 again, although the sink still holds 3.
  wnd.SetProgressStrip(nullptr);
  EXPECT_EQ(wnd.ProgressCapacity(), 1);
}

// A strip that is a Qt object, as the window's strips are.
class StripObject : public QObject, public RecordingSink {};

TEST(SerialCommsWnd, AStripThatIsGoneCountsAsNone) {
  WndRig rig;
  CSerialCommsWnd wnd(0, 0, rig.env);
  auto* strip = new StripObject;
  wnd.SetProgressStrip(strip);
  wnd.ProgressReset(4);
  wnd.ProgressStep(kProgressSent);
  wnd.ProgressStep(kProgressReceived);
  EXPECT_EQ(wnd.ProgressPosition(), 2);
  EXPECT_EQ(wnd.ProgressCapacity(), 4);
  EXPECT_EQ(strip->colours, (std::vector<int>{kProgressSent, kProgressReceived}));
  delete strip;  // the bars went away before the session was told
  // This step finds the deleted strip, after which the window reports no strip and 1 for both
  // position and capacity.
  wnd.ProgressStep(kProgressSent);
  EXPECT_EQ(wnd.ProgressStrip(), nullptr);
  EXPECT_EQ(wnd.ProgressPosition(), 1);
  EXPECT_EQ(wnd.ProgressCapacity(), 1);
}

TEST(SerialCommsWnd, CaptureFileFailureReachesTheStatusLine) {
  WndRig rig;
  TempFolder dir;
  // The folder does not exist, so kind 21 cannot create coma0400.tmp. The failure reaches
  // statusNote with the port number and the file name.
  rig.env.captureFolder = dir.File("missing");
  CSerialCommsWnd wnd(4, 0, rig.env);
  QString shown;
  int port = -1;
  QObject::connect(&wnd, &CSerialCommsWnd::statusNote, [&](int p, const QString& text) {
    port = p;
    shown = text;
  });
  Tx(21, "", 6).StartOn(wnd);
  EXPECT_EQ(port, 4);
  EXPECT_TRUE(shown.contains("coma0400.tmp"));
  EXPECT_EQ(wnd.ResultCode(), Result::kCaptureFileFailed);
}

// Real timers on the event loop: a listen of one second on a silent line ends by itself.
TEST(SerialCommsWnd, RealTimerDrivesTheTick) {
  WndRig rig;
  CommsEnvironment env = rig.env;
  env.wait = nullptr;  // the real clock
  EndingWnd wnd(0, 0, env);
  ASSERT_EQ(wnd.OpenPort(0, 9600, 0, 0, 1), 0);
  QEventLoop loop;
  wnd.loop = &loop;
  // This timer stops the loop after 5 s if the end never comes. The bounds of 900 to 2500 ms leave
  // room around the one-second listen.
  QTimer::singleShot(5000, &loop, &QEventLoop::quit);
  QElapsedTimer elapsed;
  elapsed.start();
  wnd.Listen(1);
  loop.exec();
  EXPECT_EQ(wnd.ends, 1);
  EXPECT_EQ(wnd.lastResult, 0);
  EXPECT_GE(elapsed.elapsed(), 900);
  EXPECT_LE(elapsed.elapsed(), 2500);
  EXPECT_TRUE(wnd.IsIdle());
}

}  // namespace
}  // namespace korv::test
