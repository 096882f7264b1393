// SYN/DLE blocks and the binary command frames that ask for them, against a scripted logger on a
// pseudo-terminal: refusals up to their limit and the good copy after them, a repeat, a
// sequence gap, the announcement that lengthens the wait, and each step against a silent line.
#include <gtest/gtest.h>

#include "comms/protocols/BinaryCommands.h"
#include "comms/support/LineCase.h"
#include "comms/support/LoggerBytes.h"

namespace korv::test {
namespace {

constexpr double kBinaryTimeout = 7;  // the logger command time-out of device type 0, plus 2 s

// The binary command frame of letter with its parameter byte, as family A sends it.
std::string Frame(char letter) {
  const Bytes data{0x02, static_cast<std::uint8_t>(letter), 0};
  return Str(commands::BuildBinaryFrame(data));
}

// Only the data of the arguments is set, and the command goes out with an empty third argument.
void Command(PtyEngineRig& rig, char letter, const Bytes& data = {}) {
  commands::BinaryArgs args;
  args.data = data;
  rig.engine->SendBinaryCommand(letter, args, {});
}

// ---- Blocks received with an answer block each ----

class SynDleBlocks : public testing::TestWithParam<LineCase> {};
TEST_P(SynDleBlocks, BytesResultsAndWaits) { RunLineCase(GetParam()); }

// BlockAnswer takes the next address expected and the answer byte, 6 for ACK and 21 for NAK. After
// the 100-byte block at address 0, for instance, the answer is BlockAnswer(100, 6). Block type
// 0x01 is the end block.
std::vector<LineCase> BlockCases() {
  const std::string h = Frame('H');
  const Bytes first = Pattern(100), second = Pattern(50, 3), third = Pattern(20, 7);
  const std::string end = Block(0x01, 150, {});
  // A refusal names address 0, so it asks for the first block again.
  const std::string refused = BlockAnswer(0, 21);
  return {
      LineCase("GoodCopyAfterFourRefusalsIsAnswered",
               [=](PtyEngineRig& rig) {
                 // One spoiled copy answers H, and three more answer refusals; the fourth refusal
                 // brings the good copy. That copy and the end block behind it are each answered
                 // with ACK and address 100.
                 rig.logger.On(h, SpoiledBlock(0x00, 0, first));
                 rig.logger.On(refused, SpoiledBlock(0x00, 0, first), 3);
                 rig.logger.On(refused, Block(0x00, 0, first));
                 rig.logger.On(BlockAnswer(100, 6), Block(0x01, 100, {}));
                 Command(rig, 'H');
               })
          .Ends({Result::kSuccess})
          .Sends(h + Times(refused, 4) + Times(BlockAnswer(100, 6), 2))
          .Captures(StoredBlock(0x00, 0, first) + StoredBlock(0x01, 100, {})),
      LineCase("FifthBadCopyIsNotAnswered",
               [=](PtyEngineRig& rig) {
                 // A count of -1 keeps the logger sending spoiled copies. After the fourth refusal
                 // the fifth copy gets no answer at all, so the step waits out the binary time-out
                 // and ends with kCheckError, having stored nothing.
                 rig.logger.On(h, SpoiledBlock(0x00, 0, first));
                 rig.logger.On(refused, SpoiledBlock(0x00, 0, first), -1);
                 Command(rig, 'H');
               })
          .Ends({Result::kCheckError})
          .Sends(h + Times(refused, 4))
          .WaitsSilent(kBinaryTimeout)
          .Captures(""),
      // A long block that claims more than its record holds is refused as soon as its count is
      // read; the logger sends the whole of it each time all the same.
      LineCase("EndBlockAfterFourRefusalsOfAnOverlongBlock",
               [=](PtyEngineRig& rig) {
                 const std::string overlong = Block(0x40, 0, Bytes(8191, 'x'));
                 rig.logger.On(h, overlong);
                 rig.logger.On(refused, overlong, 3);
                 // The end block after the refusals is answered and stored, yet the result stays
                 // kCheckError.
                 rig.logger.On(refused, Block(0x01, 0, {}));
                 Command(rig, 'H');
               })
          .Ends({Result::kCheckError})
          .Sends(h + Times(refused, 4) + BlockAnswer(0, 6))
          .Captures(StoredBlock(0x01, 0, {})),
      LineCase("GapRefusedAndKeptToTheEnd",
               [=](PtyEngineRig& rig) {
                 // The blocks of 100 and 50 bytes lead the engine to expect address 150, so the
                 // third block, at 300, leaves a gap. It is refused with a NAK for 150 and never
                 // stored. The end block that follows is answered and stored, and the result is
                 // kSequenceGap.
                 rig.logger.On(h, Block(0x00, 0, first));
                 rig.logger.On(BlockAnswer(100, 6), Block(0x00, 100, second));
                 rig.logger.On(BlockAnswer(150, 6), Block(0x00, 300, third));
                 rig.logger.On(BlockAnswer(150, 21), end);
                 Command(rig, 'H');
               })
          .Ends({Result::kSequenceGap})
          .Sends(h + BlockAnswer(100, 6) + BlockAnswer(150, 6) + BlockAnswer(150, 21) + BlockAnswer(150, 6))
          .Captures(StoredBlock(0x00, 0, first) + StoredBlock(0x00, 100, second) + StoredBlock(0x01, 150, {})),
      LineCase("RepeatAnsweredWithTheAddressExpectedAndStoredOnce",
               [=](PtyEngineRig& rig) {
                 // The second block comes twice. The repeat is answered with ACK and 150, the
                 // address still expected, and stored only once, so three ACKs for 150 go out in
                 // all.
                 rig.logger.On(h, Block(0x00, 0, first));
                 rig.logger.On(BlockAnswer(100, 6), Block(0x00, 100, second));
                 rig.logger.On(BlockAnswer(150, 6), Block(0x00, 100, second));
                 rig.logger.On(BlockAnswer(150, 6), end);
                 Command(rig, 'H');
               })
          .Ends({Result::kSuccess})
          .Sends(h + BlockAnswer(100, 6) + Times(BlockAnswer(150, 6), 3))
          .Captures(StoredBlock(0x00, 0, first) + StoredBlock(0x00, 100, second) + StoredBlock(0x01, 150, {})),
      LineCase("SilentLine", [=](PtyEngineRig& rig) { Command(rig, 'H'); })
          .Ends({Result::kStepTimeout})
          .Sends(h)
          .WaitsSilent(kBinaryTimeout)
          .Captures(""),
  };
}

// CaseName gives each instance the name of its line case.
INSTANTIATE_TEST_SUITE_P(Logger, SynDleBlocks, testing::ValuesIn(BlockCases()), CaseName);

// ---- The announcement block before the data blocks ----

class BlockAnnouncement : public testing::TestWithParam<LineCase> {};
TEST_P(BlockAnnouncement, BytesResultsAndWaits) { RunLineCase(GetParam()); }

std::vector<LineCase> AnnouncementCases() {
  const Bytes thirtySeconds{1, 2, 3, 4, 30};  // a value, then the seconds the wait grows by
  const std::string announcement = Block(0x00, 0, thirtySeconds);
  // Kind 20 with a 2 s step time-out, and with both hex and block acknowledgement modes set to 1.
  const auto get = [](PtyEngineRig& rig) {
    Tx tx(20, "GET", 2);
    tx.record.hexAckMode = tx.record.blockAckMode = 1;
    tx.StartOn(*rig.engine);
  };
  return {
      LineCase("SilenceAfterItWaitsTheAnnouncedSeconds",
               [=](PtyEngineRig& rig) {
                 // After the announcement is answered the line stays silent, and the wait grows
                 // from the 2 s of the step to 2 + 30 s.
                 rig.logger.On("GET", announcement);
                 get(rig);
               })
          .Ends({Result::kStepTimeout})
          .Sends("GET" + AnnouncementAnswer())
          .WaitsSilent(2 + 30),
      LineCase("RefusedFourTimesThenAnsweredWithD",
               [=](PtyEngineRig& rig) {
                 // Spoiled announcements are refused with a NAK for address 0 four times. The good
                 // one gets AnnouncementAnswer, and the data block of 8 and the end block that
                 // follow get ACK with address 8. The announcement itself is not stored.
                 rig.logger.On("GET", SpoiledBlock(0x00, 0, thirtySeconds));
                 rig.logger.On(BlockAnswer(0, 21), SpoiledBlock(0x00, 0, thirtySeconds), 3);
                 rig.logger.On(BlockAnswer(0, 21), announcement);
                 rig.logger.On(AnnouncementAnswer(), Block(0x00, 0, Pattern(8)));
                 rig.logger.On(BlockAnswer(8, 6), Block(0x01, 8, {}));
                 get(rig);
               })
          .Ends({Result::kSuccess})
          .Sends("GET" + Times(BlockAnswer(0, 21), 4) + AnnouncementAnswer() + Times(BlockAnswer(8, 6), 2))
          .Captures(StoredBlock(0x00, 0, Pattern(8)) + StoredBlock(0x01, 8, {})),
      LineCase("SilentLine", get).Ends({Result::kStepTimeout}).Sends("GET").WaitsSilent(2),
  };
}

INSTANTIATE_TEST_SUITE_P(Logger, BlockAnnouncement, testing::ValuesIn(AnnouncementCases()), CaseName);

// ---- Binary commands that send data or nothing back ----

class BinaryCommandSteps : public testing::TestWithParam<LineCase> {};
TEST_P(BinaryCommandSteps, BytesResultsAndWaits) { RunLineCase(GetParam()); }

// The frame of W is answered with a W prompt, and only then do the 45 data bytes go out; the
// logger's answer to them decides the result.
std::vector<LineCase> BinaryCases() {
  const Bytes data = Pattern(45);
  const std::string w = Frame('W');
  return {
      LineCase("WriteTakenWithAck",
               [=](PtyEngineRig& rig) {
                 rig.logger.On(w, "W");
                 rig.logger.On(Str(data), "\x06");
                 Command(rig, 'W', data);
               })
          .Ends({Result::kSuccess})
          .Sends(w + Str(data)),
      LineCase("WriteRefusedWithNakWaitsItsTimeOut",
               [=](PtyEngineRig& rig) {
                 rig.logger.On(w, "W");
                 // A NAK ends with kNakReceived, though only after the full binary time-out has
                 // passed in silence.
                 rig.logger.On(Str(data), "\x15");
                 Command(rig, 'W', data);
               })
          .Ends({Result::kNakReceived})
          .Sends(w + Str(data))
          .WaitsSilent(kBinaryTimeout),
      LineCase("WriteNeverAnswered",
               [=](PtyEngineRig& rig) {
                 rig.logger.On(w, "W");
                 Command(rig, 'W', data);
               })
          .Ends({Result::kStepTimeout})
          .Sends(w + Str(data))
          .WaitsSilent(kBinaryTimeout),
      LineCase("WritePromptNeverComes", [=](PtyEngineRig& rig) { Command(rig, 'W', data); })
          .Ends({Result::kStepTimeout})
          .Sends(w)
          .WaitsSilent(kBinaryTimeout),
      LineCase("SendOnly", [=](PtyEngineRig& rig) { Command(rig, 'Q'); }).Ends({Result::kSuccess}).Sends(Frame('Q')),
  };
}

INSTANTIATE_TEST_SUITE_P(Logger, BinaryCommandSteps, testing::ValuesIn(BinaryCases()), CaseName);

}  // namespace
}  // namespace korv::test
