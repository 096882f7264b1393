// The engine window on a real pseudo-terminal with the real clock and the Qt event loop: the
// test is the logger on the master side. One real-time test: a report captured until 6 s of
// silence.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include "comms/SerialCommsWnd.h"
#include "comms/support/EngineRig.h"
#include "comms/support/QtApp.h"
#include "platform/support/PtyPair.h"

namespace korv::test {
namespace {

using namespace std::string_literals;

class LoopWnd : public CSerialCommsWnd {
 public:
  using CSerialCommsWnd::CSerialCommsWnd;
  void OnTransactionEnd() override {
    results.push_back(ResultCode());
    CSerialCommsWnd::OnTransactionEnd();
    if (loop_) loop_->quit();
  }
  // Runs the event loop until the running transaction ends (or limitMs passes).
  void RunUntilEnd(int limitMs) {
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    limit.start(limitMs);
    loop_ = &loop;
    loop.exec();
    loop_ = nullptr;
  }
  std::vector<int> results;

 private:
  QEventLoop* loop_ = nullptr;
};

CommsEnvironment PtyEnvironment(const PtyPair& pty, const std::string& folder) {
  CommsEnvironment env;
  env.deviceForCom = [path = pty.Path()](int) { return path; };
  env.captureFolder = folder;
  return env;
}

// A port opened on the pseudo-terminal that has listened once, as the sessions do: listening
// first sets the 100 ms tick.
class SerialCommsOnPty : public ::testing::Test {
 protected:
  SerialCommsOnPty() : wnd((QtApp(), 0), 0, PtyEnvironment(pty, dir.Path())) {}
  void SetUp() override {
    ASSERT_EQ(wnd.OpenPort(0, 9600, 0, 0, 1), 0);
    wnd.Listen(1);
    wnd.RunUntilEnd(3000);
    ASSERT_EQ(wnd.results, std::vector<int>{0});
  }
  PtyPair pty;
  TempFolder dir;
  LoopWnd wnd;
};

TEST_F(SerialCommsOnPty, SendsAndReadsWithNulsStripped) {
  EXPECT_EQ(wnd.PulseDtr(), 0);  // no modem lines on a pseudo-terminal: only the pause
  // "U" out, then a short capture (1 s of silence ends it).
  Tx(10, "U", 1).StartOn(wnd);
  EXPECT_EQ(pty.PeerRead(), "U");
  ASSERT_TRUE(pty.PeerWrite("A\0B\0\0C\n"s));
  wnd.RunUntilEnd(5000);
  EXPECT_EQ(wnd.results, (std::vector<int>{0, 0}));
  EXPECT_EQ(TempFolder::Read(dir.File("coma0000.tmp")), "ABC\r\n");
}

TEST_F(SerialCommsOnPty, ReportCapturedUntilSixSecondsOfSilence) {
  Tx capture(21, "", 6);  // capture only
  capture.record.expectedBytes = 1;
  capture.StartOn(wnd);
  QElapsedTimer sinceLastData;
  ASSERT_TRUE(pty.PeerWrite("SITE 0042\r\n"));
  QTimer::singleShot(700, [&] {
    pty.PeerWrite("ALARM LOW\r\n\0"s);
    sinceLastData.start();
  });
  wnd.RunUntilEnd(12000);
  ASSERT_EQ(wnd.results.size(), 2u);
  EXPECT_EQ(wnd.results.back(), 0);
  EXPECT_GE(sinceLastData.elapsed(), 5800);
  EXPECT_LE(sinceLastData.elapsed(), 7000);
  EXPECT_EQ(TempFolder::Read(dir.File("coma0000.tmp")), "SITE 0042\r\r\nALARM LOW\r\r\n");
}

}  // namespace
}  // namespace korv::test
