// The simple protocol steps and command lists on a fake line and a fake clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "comms/support/SessionRig.h"

namespace korv::test {
namespace {

// Tx2 fills a kind record and a transaction record whose pointers aim into its own command and
// data strings. A copy of a Tx2 would keep pointing at the original's strings, so each test builds
// one in place and hands out only its record.
struct Tx2 {
  TransactionKindRecord kind;
  std::string command;
  std::string data;
  TransactionRecord record;
  Tx2(int k, std::string cmd, int timeoutSeconds, std::string stored = {}, std::uint8_t blockAckMode = 0)
      : command(std::move(cmd)), data(std::move(stored)) {
    kind.kind = static_cast<std::uint8_t>(k);
    // Every Tx2 kind waits for 'G', which is why the tests' lines answer with G or a text that
    // holds it.
    kind.expectedChar = 'G';
    kind.data = reinterpret_cast<const std::uint8_t*>(data.data());
    kind.dataLength = static_cast<std::uint32_t>(data.size());
    record.command = reinterpret_cast<const std::uint8_t*>(command.data());
    record.commandLength = static_cast<int>(command.size());
    record.kind = &kind;
    record.blockAckMode = blockAckMode;
    record.stepTimeoutSeconds = timeoutSeconds;
    record.pacingChangeIndex = 1000;
    record.laterPacingMs = 1500;
  }
};

// The line answers W with G after 100 ms, and the 45 stored bytes then follow in three writes of
// 20, 20 and 5, each later than the one before.
TEST(SimpleSteps, StoredDataGoesOutInPiecesOfTwentyOnePerTick) {
  SessionRig rig;
  DialogueEngine& e = rig.MakeEngine();
  const std::string data(45, 'd');
  Tx2 tx(4, "W", 5, data);
  rig.Line(0)->rules.push_back({"W", "G", 100});
  e.StartTransaction(tx.record);
  rig.Run(60'000);
  EXPECT_EQ(e.tick.endResults, std::vector<int>{0});
  const auto& sent = rig.Line(0)->sent;
  // The first of the four writes is the command W itself.
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[1].bytes.size(), 20u);
  EXPECT_EQ(sent[2].bytes.size(), 20u);
  EXPECT_EQ(sent[3].bytes.size(), 5u);
  EXPECT_GT(sent[2].atMs, sent[1].atMs);
  EXPECT_GT(sent[3].atMs, sent[2].atMs);
}

// With block acknowledgement mode 1 and both ACK and NAK in the reply, the byte that comes last
// decides: ACK then NAK gives kNakReceived, NAK then ACK gives 0.
TEST(SimpleSteps, AckAndNakTheLaterWins) {
  for (const auto& [reply, result] : {std::pair<std::string, int>{"\x06\x15", Result::kNakReceived},
                                      std::pair<std::string, int>{"\x15\x06", 0}}) {
    SessionRig rig;
    DialogueEngine& e = rig.MakeEngine();
    Tx2 tx(4, "W", 2, std::string(5, 'd'), 1);
    rig.Line(0)->rules.push_back({"W", "G", 100});
    rig.Line(0)->rules.push_back({"ddddd", reply, 100});
    e.StartTransaction(tx.record);
    rig.Run(60'000);
    EXPECT_EQ(e.tick.endResults, std::vector<int>{result});
  }
}

// The expected character may sit anywhere in the reply, as in xxGxx, which gives 0; a reply
// without a G ends with kUnexpectedChar.
TEST(SimpleSteps, ExpectedCharacterOtherwiseResult9) {
  for (const auto& [reply, result] : {std::pair<std::string, int>{"xxGxx", 0},
                                      std::pair<std::string, int>{"xxx", Result::kUnexpectedChar}}) {
    SessionRig rig;
    DialogueEngine& e = rig.MakeEngine();
    Tx2 tx(13, "Q", 2);
    rig.Line(0)->rules.push_back({"Q", reply, 100});
    e.StartTransaction(tx.record);
    rig.Run(60'000);
    EXPECT_EQ(e.tick.endResults, std::vector<int>{result});
  }
}

// The OK of the first node arrives in two replies, 100 and 300 ms apart, and is still found. The
// READY rule's match text spans both ATI sends, so the first ATI goes unanswered and the node
// sends again.
TEST(SimpleSteps, CommandListFindsItsTextInPiecesRetriesAndMovesOn) {
  SessionRig rig;
  DialogueEngine& e = rig.MakeEngine();
  std::unique_ptr<CommandListNode> list;
  AppendCommandNode(list, "AT\r", std::string("OK"), 2, 2);
  AppendCommandNode(list, "ATI\r", std::string("READY"), 2, 2);  // two sends in all
  rig.Line(0)->rules.push_back({"AT\r", "\r\nO", 100, 1});
  rig.Line(0)->rules.push_back({"AT\r", "K\r\n", 300, 1});
  rig.Line(0)->rules.push_back({"ATI\rATI\r", "xx READY\r\n", 100, 1});  // only the repeat is answered
  const std::int64_t start = rig.clock.NowMs();
  e.RunCommandList(list.get());
  rig.Run(60'000);
  EXPECT_EQ(rig.Line(0)->Written(), "AT\rATI\rATI\r");
  EXPECT_EQ(e.tick.endResults, std::vector<int>{0});
  // The first send comes no sooner than 750 ms after the start, yet the fake clock records no
  // sleep, so the pause runs on the timer and does not block.
  EXPECT_GE(rig.Line(0)->sent.front().atMs - start, 750);  // the pause before a command, on the timer
  EXPECT_EQ(rig.clock.SleptMs(), 0);
}

// The line has no rules, so the first node's single AT goes unanswered; the list ends with
// kStepTimeout and NEVER is never written.
TEST(SimpleSteps, CommandListNodeWithoutRetriesEndsWithItsTimeout) {
  SessionRig rig;
  DialogueEngine& e = rig.MakeEngine();
  std::unique_ptr<CommandListNode> list;
  AppendCommandNode(list, "AT\r", std::string("OK"), 1, 2);
  AppendCommandNode(list, "NEVER\r", std::nullopt, 1, 2);
  e.RunCommandList(list.get());
  rig.Run(60'000);
  EXPECT_EQ(rig.Line(0)->Written(), "AT\r");
  EXPECT_EQ(e.tick.endResults, std::vector<int>{Result::kStepTimeout});
}

TEST(SimpleSteps, LinesToTheOwnerAndRawBytes) {
  // A callback that takes the line gets the text since the last one it took; the rest of the
  // read that held the CR is dropped with it.
  for (bool consume : {false, true}) {
    SessionRig rig;
    DialogueEngine& e = rig.MakeEngine();
    e.consumeLines = consume;
    Tx2 tx(18, "", 1);
    rig.Line(0)->PeerSends("ONE\rTW", 1200);
    rig.Line(0)->PeerSends("O\r", 2600);
    e.StartTransaction(tx.record);
    rig.Run(60'000);
    // With consume off, the second line holds everything so far, ONE\rTWO\r; with it on, it holds
    // only O\r, the text after the line the callback took.
    EXPECT_EQ(e.lines, (std::vector<std::string>{"ONE\rTW", consume ? "O\r" : "ONE\rTWO\r"}));
  }
  {
    SessionRig rig;
    DialogueEngine& e = rig.MakeEngine();
    Tx2 tx(22, "", 1);
    // The length of 3 is needed because a plain C string would stop at the NUL, and kind 22 must
    // pass that byte through to raw.
    rig.Line(0)->PeerSends(std::string("A\0B", 3), 200);
    e.StartTransaction(tx.record);
    rig.Run(60'000);
    EXPECT_EQ(e.raw, std::string("A\0B", 3));
    EXPECT_EQ(e.tick.endResults, std::vector<int>{0});
  }
}

// ReadCaptureBytes returns 255 for a capture file that does not exist and 0 for a read it can
// fill.
TEST(SimpleSteps, ReadCaptureBytes) {
  SessionRig rig;
  DialogueEngine& e = rig.MakeEngine();
  std::uint8_t buffer[4] = {};
  EXPECT_EQ(e.ReadCaptureBytes(buffer, 4, rig.folder.File("missing.tmp")), 255);
  rig.Line(0)->PeerSends("ABCDE", 100);
  Tx2 tx(21, "", 1);
  e.StartTransaction(tx.record);
  rig.Run(60'000);
  // Four of the five captured bytes are read, in order.
  EXPECT_EQ(e.ReadCaptureBytes(buffer, 4), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 4), "ABCD");
  std::uint8_t more[6] = {};
  // Asking for 6 bytes from a capture of 5 returns 255.
  EXPECT_EQ(e.ReadCaptureBytes(more, 6), 255);
}

}  // namespace
}  // namespace korv::test
