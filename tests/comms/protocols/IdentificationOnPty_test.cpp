// Logger identification and baud probing against a scripted logger on a pseudo-terminal: each
// attempt's command, line speed and time-out, the alternate walk after an answered probe, the
// 384-byte fallback of the block identification, and the device type's own time-outs once a
// walk has ended, however it ended.
#include <gtest/gtest.h>

#include "comms/protocols/BinaryCommands.h"
#include "comms/protocols/LineFrames.h"
#include "comms/support/LineCase.h"
#include "comms/support/LoggerBytes.h"

namespace korv::test {
namespace {

const std::string kProbe = "AAAAAAAA\r";  // the 9600-baud probe of device type 1, in CR mode
const std::string kBinaryH = Str(commands::BuildBinaryFrame(Bytes{0x02, 'H', 0}));
const std::string kLineFrameIdent = Str(frames::BuildRequestFrame(' ', {}));

// 12 header bytes, then an identification record of `size` bytes with the given model byte
// (byte 0) and byte 200.
Bytes IdentData(std::size_t size, std::uint8_t model, std::uint8_t byte200 = 0) {
  Bytes data(12, 0xEE);
  Bytes record = Pattern(size, 5);
  record[0] = model;
  if (size > 200) record[200] = byte200;
  data.insert(data.end(), record.begin(), record.end());
  return data;
}

// The data in blocks of at most 200 bytes, each with the receiver's answer to it, then the end
// block and its answer.
std::vector<std::pair<std::string, std::string>> BlocksAndAnswers(const Bytes& data) {
  std::vector<std::pair<std::string, std::string>> out;
  for (std::size_t at = 0; at < data.size(); at += 200) {
    const std::size_t n = std::min<std::size_t>(200, data.size() - at);
    const Bytes piece(data.begin() + static_cast<std::ptrdiff_t>(at), data.begin() + static_cast<std::ptrdiff_t>(at + n));
    out.emplace_back(Block(0x00, static_cast<std::uint32_t>(at), piece), BlockAnswer(static_cast<std::uint32_t>(at + n), 6));
  }
  const auto total = static_cast<std::uint32_t>(data.size());
  out.emplace_back(Block(0x01, total, {}), BlockAnswer(total, 6));
  return out;
}
// The logger answers `hear` with the data, a block after each answer of the receiver.
void AnswerInBlocks(ScriptedLogger& logger, const std::string& hear, const Bytes& data) {
  std::string heard = hear;
  for (const auto& [block, answer] : BlocksAndAnswers(data)) {
    logger.On(heard, block);
    heard = answer;
  }
}
// What the receiver answers to those blocks.
std::string Answers(const Bytes& data) {
  std::string all;
  for (const auto& [block, answer] : BlocksAndAnswers(data)) all += answer;
  return all;
}

struct WalkCase {
  LineCase line;
  int loggerType = -1;             // -1: not looked at
  std::vector<int> bauds;          // every line speed set, the port's opening first
  std::vector<double> waits = {};  // seconds of silence before each transaction end, when given
};
void PrintTo(const WalkCase& c, std::ostream* os) { *os << c.line.name; }
std::string WalkName(const testing::TestParamInfo<WalkCase>& info) { return info.param.line.name; }

void ExpectWaits(const PtyEngineRig& rig, const std::vector<double>& waits) {
  if (waits.empty()) return;
  const auto& ends = rig.engine->endTimes;
  ASSERT_EQ(ends.size(), waits.size());
  for (std::size_t i = 0; i < ends.size(); ++i) {
    std::int64_t lastByte = -1;
    for (const SentChunk& c : rig.port->written) {
      if (c.atMs <= ends[i]) lastByte = c.atMs;
    }
    EXPECT_NEAR(static_cast<double>(ends[i] - lastByte), waits[i] * 1000, 200) << "transaction " << i;
  }
}

// After a walk, however it ended: the device type's own time-outs are back, and the next command
// on the (now silent) line ends once, after the device type's command time-out.
void ExpectDeviceTimeouts(PtyEngineRig& rig, int deviceType) {
  const CLoggerComms fresh(deviceType, rig.env);
  EXPECT_EQ(rig.engine->ReplyTimeout(), fresh.ReplyTimeout());
  EXPECT_EQ(rig.engine->LoggerCommandTimeout(), fresh.LoggerCommandTimeout());
  EXPECT_EQ(rig.engine->BlockTimeout(), fresh.BlockTimeout());
  const std::size_t ends = rig.engine->endResults.size();
  const std::size_t sentBefore = rig.Sent().size();
  ASSERT_TRUE(rig.engine->SendCommand10('H', 0, {}, 1, {}));
  rig.Run();
  const std::string command = rig.Sent().substr(sentBefore);
  EXPECT_EQ(Shown(command), Shown(rig.engine->CrMode() ? ".KVX10H\r" : ".KVX10H")) << "no attempt follows it";
  ASSERT_EQ(rig.engine->endResults.size(), ends + 1);
  EXPECT_EQ(rig.engine->endResults.back(), Result::kStepTimeout);
  const std::int64_t waited = rig.engine->endTimes.back() - rig.port->written.back().atMs;
  EXPECT_NEAR(static_cast<double>(waited), fresh.LoggerCommandTimeout() * 1000.0, 200);
}

// ---- Identification ----

class Identification : public testing::TestWithParam<WalkCase> {};

TEST_P(Identification, AttemptsBytesAndTheTimeOutsAfterwards) {
  const WalkCase& c = GetParam();
  const auto rig = RunLineCase(c.line);
  ASSERT_TRUE(rig->opened);
  EXPECT_FALSE(rig->engine->Identifying());
  EXPECT_EQ(rig->engine->LoggerType(), c.loggerType);
  EXPECT_EQ(rig->port->bauds, c.bauds);
  ExpectWaits(*rig, c.waits);
  ExpectDeviceTimeouts(*rig, c.line.deviceType);
}

void Identify(PtyEngineRig& rig) { rig.engine->StartIdentification(); }

// Device type 8 identifies by blocks: 12 header bytes and a record of `size` bytes.
LineCase BlockIdentification(std::string name, const Bytes& data) {
  return LineCase(std::move(name),
                  [data](PtyEngineRig& rig) {
                    AnswerInBlocks(rig.logger, kBinaryH, data);
                    Identify(rig);
                  })
      .OnDevice(8)
      .Ends({Result::kSuccess})
      .Sends(kBinaryH + Answers(data));
}

std::vector<WalkCase> IdentificationCases() {
  const Bytes alternate = IdentData(426, 2), model4 = IdentData(426, 4), tooShort = IdentData(300, 9);
  return {
      // The probe, then seven (type, baud) pairs, each waiting the 2 s command time-out of an
      // identification (the binary command 2 s more, the probe its own 1 s).
      {LineCase("SilentLoggerWalksEveryAttempt", Identify)
           .OnDevice(1)
           .Ends(std::vector<int>(8, Result::kStepTimeout))
           .Sends(kProbe + kBinaryH + kLineFrameIdent + ".KVX10H\r" + "KVX20H\r" + ".KVX10H\r" + ".KVX10H\r" + kBinaryH)
           .WaitsSilent(4),
       255, {9600, 9600, 19200, 19200, 9600, 9600, 19200, 1200, 115200}, {1, 4, 2, 2, 2, 2, 2, 2}},
      {LineCase("IdentifiedAtTheFirstPair",
                [=](PtyEngineRig& rig) {
                  AnswerInBlocks(rig.logger, kBinaryH, model4);
                  Identify(rig);
                })
           .OnDevice(1)
           .Ends({Result::kStepTimeout, Result::kSuccess})
           .Sends(kProbe + kBinaryH + Answers(model4)),
       67, {9600, 9600, 19200}},
      // An answered probe selects the second table: type 66 (read as 56) whose record names a
      // model of 3 or less goes on to type 14, which its line-frame answer confirms.
      {LineCase("AnsweredProbeTakesTheAlternateWalk",
                [=](PtyEngineRig& rig) {
                  rig.logger.On(kProbe, "A");
                  AnswerInBlocks(rig.logger, kBinaryH, alternate);
                  rig.logger.On(kLineFrameIdent, ReplyFrame(' ', {0x8A, 0x05, 0, 0, 0, 0}));
                  Identify(rig);
                })
           .OnDevice(1)
           .Ends({Result::kSuccess, Result::kSuccess, Result::kSuccess})
           .Sends(kProbe + kBinaryH + Answers(alternate) + kLineFrameIdent),
       14, {9600, 9600, 9600, 9600}},
      {BlockIdentification("FallbackOf384BytesWithModel9IsType10", IdentData(384, 9)), 10, {9600}},
      {BlockIdentification("FallbackOf384BytesWithByte200Of3IsType62", IdentData(384, 1, '3')), 62, {9600}},
      {BlockIdentification("FallbackOf384BytesOtherwiseIsType61", IdentData(384, 1, '2')), 61, {9600}},
      {LineCase("RecordFittingNeitherReadGoesOn",
                [=](PtyEngineRig& rig) {
                  AnswerInBlocks(rig.logger, kBinaryH, tooShort);
                  Identify(rig);
                })
           .OnDevice(8)
           .Ends({Result::kSuccess, Result::kStepTimeout})
           .Sends(kBinaryH + Answers(tooShort) + ".KVX10H")
           .WaitsSilent(10),
       255, {9600}},
      {LineCase("AbortRequestedDuringAnAttempt",
                [](PtyEngineRig& rig) {
                  rig.logger.When(kBinaryH, [&rig] { rig.engine->RequestAbort(); });
                  Identify(rig);
                })
           .OnDevice(1)
           .Ends({Result::kStepTimeout, Result::kAborted})
           .Sends(kProbe + kBinaryH)
           .WaitsSilent(4),
       56, {9600, 9600, 19200}},
      // Stopped at once, without a transaction end: the walk is over all the same.
      {LineCase("AbortedDuringAnAttempt",
                [](PtyEngineRig& rig) {
                  rig.logger.When(kBinaryH, [&rig] { rig.engine->Abort(); });
                  Identify(rig);
                })
           .OnDevice(1)
           .Ends({Result::kStepTimeout})
           .Sends(kProbe + kBinaryH),
       56, {9600, 9600, 19200}},
  };
}

INSTANTIATE_TEST_SUITE_P(Logger, Identification, testing::ValuesIn(IdentificationCases()), WalkName);

// ---- Baud probing ----

class BaudProbing : public testing::TestWithParam<WalkCase> {};

TEST_P(BaudProbing, ProbesBytesAndTheTimeOutsAfterwards) {
  const WalkCase& c = GetParam();
  const auto rig = RunLineCase(c.line);
  ASSERT_TRUE(rig->opened);
  EXPECT_FALSE(rig->engine->Probing());
  EXPECT_EQ(rig->port->bauds, c.bauds);
  EXPECT_EQ(rig->engine->Baud(), c.bauds.back());
  ExpectWaits(*rig, c.waits);
  ExpectDeviceTimeouts(*rig, c.line.deviceType);
}

std::vector<WalkCase> ProbingCases() {
  const auto probe = [](PtyEngineRig& rig) { rig.engine->StartBaudProbing(); };
  return {
      {LineCase("SilentLoggerTriesFiveBauds", probe)
           .OnDevice(1)
           .Ends(std::vector<int>(5, Result::kStepTimeout))
           .Sends(".....")
           .WaitsSilent(3),
       -1, {9600, 9600, 19200, 1200, 300, 115200}, {3, 3, 3, 3, 3}},
      {LineCase("AnsweredAtTheThirdBaud",
                [=](PtyEngineRig& rig) {
                  rig.logger.On(".", "", 2);
                  rig.logger.On(".", "Z");
                  probe(rig);
                })
           .OnDevice(1)
           .Ends({Result::kStepTimeout, Result::kStepTimeout, Result::kSuccess})
           .Sends("...")
           .WaitsSilent(3),
       -1, {9600, 9600, 19200, 1200}},
      {LineCase("AbortedDuringTheSecondProbe",
                [=](PtyEngineRig& rig) {
                  rig.logger.On(".", "");
                  rig.logger.When(".", [&rig] { rig.engine->Abort(); });
                  probe(rig);
                })
           .OnDevice(1)
           .Ends({Result::kStepTimeout})
           .Sends("..")
           .WaitsSilent(3),
       -1, {9600, 9600, 19200}},
  };
}

INSTANTIATE_TEST_SUITE_P(Logger, BaudProbing, testing::ValuesIn(ProbingCases()), WalkName);

}  // namespace
}  // namespace korv::test
