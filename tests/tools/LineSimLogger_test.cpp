// The simulated logger: its announcements, the answer it waits for, its report and its faults.
#include <gtest/gtest.h>

#include "tools/linesim/LoggerSim.h"
#include "tools/linesim/NoiseSim.h"

namespace korv::linesim {
namespace {

// The first call is due at 0 and the announcement comes 1 s after connecting. Each announcement
// waits 5 s for an answer. Stars come 500 ms before the report, and the report goes in 4-byte
// chunks 100 ms apart.
LoggerSettings Settings(CallMode mode) {
  LoggerSettings s;
  s.mode = mode;
  s.firstCallMs = 0;
  s.announceDelayMs = 1000;
  s.answerWaitMs = 5000;
  s.starsLeadMs = 500;
  s.report = "0123456789";
  s.chunkBytes = 4;
  s.chunkGapMs = 100;
  return s;
}

std::string Tick(LoggerSim& logger, Millis t) {
  logger.Poll(t);
  return logger.TakeOutput();
}

// A logger whose first call was connected at time 0.
LoggerSim Connected(const LoggerSettings& settings) {
  // The Poll at time 0 is what makes the first call due.
  LoggerSim logger(settings, 0);
  Tick(logger, 0);
  EXPECT_TRUE(logger.WantsCall());
  logger.OnConnected(0);
  return logger;
}

TEST(LineSimLogger, AnnouncesWithRuAndSendsTheReportInChunksOnceAnswered) {
  LoggerSim logger = Connected(Settings(CallMode::ReportU));
  EXPECT_EQ(Tick(logger, 999), "");
  EXPECT_EQ(Tick(logger, 1000), "RU");
  logger.OnData("S", 1100);  // not the answer it waits for
  EXPECT_EQ(Tick(logger, 1100), "");
  logger.OnData("U", 1200);
  // The first chunk goes at once on the answer, then one every 100 ms. The last chunk holds the
  // remaining two bytes.
  EXPECT_EQ(Tick(logger, 1200), "0123");
  EXPECT_EQ(Tick(logger, 1300), "4567");
  EXPECT_EQ(Tick(logger, 1400), "89");
  EXPECT_EQ(logger.GetState(), LoggerSim::State::Lingering);
  EXPECT_FALSE(logger.WantsHangUp());
}

TEST(LineSimLogger, RsWaitsForS) {
  LoggerSim logger = Connected(Settings(CallMode::LinesS));
  EXPECT_EQ(Tick(logger, 1000), "RS");
  logger.OnData("U", 1100);
  EXPECT_EQ(Tick(logger, 1100), "");
  logger.OnData("S", 2600);
  EXPECT_EQ(Tick(logger, 2600), "0123");
}

TEST(LineSimLogger, StarsNeedNoAnswer) {
  LoggerSim logger = Connected(Settings(CallMode::Stars));
  // The report starts 500 ms after the stars (1000 + 500), with no answer needed.
  EXPECT_EQ(Tick(logger, 1000), "*****");
  EXPECT_EQ(Tick(logger, 1499), "");
  EXPECT_EQ(Tick(logger, 1500), "0123");
}

TEST(LineSimLogger, AnnouncesAgainThenGivesUp) {
  LoggerSim logger = Connected(Settings(CallMode::ReportU));
  EXPECT_EQ(Tick(logger, 1000), "RU");
  EXPECT_EQ(Tick(logger, 5999), "");
  // Unanswered announcements repeat every 5000 ms, at 1000, 6000 and 11000. After the third one
  // lapses at 16000, the logger wants to hang up.
  EXPECT_EQ(Tick(logger, 6000), "RU");
  EXPECT_EQ(Tick(logger, 11000), "RU");
  EXPECT_FALSE(logger.WantsHangUp());
  Tick(logger, 16000);
  EXPECT_TRUE(logger.WantsHangUp());
  logger.OnDisconnected(16000);
  EXPECT_TRUE(logger.Finished());
  EXPECT_EQ(logger.CallsDone(), 1);
}

TEST(LineSimLogger, HangsUpEarlyAfterTheGivenBytes) {
  LoggerSettings s = Settings(CallMode::Stars);
  s.hangUpAfterBytes = 6;
  LoggerSim logger = Connected(s);
  std::string sent;
  for (Millis t = 1000; t < 3000; t += 100) sent += Tick(logger, t);
  // The five stars are not counted: hang-up comes after six report bytes.
  EXPECT_EQ(sent, "*****012345");
  EXPECT_TRUE(logger.WantsHangUp());
}

TEST(LineSimLogger, CallsAgainEveryPeriodUpToTheLimit) {
  LoggerSettings s = Settings(CallMode::ReportU);
  s.firstCallMs = 100;
  s.everyMs = 30000;
  s.maxCalls = 2;
  s.ringTimeoutMs = 10000;
  LoggerSim logger(s, 0);
  Tick(logger, 99);
  EXPECT_FALSE(logger.WantsCall());
  Tick(logger, 100);
  EXPECT_TRUE(logger.WantsCall());
  // 100 plus the 10000 ms ring timeout gives 10100.
  Tick(logger, 10100);  // nobody answered: the call is given up
  EXPECT_FALSE(logger.WantsCall());
  Tick(logger, 40099);
  EXPECT_FALSE(logger.WantsCall());
  Tick(logger, 40100);
  // The next call is due 30000 ms after the given-up call ended (10100 + 30000), not after it
  // began. The unanswered call still counts toward CallsDone.
  EXPECT_TRUE(logger.WantsCall());
  logger.OnConnected(40200);
  logger.OnDisconnected(41000);
  EXPECT_EQ(logger.CallsDone(), 2);
  EXPECT_TRUE(logger.Finished());
}

TEST(LineSimNoise, BurstsOnTimeAndNeverLikeACall) {
  NoiseSim noise(100, 7, 0);
  EXPECT_EQ(noise.Poll(99), "");
  std::string all;
  for (Millis t = 100; t <= 100000; t += 100) {
    const std::string burst = noise.Poll(t);
    ASSERT_GE(burst.size(), 1u);
    ASSERT_LE(burst.size(), 8u);
    all += burst;
  }
  // Noise never holds R, U, S or '*', so it cannot be taken for an announcement.
  EXPECT_EQ(all.find_first_of("RUS*"), std::string::npos);
}

}  // namespace
}  // namespace korv::linesim
