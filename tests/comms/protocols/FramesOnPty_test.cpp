// Line-frame commands and CRC packets against a scripted logger on a pseudo-terminal: the reply
// each frame waits for (twice as long for a write), a read that goes on chunk by chunk until the
// logger falls silent, and packets until the one marked last.
#include <gtest/gtest.h>

#include "comms/protocols/CrcPackets.h"
#include "comms/protocols/LineFrames.h"
#include "comms/support/LineCase.h"
#include "comms/support/LoggerBytes.h"

namespace korv::test {
namespace {

constexpr double kCommandTimeout = 5;  // the logger command time-out of device type 0

// ---- Line-frame commands ----

class LineFrameCommands : public testing::TestWithParam<LineCase> {};
TEST_P(LineFrameCommands, BytesResultsAndWaits) { RunLineCase(GetParam()); }

// The data length follows the fields as two bytes, low byte first, and the data comes after them.
// For the four bytes below, that is 0x04 then 0x00.
std::string RequestWithData(std::uint8_t command, Bytes fields, const Bytes& data) {
  fields.push_back(static_cast<std::uint8_t>(data.size()));
  fields.push_back(static_cast<std::uint8_t>(data.size() >> 8));
  fields.insert(fields.end(), data.begin(), data.end());
  return Str(frames::BuildRequestFrame(command, fields));
}

std::vector<LineCase> LineFrameCases() {
  const Bytes data{0x0A, 0x0D, 0x1B, 0x42};  // the escaped bytes among them
  const std::string write = RequestWithData('#', {0x40, 0, 0, 0}, data);
  const Bytes memory = Pattern(500, 1);
  // The read command '"' is started with no data and the write commands with the four bytes. Each
  // start uses 0x40 and the given remaining count.
  const auto start = [data](std::uint8_t command, std::uint32_t remaining) {
    return [data, command, remaining](PtyEngineRig& rig) {
      rig.engine->StartBlockCommand(command, command == '"' ? Bytes{} : data, 0x40, remaining, 0);
    };
  };
  // A write waits 2 × 5 = 10 s for its reply.
  return {
      LineCase("WriteWaitsTwiceTheCommandTimeOut", start('#', 0))
          .Ends({Result::kStepTimeout})
          .Sends(write)
          .WaitsSilent(2 * kCommandTimeout),
      LineCase("WriteAnswered",
               [=](PtyEngineRig& rig) {
                 rig.logger.On(write, ReplyFrame('#', {}));
                 start('#', 0)(rig);
               })
          .Ends({Result::kSuccess})
          .Sends(write)
          .Captures(""),
      LineCase("DotCommandWaitsTheCommandTimeOut", start('.', 0))
          .Ends({Result::kStepTimeout})
          .Sends(RequestWithData('.', {}, data))
          .WaitsSilent(kCommandTimeout),
      LineCase("ReadAnsweredOnceThenSilent",
               [=](PtyEngineRig& rig) {
                 // A read of 1000 goes in chunks of 500, first at 0x40 and then at 0x40 + 500. The
                 // two newlines ahead of the reply frame do not stop the first chunk from being
                 // taken. The second request is never answered, so success is followed by
                 // kStepTimeout, and only the first 500 bytes are stored.
                 rig.logger.On(ReadRequest(0x40, 500), "\n\n" + ReplyFrame('"', memory));
                 start('"', 1000)(rig);
               })
          .Ends({Result::kSuccess, Result::kStepTimeout})
          .Sends(ReadRequest(0x40, 500) + ReadRequest(0x40 + 500, 500))
          .WaitsSilent(kCommandTimeout)
          .Captures(Str(memory)),
      LineCase("ReplyToAnotherCommandIsNotTaken",
               [=](PtyEngineRig& rig) {
                 // A reply frame for '!' does not satisfy a '"' read, so the read waits out its
                 // time-out and stores nothing.
                 rig.logger.On(ReadRequest(0x40, 500), ReplyFrame('!', memory));
                 start('"', 500)(rig);
               })
          .Ends({Result::kStepTimeout})
          .Sends(ReadRequest(0x40, 500))
          .WaitsSilent(kCommandTimeout)
          .Captures(""),
      LineCase("BadChecksumIsACheckError",
               [=](PtyEngineRig& rig) {
                 std::string reply = ReplyFrame('"', memory);
                 // Flipping the low bit of the second-last byte spoils the reply's checksum. The
                 // read ends with kCheckError, no second chunk is asked for and nothing is stored.
                 reply[reply.size() - 2] ^= 0x01;
                 rig.logger.On(ReadRequest(0x40, 500), reply);
                 start('"', 1000)(rig);
               })
          .Ends({Result::kCheckError})
          .Sends(ReadRequest(0x40, 500))
          .Captures(""),
  };
}

INSTANTIATE_TEST_SUITE_P(Logger, LineFrameCommands, testing::ValuesIn(LineFrameCases()), CaseName);

// ---- CRC packets ----

class CrcPackets : public testing::TestWithParam<LineCase> {};
TEST_P(CrcPackets, BytesResultsAndWaits) { RunLineCase(GetParam()); }

// A non-last packet has the last flag cleared in byte 2, and then the header CRC over the first 8
// bytes is written again into bytes 8 and 9. Without that second step the changed flag would spoil
// the header check.
std::string Packet(const Bytes& payload, bool last) {
  Bytes p = *packets::BuildPacket(payload);
  p.pop_back();  // the CR of a sent packet
  if (!last) {
    p[2] = static_cast<std::uint8_t>(p[2] & ~packets::kLastFlag);
    const auto head = packets::Crc16Chars(std::span(p).first(8));
    p[8] = head[0];
    p[9] = head[1];
  }
  return Str(p);
}

// A stored packet is a zero-filled record of kRecordSize bytes. Byte 0 is 0x70 for the last packet
// and 0x50 for any other, byte 1 holds the payload length, and the payload starts at byte 2.
std::string StoredPacket(const Bytes& payload, bool last) {
  std::string record(packets::kRecordSize, '\0');
  record[0] = static_cast<char>(last ? 0x70 : 0x50);
  record[1] = static_cast<char>(payload.size());
  std::copy(payload.begin(), payload.end(), record.begin() + 2);
  return record;
}

std::vector<LineCase> PacketCases() {
  const std::string status = "STATUS";
  // This is the STATUS packet with its CR, the bytes the engine is expected to write.
  const std::string sent = Str(*packets::BuildPacket(Bytes(status.begin(), status.end())));
  const Bytes first = Pattern(20), second = Pattern(30, 7);
  // Kind 11 is the kind whose preparation is kPacket, run with the 5 s command time-out.
  const auto ask = [status](PtyEngineRig& rig) { Tx(11, status, static_cast<int>(kCommandTimeout)).StartOn(*rig.engine); };
  return {
      LineCase("AnsweredUntilTheLastPacket",
               [=](PtyEngineRig& rig) {
                 // Both packets come in a single reply, and the transaction ends with success once
                 // the one marked last is in, with both records stored.
                 rig.logger.On(sent, Packet(first, false) + Packet(second, true));
                 ask(rig);
               })
          .Ends({Result::kSuccess})
          .Sends(sent)
          .Captures(StoredPacket(first, false) + StoredPacket(second, true)),
      LineCase("NoLastPacketRunsIntoTheTimeOut",
               [=](PtyEngineRig& rig) {
                 // Without a packet marked last, the step runs into its time-out and stores
                 // nothing, not even the first packet.
                 rig.logger.On(sent, Packet(first, false));
                 ask(rig);
               })
          .Ends({Result::kStepTimeout})
          .Sends(sent)
          .WaitsSilent(kCommandTimeout)
          .Captures(""),
      LineCase("SilentLine", ask).Ends({Result::kStepTimeout}).Sends(sent).WaitsSilent(kCommandTimeout).Captures(""),
  };
}

INSTANTIATE_TEST_SUITE_P(Logger, CrcPackets, testing::ValuesIn(PacketCases()), CaseName);

}  // namespace
}  // namespace korv::test
