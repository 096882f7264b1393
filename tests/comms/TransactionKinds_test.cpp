// The kind table and the device-type time-outs.
#include <gtest/gtest.h>

#include <vector>

#include "comms/LoggerComms.h"
#include "comms/TransactionKinds.h"
#include "comms/support/EngineRig.h"

namespace korv::test {
namespace {

// Only the first count entries are taken, so any entries beyond count do not show in the result.
std::vector<int> Steps(const KindScript& k) {
  std::vector<int> s;
  for (int i = 0; i < k.count; ++i) s.push_back(k.steps[static_cast<std::size_t>(i)].step);
  return s;
}

// Each row gives a kind and a block acknowledgement mode with the steps and capture files it must
// yield. Kind 4 gains step 9 only in mode 1. Kinds 15 and 25 and the out-of-range -1 all give an
// empty script with no capture.
TEST(TransactionKinds, ScriptsAndCaptureFiles) {
  const struct {
    int kind;
    int blockAckMode;
    std::vector<int> steps;
    CaptureFiles capture;
  } table[] = {
      {0, 0, {0, 3}, CaptureFiles::kBoth},           {2, 0, {0, 2, 1, 3}, CaptureFiles::kBoth},
      {4, 0, {0, 2, 8}, CaptureFiles::kNoCapture},   {4, 1, {0, 2, 8, 9}, CaptureFiles::kNoCapture},
      {5, 0, {0}, CaptureFiles::kNoCapture},         {10, 0, {0, 16}, CaptureFiles::kRecordsText},
      {14, 0, {0, 19, 20, 8}, CaptureFiles::kNoCapture}, {15, 0, {}, CaptureFiles::kNoCapture},
      {16, 0, {0, 19, 20, 22}, CaptureFiles::kNoCapture}, {17, 0, {0, 24}, CaptureFiles::kRecordsText},
      {20, 0, {0, 27, 18}, CaptureFiles::kBoth},     {21, 0, {16}, CaptureFiles::kRecordsText},
      {23, 0, {0, 29}, CaptureFiles::kBoth},         {24, 0, {2}, CaptureFiles::kNoCapture},
      {25, 0, {}, CaptureFiles::kNoCapture},         {-1, 0, {}, CaptureFiles::kNoCapture},
  };
  for (const auto& row : table) {
    const KindScript k = ScriptOfKind(row.kind, row.blockAckMode);
    EXPECT_EQ(Steps(k), row.steps) << "kind " << row.kind;
    EXPECT_EQ(k.capture, row.capture) << "kind " << row.kind;
  }
  // The third step of kind 14, step 20, carries a 200 ms delay.
  EXPECT_EQ(ScriptOfKind(14, 0).steps[2].delayMs, 200);
  EXPECT_EQ(ScriptOfKind(11, 0).preparation, KindPreparation::kPacket);
  EXPECT_EQ(ScriptOfKind(7, 0).preparation, KindPreparation::kHexList);
  EXPECT_EQ(ScriptOfKind(16, 0).preparation, KindPreparation::kStoredData);
}

TEST(TransactionKinds, LeadDelayComesFirst) {
  TempFolder dir;
  EngineRig inFolder(0, dir.Path());
  // The 1500 given to Tx puts a kDelay ahead of the send and capture steps of kind 10.
  Tx(10, "U", 6, 0, 1500).StartOn(*inFolder.engine);
  EXPECT_EQ(inFolder.engine->StepAt(0), Step::kDelay);
  EXPECT_EQ(inFolder.engine->StepAt(1), Step::kSendCommand);
  EXPECT_EQ(inFolder.engine->StepAt(2), Step::kCaptureLines);
  EXPECT_EQ(inFolder.engine->StepAt(3), Step::kEnd);
  // An index past the end of the script reads as kEnd.
  EXPECT_EQ(inFolder.engine->StepAt(10), Step::kEnd);
}

// Device types 8 and 17 give 10 and 40 s for the reply, logger command and block time-outs. Types
// 0, 1 and 9 give 5, 5 and 10. Every type gets 8 s for the modem.
TEST(LoggerComms, TimeoutsByDeviceType) {
  const struct {
    int deviceType, reply, command, modem, block;
  } table[] = {{8, 10, 10, 8, 10}, {17, 40, 40, 8, 40}, {0, 5, 5, 8, 10}, {1, 5, 5, 8, 10}, {9, 5, 5, 8, 10}};
  for (const auto& row : table) {
    CLoggerComms engine(row.deviceType);
    EXPECT_EQ(engine.DeviceType(), row.deviceType);
    EXPECT_EQ(engine.ReplyTimeout(), row.reply) << row.deviceType;
    EXPECT_EQ(engine.LoggerCommandTimeout(), row.command) << row.deviceType;
    EXPECT_EQ(engine.ModemCommandTimeout(), row.modem) << row.deviceType;
    EXPECT_EQ(engine.BlockTimeout(), row.block) << row.deviceType;
  }
}

}  // namespace
}  // namespace korv::test
