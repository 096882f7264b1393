// The headless session poller on fake lines and a fake clock: re-arming, the hand-over of
// finished calls only while no line answers a call, the line reset after a hand-over.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "comms/SessionPoller.h"
#include "comms/support/SessionRig.h"

namespace korv::test {
namespace {

struct PollerRig {
  explicit PollerRig(int deviceTypeB = 0) : poller(rig.texts, &rig.clock.Env()) {
    for (int port = 0; port < 2; ++port) {
      TestSession& s = rig.AddSession(port, port == 0 ? 0 : deviceTypeB);
      rig.Line(port)->rules.push_back({"\r", "0\r", 100, -1});
      s.Start();
      poller.SetSession(port, &s);
    }
    poller.SetCallHandler([this](const FinishedCall& c) { calls.push_back(c); });
    Run(20'000);
  }
  TestSession& S(int port) { return *rig.sessions[static_cast<std::size_t>(port)]; }
  bool Run(std::int64_t ms, const std::function<bool()>& done = {}) {
    return rig.RunUntil(done, ms, [this] { poller.Poll(); }, 1000);
  }
  SessionRig rig;
  CSessionPoller poller;
  std::vector<FinishedCall> calls;
};

TEST(SessionPoller, IdleReadySessionsListenAgainEverySecond) {
  PollerRig p;
  EXPECT_EQ(p.S(0).CurrentStep(), Step::kListen);
  EXPECT_EQ(p.S(1).CurrentStep(), Step::kListen);
  EXPECT_EQ(p.S(0).SessionScriptIndex(), -1);
  // Quiet lines: listens end after 5 s and are re-armed within a second.
  p.Run(12'000);
  EXPECT_EQ(p.S(0).CurrentStep(), Step::kListen);
  EXPECT_TRUE(p.calls.empty());
}

TEST(SessionPoller, FinishedCallWaitsWhileAnotherLineAnswersThenIsHandedOver) {
  PollerRig p;
  p.rig.Line(0)->PeerSends("RU", 200);
  p.rig.Line(0)->PeerSends("REPORT 1\r\n", 1500);
  // While the line hangs up, a call starts on the other line.
  ASSERT_TRUE(p.Run(60'000, [&] { return p.S(0).SessionScriptIndex() == 3; }));
  p.rig.Line(1)->PeerSends("R", 0);
  ASSERT_TRUE(p.Run(60'000, [&] { return p.S(0).GetCallState() == CallState::kFinished; }));
  ASSERT_EQ(p.S(1).GetCallState(), CallState::kAnswering);
  p.Run(1500);
  EXPECT_TRUE(p.calls.empty());
  EXPECT_EQ(p.S(0).GetCallState(), CallState::kFinished);
  // The other line turns out to be noise: the finished call is handed over at the next poll.
  p.rig.Line(0)->sent.clear();
  p.rig.Line(1)->PeerSends("x", 0);
  p.Run(2000, [&] { return !p.calls.empty(); });
  ASSERT_EQ(p.calls.size(), 1u);
  EXPECT_EQ(p.calls[0].port, 0);
  EXPECT_EQ(p.calls[0].capture, "REPORT 1\r\r\n");
  EXPECT_TRUE(p.calls[0].report);
  EXPECT_FALSE(p.calls[0].alarmLines);
  EXPECT_EQ(p.S(0).GetCallState(), CallState::kIdle);
  EXPECT_EQ(p.rig.Line(0)->Written(), "AT\r");
  EXPECT_EQ(p.rig.Line(0)->dtrChanges, (std::vector<bool>{false, true}));
  EXPECT_EQ(p.rig.Line(1)->dtrChanges, (std::vector<bool>{false, true}));
  p.Run(1500);
  EXPECT_EQ(p.S(0).CurrentStep(), Step::kListen);
}

TEST(SessionPoller, NoiseOnAnotherLineNeverHoldsBackAFinishedCall) {
  PollerRig p;
  for (int i = 0; i < 200; ++i) p.rig.Line(1)->PeerSends("noise", 100 * i);
  p.rig.Line(0)->PeerSends("RS", 200);
  p.rig.Line(0)->PeerSends("A1,B2\r\n", 2500);
  ASSERT_TRUE(p.Run(60'000, [&] { return !p.calls.empty(); }));
  EXPECT_TRUE(p.calls[0].alarmLines);
  EXPECT_FALSE(p.calls[0].report);
}

TEST(SessionPoller, NewDayWithQuietLinesDoesNothing) {
  PollerRig p;
  p.rig.Run(7000);  // the listens end, nobody re-arms them
  ASSERT_EQ(p.S(0).CurrentStep(), Step::kEnd);
  EXPECT_EQ(p.poller.Poll(true), 1);
  EXPECT_EQ(p.S(0).CurrentStep(), Step::kEnd);
  EXPECT_EQ(p.poller.Poll(false), 0);
  EXPECT_EQ(p.S(0).CurrentStep(), Step::kListen);
}

}  // namespace
}  // namespace korv::test
