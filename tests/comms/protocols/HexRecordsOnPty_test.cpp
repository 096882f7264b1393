// The Intel-HEX records and the text commands that carry them, against a scripted logger on a
// pseudo-terminal: each retry limit run to its end, each step against a silent line, the 'A'
// record answers and data replies, and a sequence gap in each receiver.
#include <gtest/gtest.h>

#include "comms/protocols/HexRecords.h"
#include "comms/support/LineCase.h"
#include "comms/support/LoggerBytes.h"

namespace korv::test {
namespace {

constexpr char kAck = '\x06';
constexpr char kNak = '\x15';
constexpr double kCommandTimeout = 5;  // the logger command time-out of device type 0

// The record the receiver sends for data (no CR outside CR mode), with the extra byte when not 0.
std::string SentRecord(const Bytes& data, std::uint16_t address, std::uint8_t extraByte = 0) {
  return hex::BuildHexRecords(data, false, address, extraByte, false).front();
}

// The 42-byte record of the records capture file for one received record.
std::string Stored(const Bytes& data, std::uint16_t address, std::uint8_t type = 0) {
  std::string r(hex::kRecordSize, '\0');
  r[0] = static_cast<char>(data.size());
  r[2] = static_cast<char>(address & 0xFF);
  r[3] = static_cast<char>(address >> 8);
  r[4] = static_cast<char>(type);
  Bytes summed{static_cast<std::uint8_t>(data.size()), static_cast<std::uint8_t>(address >> 8),
               static_cast<std::uint8_t>(address & 0xFF), type};
  summed.insert(summed.end(), data.begin(), data.end());
  std::copy(data.begin(), data.end(), r.begin() + 6);
  r[6 + data.size()] = static_cast<char>(hex::Checksum(summed));
  return r;
}
std::string StoredReply(char letter, const Bytes& data) {
  Bytes body{static_cast<std::uint8_t>(letter)};
  body.insert(body.end(), data.begin(), data.end());
  return Stored(body, 0);
}
const std::string kStoredEnd = Stored({}, 0, 1);

// A transaction of one kind with the receiver's HEX list (kinds 6 and 8: send and wait for 'A'
// records and data replies) or a command (kind 0: send, then receive). The engine reads the
// records only while it starts.
void Start(PtyEngineRig& rig, int kind, const Bytes& data, std::uint16_t address, std::uint8_t extraByte,
           std::uint8_t hexAckMode, std::uint8_t blockAckMode, const std::string& command = {}) {
  Tx tx(kind, command, static_cast<int>(kCommandTimeout));
  tx.kind.data = data.data();
  tx.kind.dataLength = static_cast<std::uint32_t>(data.size());
  tx.kind.startAddress = address;
  tx.kind.extraByte = extraByte;
  tx.record.hexAckMode = hexAckMode;
  tx.record.blockAckMode = blockAckMode;
  tx.StartOn(*rig.engine);
}

// ---- Records sent to the logger ----

class HexSending : public testing::TestWithParam<LineCase> {};
TEST_P(HexSending, BytesResultsAndWaits) { RunLineCase(GetParam()); }

std::vector<LineCase> SendingCases() {
  const Bytes data = Pattern(16);
  const std::string record = SentRecord(data, 0);
  const std::string nak(1, kNak);
  // Sent with an extra byte, a record is acknowledged with the address after its data.
  const std::string extra = SentRecord(data, 0x0200, 5);
  const std::string taken = ARecord(0x0210) + "\r\n";
  const std::string mismatch = ARecord(0x0211) + "\r\n";
  const std::string reply = DataReply('M', Pattern(8, 3));
  const auto zCommand = [data](PtyEngineRig& rig) {
    rig.logger.On(".KVX10Z", "u");
    rig.engine->SendCommand10('Z', 0, data, 1, {});
  };
  const auto withAnswers = [data](PtyEngineRig& rig, int kind) { Start(rig, kind, data, 0x0200, 5, 0, 2); };
  return {
      LineCase("RefusedFourTimesThenRunsIntoItsTimeOut",
               [=](PtyEngineRig& rig) {
                 rig.logger.On(record, nak, -1);
                 zCommand(rig);
               })
          .Ends({Result::kStepTimeout})
          .Sends(".KVX10Z" + Times(record, 5))
          .WaitsSilent(kCommandTimeout),
      LineCase("RefusedFourTimesThenTaken",
               [=](PtyEngineRig& rig) {
                 rig.logger.On(record, nak, 4);
                 rig.logger.On(record, std::string(1, kAck));
                 zCommand(rig);
               })
          .Ends({Result::kSuccess})
          .Sends(".KVX10Z" + Times(record, 5) + ":00000001FF"),
      LineCase("SilentAfterTheRecordRunsIntoItsTimeOut", zCommand)
          .Ends({Result::kStepTimeout})
          .Sends(".KVX10Z" + record)
          .WaitsSilent(kCommandTimeout),
      LineCase("ARecordMismatchedFourTimesThenRunsIntoItsTimeOut",
               [=](PtyEngineRig& rig) {
                 rig.logger.On(extra, mismatch, -1);
                 withAnswers(rig, 6);
               })
          .Ends({Result::kStepTimeout})
          .Sends(Times(extra, 5))
          .WaitsSilent(kCommandTimeout),
      LineCase("ARecordMismatchedFourTimesThenMatched",
               [=](PtyEngineRig& rig) {
                 rig.logger.On(extra, mismatch, 4);
                 rig.logger.On(extra, {{20, taken}, {300, reply}});
                 withAnswers(rig, 6);
               })
          .Ends({Result::kSuccess})
          .Sends(Times(extra, 5))
          .Captures(StoredReply('M', Pattern(8, 3))),
      // Without any answer the wait for the 'A' record is made longer four times, the record is
      // not sent again.
      LineCase("SilentAfterTheRecordWaitsFiveTimeOuts", [=](PtyEngineRig& rig) { withAnswers(rig, 6); })
          .Ends({Result::kStepTimeout})
          .Sends(extra)
          .WaitsSilent(5 * kCommandTimeout - 0.5),
      LineCase("ARecordThenADataReplyKind6",
               [=](PtyEngineRig& rig) {
                 rig.logger.On(extra, {{20, taken}, {300, reply}});
                 withAnswers(rig, 6);
               })
          .Ends({Result::kSuccess})
          .Sends(extra)
          .Captures(StoredReply('M', Pattern(8, 3))),
      LineCase("ARecordThenADataReplyKind8",
               [=](PtyEngineRig& rig) {
                 rig.logger.On(extra, {{20, taken}, {300, reply}});
                 withAnswers(rig, 8);
               })
          .Ends({Result::kSuccess})
          .Sends(extra)
          .Captures(StoredReply('M', Pattern(8, 3))),
      LineCase("DataReplyInPlaceOfTheARecord",
               [=](PtyEngineRig& rig) {
                 rig.logger.On(extra, DataReply('h', Pattern(4)));
                 withAnswers(rig, 6);
               })
          .Ends({Result::kSuccess})
          .Sends(extra)
          .Captures(StoredReply('h', Pattern(4))),
      LineCase("ARecordButNoDataReply",
               [=](PtyEngineRig& rig) {
                 rig.logger.On(extra, taken);
                 withAnswers(rig, 8);
               })
          .Ends({Result::kStepTimeout})
          .Sends(extra)
          .WaitsSilent(kCommandTimeout)
          .Captures(""),
  };
}

INSTANTIATE_TEST_SUITE_P(Logger, HexSending, testing::ValuesIn(SendingCases()), CaseName);

// ---- Records received from the logger ----

class HexReceiving : public testing::TestWithParam<LineCase> {};
TEST_P(HexReceiving, BytesResultsAndWaits) { RunLineCase(GetParam()); }

std::vector<LineCase> ReceivingCases() {
  const Bytes a = Pattern(16), b = Pattern(16, 5), c = Pattern(16, 9);
  const std::string ack(1, kAck), nak(1, kNak);
  // ACK/NAK characters: a text command with type argument 1.
  const auto hCommand = [](PtyEngineRig& rig) { rig.engine->SendCommand10('H', 0, {}, 1, {}); };
  // 'A' records (mode 2), and no acknowledgement at all (mode 0: the raw capture is parsed once
  // the transfer has ended).
  const auto get = [](PtyEngineRig& rig, std::uint8_t mode) { Start(rig, 0, {}, 0, 0, mode, 1, "GET"); };
  // Acknowledged in mode 2 with the record's last address, which is also the next one expected.
  const std::string lastOfA = ARecord(0x100F);
  return {
      LineCase("AckCharsGoodCopyAfterFourBadChecksums",
               [=](PtyEngineRig& rig) {
                 rig.logger.On(".KVX10H", SpoiledHexRecord(a, 0x1000));
                 rig.logger.On(nak, SpoiledHexRecord(a, 0x1000), 3);
                 rig.logger.On(nak, HexRecords(a, 0x1000));
                 rig.logger.On(ack, kEndRecord);
                 hCommand(rig);
               })
          .Ends({Result::kSuccess})
          // The end record is acknowledged as soon as its type is read, and again when it is whole.
          .Sends(".KVX10H" + Times(nak, 4) + Times(ack, 3))
          .Captures(Stored(a, 0x1000) + kStoredEnd),
      LineCase("AckCharsGapRefusedAndKeptToTheEnd",
               [=](PtyEngineRig& rig) {
                 rig.logger.On(".KVX10H", HexRecords(a, 0x1000));
                 rig.logger.On(ack, HexRecords(b, 0x1030));
                 rig.logger.On(nak, kEndRecord);
                 hCommand(rig);
               })
          .Ends({Result::kSequenceGap})
          .Sends(".KVX10H" + ack + nak + ack + ack)
          .Captures(Stored(a, 0x1000) + kStoredEnd),
      LineCase("AckCharsSilentLine", hCommand)
          .Ends({Result::kStepTimeout})
          .Sends(".KVX10H")
          .WaitsSilent(kCommandTimeout)
          .Captures(""),
      LineCase("ARecordsGoodCopyAfterFourRefusalsAnsweredAtOnce",
               [=](PtyEngineRig& rig) {
                 rig.logger.On("GET", SpoiledHexRecord(a, 0x1000));
                 rig.logger.On(ARecord(0x1000), SpoiledHexRecord(a, 0x1000), 3);
                 rig.logger.On(ARecord(0x1000), HexRecords(a, 0x1000));
                 rig.logger.On(lastOfA, kEndRecord);
                 get(rig, 2);
               })
          .Ends({Result::kSuccess})
          .Sends("GET" + Times(ARecord(0x1000), 4) + lastOfA + ARecord(0xFFFF))
          .Captures(Stored(a, 0x1000) + kStoredEnd),
      LineCase("ARecordsSentAgainFourTimesOnASilentLine",
               [=](PtyEngineRig& rig) {
                 rig.logger.On("GET", HexRecords(a, 0x1000));
                 get(rig, 2);
               })
          .Ends({Result::kStepTimeout})
          .Sends("GET" + Times(lastOfA, 5))
          .WaitsSilent(kCommandTimeout)
          .Captures(Stored(a, 0x1000)),
      LineCase("ARecordsGapRefusedWithTheAddressExpected",
               [=](PtyEngineRig& rig) {
                 rig.logger.On("GET", HexRecords(a, 0x1000));
                 rig.logger.On(lastOfA, HexRecords(b, 0x1030));
                 rig.logger.On(lastOfA, kEndRecord);
                 get(rig, 2);
               })
          .Ends({Result::kSequenceGap})
          .Sends("GET" + lastOfA + lastOfA + ARecord(0xFFFF))
          .Captures(Stored(a, 0x1000) + kStoredEnd),
      LineCase("RawJumpKeepingTheLowByteToleratedOnce",
               [=](PtyEngineRig& rig) {
                 rig.logger.On("GET", HexRecords(a, 0x1000) + HexRecords(b, 0x1110) + kEndRecord);
                 get(rig, 0);
               })
          .Ends({Result::kSuccess})
          .Sends("GET")
          .Captures(Stored(a, 0x1000) + Stored(b, 0x1110) + kStoredEnd),
      LineCase("RawSecondJumpWithinNineRecordsIsAGap",
               [=](PtyEngineRig& rig) {
                 rig.logger.On("GET", HexRecords(a, 0x1000) + HexRecords(b, 0x1110) + HexRecords(c, 0x1220) + kEndRecord);
                 get(rig, 0);
               })
          .Ends({Result::kSequenceGap})
          .Sends("GET")
          .Captures(Stored(a, 0x1000) + Stored(b, 0x1110) + kStoredEnd),
      LineCase("RawJumpChangingTheLowByteIsAGap",
               [=](PtyEngineRig& rig) {
                 rig.logger.On("GET", HexRecords(a, 0x1000) + HexRecords(b, 0x1130) + kEndRecord);
                 get(rig, 0);
               })
          .Ends({Result::kSequenceGap})
          .Sends("GET")
          .Captures(Stored(a, 0x1000) + kStoredEnd),
      LineCase("RawSilentLine", [=](PtyEngineRig& rig) { get(rig, 0); })
          .Ends({Result::kStepTimeout})
          .Sends("GET")
          .WaitsSilent(kCommandTimeout)
          .Captures(""),
  };
}

INSTANTIATE_TEST_SUITE_P(Logger, HexReceiving, testing::ValuesIn(ReceivingCases()), CaseName);

// ---- The text command steps around the records ----

class TextCommandSteps : public testing::TestWithParam<LineCase> {};
TEST_P(TextCommandSteps, BytesResultsAndWaits) { RunLineCase(GetParam()); }

std::vector<LineCase> TextCases() {
  const Bytes data = Pattern(45);
  const auto zCommand = [data](PtyEngineRig& rig) { rig.engine->SendCommand10('Z', 0, data, 1, {}); };
  return {
      LineCase("PromptNeverComes", zCommand)
          .Ends({Result::kStepTimeout})
          .Sends(".KVX10Z")
          .WaitsSilent(kCommandTimeout),
      LineCase("AnotherCharacterInPlaceOfThePrompt",
               [=](PtyEngineRig& rig) {
                 rig.logger.On(".KVX10Z", "x");
                 zCommand(rig);
               })
          .Ends({Result::kUnexpectedChar})
          .Sends(".KVX10Z")
          .WaitsSilent(kCommandTimeout),
      LineCase("StoredDataInPiecesAfterThePrompt",
               [=](PtyEngineRig& rig) {
                 rig.logger.On(".BSC10W", "U");
                 rig.engine->SendCommand50('W', data, {}, 0);
               })
          .Ends({Result::kSuccess})
          .Sends(".BSC10W" + Str(data)),
  };
}

INSTANTIATE_TEST_SUITE_P(Logger, TextCommandSteps, testing::ValuesIn(TextCases()), CaseName);

}  // namespace
}  // namespace korv::test
