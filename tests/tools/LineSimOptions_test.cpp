// The simulator's command line.
#include <gtest/gtest.h>

#include "tools/linesim/ModemSim.h"
#include "tools/linesim/Options.h"
#include "tools/linesim/SimSetup.h"

namespace korv::linesim {
namespace {

// --first-call and --every take seconds, so 0.25 becomes 250 ms and 30 becomes 30000 ms, while
// --slow is already in milliseconds.
TEST(LineSimOptions, ReadsEveryKindOfValue) {
  std::string error;
  const auto o = ParseOptions({"--device", "gsm", "--call", "stars", "--first-call", "0.25",
                               "--every", "30", "--calls", "3", "--slow", "800", "--silent",
                               "--errors", "--noise", "500", "--hangup-after", "12", "--trace"},
                              error);
  ASSERT_TRUE(o) << error;
  EXPECT_EQ(o->device, DeviceKind::Gsm);
  EXPECT_EQ(o->mode, CallMode::Stars);
  EXPECT_EQ(o->firstCallMs, 250);
  EXPECT_EQ(o->everyMs, 30000);
  EXPECT_EQ(o->maxCalls, 3);
  EXPECT_EQ(o->faults.replyDelayMs, 800);
  EXPECT_TRUE(o->faults.silent);
  EXPECT_TRUE(o->faults.errorReplies);
  EXPECT_EQ(o->noisePeriodMs, 500);
  EXPECT_EQ(o->hangUpAfterBytes, 12);
  EXPECT_TRUE(o->trace);
}

TEST(LineSimOptions, RefusesWhatItDoesNotKnow) {
  // These cover an unknown device, an unknown call mode, a negative time, a non-number, a missing
  // value, an unknown flag and a fraction where a whole number is needed. Each one must be refused
  // with a message.
  const std::vector<std::vector<std::string>> bad{
      {"--device", "fax"}, {"--call", "rx"}, {"--first-call", "-1"}, {"--every", "soon"},
      {"--calls"},         {"--bogus"},      {"--slow", "1.5"},
  };
  for (const auto& args : bad) {
    std::string error;
    EXPECT_FALSE(ParseOptions(args, error)) << args[0];
    EXPECT_FALSE(error.empty());
  }
}

TEST(LineSimOptions, GsmAnswersByItselfUnlessTold) {
  std::string error;
  // Register 0 is the ring count to answer on. The GSM device answers on the first ring and Hayes
  // not at all, unless --rings sets it.
  auto gsm = MakeDevice(*ParseOptions({"--device", "gsm"}, error));
  EXPECT_EQ(static_cast<ModemSim&>(*gsm).Register(0), 1);
  auto hayes = MakeDevice(*ParseOptions({"--device", "hayes"}, error));
  EXPECT_EQ(static_cast<ModemSim&>(*hayes).Register(0), 0);
  auto told = MakeDevice(*ParseOptions({"--device", "gsm", "--rings", "3"}, error));
  EXPECT_EQ(static_cast<ModemSim&>(*told).Register(0), 3);
}

TEST(LineSimOptions, EarlyHangUpIsHalfTheReport) {
  std::string error;
  // Half of the 8-byte report gives 4.
  const auto settings = MakeLoggerSettings(*ParseOptions({"--hangup-early"}, error), "12345678");
  EXPECT_EQ(settings.hangUpAfterBytes, 4);
}

}  // namespace
}  // namespace korv::linesim
