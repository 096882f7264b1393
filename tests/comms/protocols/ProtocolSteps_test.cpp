// The protocols' receive steps on a fake line and a fake clock: split reads, escapes split
// across reads, bad checks and retransmissions, repeats, gaps and the overflow bounds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "comms/protocols/BlockFrames.h"
#include "comms/protocols/CrcPackets.h"
#include "comms/protocols/HexRecords.h"
#include "comms/protocols/LineFrames.h"
#include "comms/support/EngineRig.h"
#include "comms/support/LoggerBytes.h"

namespace korv::test {
namespace {


// The capture folder is made before the engine that writes into it.
struct CaptureFolder {
  TempFolder dir;
};

// CaptureFolder is the first base, so dir is constructed before EngineRig receives dir.Path().
// With the bases swapped, the path would be read from a folder not yet built.
struct ProtocolRig : CaptureFolder, EngineRig {
  explicit ProtocolRig(int deviceType = 0) : EngineRig(deviceType, dir.Path()) {}
  std::string Capture() { return TempFolder::Read(dir.File("coma0000.tmp")); }
  // Fires when everything written so far ends with `trigger`.
  void On(std::string trigger, std::string reply, int delayMs = 100) {
    // Every rule whose trigger ends the written bytes fires on the same write, so several rules
    // with one trigger and rising delays deliver one reply in timed pieces.
    line->rules.push_back({std::move(trigger), std::move(reply), delayMs});
  }
};

// ---- HEX records ----

TEST(HexSteps, AcknowledgedRecordsInPiecesWithARefusedOneSentAgain) {
  ProtocolRig rig;
  const Bytes data = Pattern(40);
  // The 40 bytes become a 32-byte record at 0x1000 and an 8-byte record at 0x1000 + 32 = 0x1020.
  const std::string first = HexRecords(Bytes(data.begin(), data.begin() + 32), 0x1000);
  std::string second = HexRecords(Bytes(data.begin() + 32, data.end()), 0x1020);
  std::string damaged = second;
  // Index 12 lies past the colon and the 8 header digits, so flipping it breaks the second
  // record's checksum.
  damaged[12] = damaged[12] == '0' ? '1' : '0';
  // The command draws three timed pieces: the first record split at 20 characters, then the
  // damaged record. Only the refusal (0x15) brings the good copy and the end record.
  rig.On(".KVX10H", first.substr(0, 20), 100);
  rig.On(".KVX10H", first.substr(20), 300);
  rig.On(".KVX10H", damaged, 500);
  rig.On("\x15", second + ":00000001FF\r\n", 100);
  ASSERT_TRUE(rig.engine->SendCommand10('H', 0, {}, 1, {}));
  rig.Run();
  EXPECT_EQ(rig.engine->endResults, std::vector<int>{0});
  const std::string written = rig.line->Written();
  EXPECT_EQ(written.substr(0, 7), ".KVX10H");
  EXPECT_NE(written.find("\x06\x15"), std::string::npos) << "the first record acknowledged, the damaged one refused";
  Bytes back(40);
  EXPECT_EQ(rig.engine->ReadHexCapture(back, true), 0);
  EXPECT_EQ(back, data);
  EXPECT_EQ(rig.Capture().size(), 3 * hex::kRecordSize);
}

TEST(HexSteps, ARecordClaimingMoreThanARecordHoldsIsRefused) {
  ProtocolRig rig;
  // The count field 0x22 claims 34 data bytes, and exactly 70 digits follow (34 bytes plus the
  // checksum). So it is the claimed size itself that must be refused.
  rig.On(".KVX10H", ":22100000" + std::string(70, '0') + "\r\n");
  ASSERT_TRUE(rig.engine->SendCommand10('H', 0, {}, 1, {}));
  rig.Run();
  EXPECT_EQ(rig.engine->endResults, std::vector<int>{Result::kCheckError});
  EXPECT_NE(rig.line->Written().find('\x15'), std::string::npos);
  EXPECT_EQ(rig.Capture(), "");
}

TEST(HexSteps, RawReceptionEndingAfterColonZeroZeroParsesOnceTheLineIsQuiet) {
  ProtocolRig rig;
  Tx tx(0, "GET", 2);
  tx.record.expectedFirstAddress = 0x500;
  const Bytes a = Pattern(16), b = Pattern(16, 5);
  rig.On("GET", HexRecords(a, 0x0000), 100);
  rig.On("GET", HexRecords(a, 0x0000) + HexRecords(b, 0x0010) + ":00", 300);  // a repeat, the next, a cut end
  tx.StartOn(*rig.engine);
  rig.Run();
  // The repeated record at 0x0000 sets the end result, yet a and b each reach the capture once.
  EXPECT_EQ(rig.engine->endResults, std::vector<int>{Result::kRepeatedRecord});
  // Only ":00" of the end record was sent, yet the raw capture must end with a whole end record.
  const std::string raw = TempFolder::Read(rig.dir.File("comn0000.tmp"));
  EXPECT_TRUE(raw.ends_with(":00000001FF")) << raw;
  Bytes back(32);
  EXPECT_EQ(rig.engine->ReadHexCapture(back, true), 0);
  Bytes both = a;
  both.insert(both.end(), b.begin(), b.end());
  EXPECT_EQ(back, both);
}

// ---- SYN/DLE blocks ----

TEST(BlockSteps, AnsweredBlocksWithADleSplitAcrossReadsAndARetransmission) {
  ProtocolRig rig;
  Bytes first = Pattern(100);
  first[99] = 0x16;  // escaped as DLE 0x36; the read ends between the two
  const std::string b1 = Block(0x00, 0, first);
  // rfind finds the escape's DLE, so the first read ends just after it and the escaped byte
  // arrives with the next read.
  const std::size_t dle = b1.rfind('\x10');
  const Bytes second = Pattern(50, 3);
  std::string bad = Block(0x00, 100, second);
  // Flipping a bit three bytes from the end makes the second block fail its check.
  bad[bad.size() - 3] ^= 0x01;
  rig.On("\x04\r", b1.substr(0, dle + 1), 100);
  rig.On("\x04\r", b1.substr(dle + 1), 300);
  // Offsets run 0, 100, 150 as 100 and then 50 bytes are taken. The bad block draws answer 21 at
  // offset 100, which brings the good copy; answer 6 at 150 brings the empty 0x01 end block.
  rig.On(BlockAnswer(100, 6), bad);
  rig.On(BlockAnswer(100, 21), Block(0x00, 100, second));
  rig.On(BlockAnswer(150, 6), Block(0x01, 150, {}));
  ASSERT_TRUE(rig.engine->SendBinaryCommand('H', {}, {}));
  rig.Run();
  EXPECT_EQ(rig.engine->endResults, std::vector<int>{0});
  Bytes back(150);
  EXPECT_EQ(rig.engine->ReadBlockCapture(back, true, {}, false), 0);
  Bytes both = first;
  both.insert(both.end(), second.begin(), second.end());
  EXPECT_EQ(back, both);
}

TEST(BlockSteps, StreamedBlocksInOneReadAreAllKeptAndARepeatIsStoredOnce) {
  ProtocolRig rig;
  Tx tx(12, "GET", 2);  // no answers: the logger streams
  const Bytes a = Pattern(30), b = Pattern(30, 1);
  // All four blocks arrive in one read: 30 bytes at 0, 30 bytes at 30 twice, then the empty end
  // block at 60.
  rig.On("GET", Block(0x00, 0, a) + Block(0x00, 30, b) + Block(0x00, 30, b) + Block(0x01, 60, {}));
  tx.StartOn(*rig.engine);
  rig.Run();
  EXPECT_EQ(rig.engine->endResults, std::vector<int>{0}) << "the end block clears the repeat's result";
  Bytes back(60);
  EXPECT_EQ(rig.engine->ReadBlockCapture(back, true, {}, false), 0);
  // The repeat at offset 30 is stored once, so bytes 30 to 59 hold b.
  EXPECT_EQ(Bytes(back.begin() + 30, back.end()), b);
}

TEST(BlockSteps, ALongBlockAnnouncingMoreThanItsRecordIsRefused) {
  ProtocolRig rig;
  Tx tx(12, "GET", 2);
  const Bytes header{0x40, 0, 0, 0, 0xFF, 0x1F};  // 8191 data bytes
  // 9000 filler bytes follow, enough to complete the announced 8191. The block is still refused,
  // and nothing is captured.
  rig.On("GET", Str(blocks::BuildBlock(header)) + std::string(9000, 'x'));
  tx.StartOn(*rig.engine);
  rig.Run();
  EXPECT_EQ(rig.engine->endResults, std::vector<int>{Result::kCheckError});
  EXPECT_EQ(rig.Capture(), "");
}

TEST(BlockSteps, AnnouncementLengthensTheWaitAndIsAnsweredWithD) {
  ProtocolRig rig;
  Tx tx(20, "GET", 2);
  const Bytes announce{1, 2, 3, 4, 30};  // the value 0x04030201 and 30 more seconds
  rig.On("GET", Block(0x00, 0, announce));
  const std::string d = AnnouncementAnswer();
  // With 30 s announced on top of the 2 s time-out, a reply after 20 s still falls inside the 32
  // s.
  rig.On(d, Block(0x00, 0, Pattern(8)) + Block(0x01, 8, {}), 20'000);  // later than the 2 s time-out
  tx.StartOn(*rig.engine);
  rig.Run();
  EXPECT_EQ(rig.engine->endResults, std::vector<int>{0});
  // The first four announced bytes are read little-endian: 01 02 03 04 gives 0x04030201.
  EXPECT_EQ(rig.engine->AnnouncedValue(), 0x04030201u);
  Bytes back(8);
  EXPECT_EQ(rig.engine->ReadBlockCapture(back, true, {}, false), 0);
}

// ---- CRC packets ----

TEST(PacketSteps, PacketsUntilTheLastABadCrcIsACheckError) {
  for (const bool damage : {false, true}) {
    ProtocolRig rig;
    Tx tx(11, "ASK", 2);
    auto p1 = *packets::BuildPacket(Pattern(20));
    // Clearing the last flag changes the header, so its CRC over the first 8 bytes is recomputed
    // into bytes 8 and 9.
    p1[2] &= static_cast<std::uint8_t>(~packets::kLastFlag);
    const auto head = packets::Crc16Chars(std::span(p1).first(8));
    p1[8] = head[0], p1[9] = head[1];
    auto p2 = *packets::BuildPacket(Pattern(30, 7));
    // Byte 12 lies past p2's first 10 bytes, so only the second packet fails its CRC.
    if (damage) p2[12] ^= 0x01;
    const std::string both = Str(p1) + Str(p2);
    // Both packets are delivered in two reads, split at 17 characters, which falls inside the
    // first packet.
    rig.On("\r", both.substr(0, 17), 100);
    rig.On("\r", both.substr(17), 300);
    tx.StartOn(*rig.engine);
    rig.Run();
    EXPECT_EQ(rig.engine->endResults, std::vector<int>{damage ? Result::kCheckError : 0});
    const std::string written = rig.line->Written();
    EXPECT_EQ(written.substr(0, 4), "\x01\x4f\x70!");
    EXPECT_EQ(rig.Capture().size(), (damage ? 1 : 2) * packets::kRecordSize);
  }
}

TEST(PacketSteps, APayloadTheSizeCodeCannotExpressSendsNothing) {
  ProtocolRig rig;
  // The 150-byte command is refused before anything is written, ending with a check error.
  Tx tx(11, std::string(150, 'p'), 2);
  tx.StartOn(*rig.engine);
  rig.Run();
  EXPECT_EQ(rig.engine->endResults, std::vector<int>{Result::kCheckError});
  EXPECT_EQ(rig.line->Written(), "");
}

// ---- Line frames ----

TEST(LineFrameSteps, AReadGoesOnChunkByChunkIntoOneCapture) {
  ProtocolRig rig;
  const Bytes memory = Pattern(1200, 9);  // holds LF, CR and ESC bytes
  for (std::uint32_t at = 0; at < 1200; at += 500) {
    // Chunks are at most 500 bytes: at 0 and 500 they hold 500, and at 1000 they hold min(500,
    // 200) = 200. That gives three ends.
    const std::uint16_t n = static_cast<std::uint16_t>(std::min<std::uint32_t>(500, 1200 - at));
    const std::string reply = "\n\n" + Str(frames::BuildReplyFrame('"', Bytes(memory.begin() + at, memory.begin() + at + n)));
    const std::size_t esc = reply.find('\x1B');
    rig.On(ReadRequest(0x200 + at, n), reply.substr(0, esc + 1), 100);  // an ESC ends the read
    rig.On(ReadRequest(0x200 + at, n), reply.substr(esc + 1), 300);
  }
  ASSERT_TRUE(rig.engine->StartBlockCommand('"', {}, 0x200, 1200, 0));
  rig.Run();
  EXPECT_EQ(rig.engine->endResults, (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(rig.Capture(), Str(memory));
}

TEST(LineFrameSteps, ABadChecksumEndsTheCommandWithACheckError) {
  ProtocolRig rig;
  std::string reply = Str(frames::BuildReplyFrame('"', Pattern(500)));
  // Flipping a bit in the second-last byte spoils the frame's checksum.
  reply[reply.size() - 2] ^= 0x01;
  rig.On(ReadRequest(0, 500), reply);
  // 1000 bytes are asked for, but the first 500-byte chunk fails, so a single end is recorded and
  // nothing is captured.
  ASSERT_TRUE(rig.engine->StartBlockCommand('"', {}, 0, 1000, 0));
  rig.Run();
  EXPECT_EQ(rig.engine->endResults, std::vector<int>{Result::kCheckError});
  EXPECT_EQ(rig.Capture(), "");
}

TEST(LineFrameSteps, AWriteThatWouldNotFitStartsNothing) {
  ProtocolRig rig;
  const Bytes data(600, 0x0D);
  // The 600 bytes of 0x0D are rejected up front: the call returns false, the engine stays idle and
  // nothing is written.
  EXPECT_FALSE(rig.engine->StartBlockCommand('#', data, 0, 0, 0));
  EXPECT_TRUE(rig.engine->IsIdle());
  EXPECT_EQ(rig.line->Written(), "");
}

}  // namespace
}  // namespace korv::test
