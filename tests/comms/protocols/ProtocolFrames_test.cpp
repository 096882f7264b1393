// The protocols' builders and checks against the exact bytes the loggers send and expect.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "comms/protocols/BinaryCommands.h"
#include "comms/protocols/BlockFrames.h"
#include "comms/protocols/CrcPackets.h"
#include "comms/protocols/HexRecords.h"
#include "comms/protocols/LineCommands.h"
#include "comms/protocols/LineFrames.h"
#include "comms/protocols/LoggerIdent.h"
#include "comms/protocols/TextCommands.h"

namespace korv::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Each int is cast to a byte, so only its low 8 bits are kept (256 would become 0); this lets rows
// be written as plain literals and lets the CRC loop below feed every value 0..255.
Bytes B(std::initializer_list<int> v) {
  Bytes out;
  for (int x : v) out.push_back(static_cast<std::uint8_t>(x));
  return out;
}
// Copies the string's characters as bytes, with no terminating zero.
Bytes S(const std::string& s) { return {s.begin(), s.end()}; }

// 40 bytes from 0x1000 split into runs of 32 (length 0x20) and 8 (0x08). The second flag adds the
// ":00000001FF" end record and the fifth adds a CR to each record. In the extra form, byte 5 comes
// before the data and counts in the length, giving 0x21 and 0x09, with no end record.
TEST(HexRecordBuilder, RunsOf32BytesTheExtraByteAndTheEndRecord) {
  Bytes data(40);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i);
  const auto plain = hex::BuildHexRecords(data, true, 0x1000, 0, false);
  ASSERT_EQ(plain.size(), 3u);
  EXPECT_EQ(plain[0].substr(0, 9), ":20100000");
  EXPECT_EQ(plain[1].substr(0, 9), ":08102000");
  EXPECT_EQ(plain[2], ":00000001FF");
  const auto extra = hex::BuildHexRecords(data, false, 0x1000, 5, true);
  ASSERT_EQ(extra.size(), 2u);
  EXPECT_EQ(extra[0].substr(0, 11), ":2110000005");
  EXPECT_EQ(extra[1].substr(0, 11), ":0910200005");
  EXPECT_EQ(extra[1].back(), '\r');
  for (const std::string& r : plain) {  // every record sums to 0 with its checksum
    Bytes bytes;
    // Reads each two-digit hex pair after the ':' up to and including the checksum. The bound i +
    // 1 < size stops before an odd trailing character.
    for (std::size_t i = 1; i + 1 < r.size(); i += 2) bytes.push_back(static_cast<std::uint8_t>(std::stoi(r.substr(i, 2), nullptr, 16)));
    EXPECT_EQ(hex::ByteSum(bytes), 0) << r;
  }
  // Worked checksum: 02+10+00+00+01+02 = 0x15, and 0x100 - 0x15 = 0xEB.
  EXPECT_EQ(hex::BuildHexRecords(B({1, 2}), false, 0x1000, 0, false), std::vector<std::string>{":021000000102EB"});
  EXPECT_EQ(hex::BuildHexRecords({}, true, 0, 0, true), std::vector<std::string>{":00000001FF\r"});
  // Data is 'A' (0x41), then 0x34 and 0x12, the address low byte first. Checksum: 03+41+34+12 =
  // 0x8A, and 0x100 - 0x8A = 0x76.
  EXPECT_EQ(hex::HexAckRecord(0x1234, false), ":03000000413412" "76");
}

TEST(CrcCharacters, WorkedValues) {
  const Bytes header = B({0x01, 0x4E, 0x70, '!', 'A', 'A', 'A', 'A'});
  // The high byte 0xBC goes out as 0x3C because bit 7 is dropped; the low byte 0x2C is sent
  // unchanged.
  EXPECT_EQ(packets::Crc16(header), 0xBC2C);
  EXPECT_EQ(packets::Crc16Chars(header), (std::array<std::uint8_t, 2>{0x3C, 0x2C}));
  EXPECT_EQ(packets::Crc16(S("123456789")), 0x4B37);  // the CRC-16/MODBUS check value
  // A high byte of 0x85 goes out as 0x45: bit 7 is dropped and a control character moves up.
  for (int a = 0; a < 256; ++a) {
    const Bytes one = B({a});
    if ((packets::Crc16(one) >> 8) == 0x85) {
      EXPECT_EQ(packets::Crc16Chars(one)[0], 0x45);
      return;
    }
  }
  ADD_FAILURE() << "no one-byte input with CRC high byte 0x85";
}

// A 2-byte payload gives 10 header bytes, with the two CRC characters at offsets 8 and 9. The
// whole packet is payload + 13 bytes and ends in CR.
TEST(CrcPacketBuilder, SizeCodesAndRefusals) {
  const auto two = packets::BuildPacket(B({'x', 'y'}));
  ASSERT_TRUE(two);
  EXPECT_EQ(Bytes(two->begin(), two->begin() + 10), B({0x01, 0x4E, 0x70, '!', 'A', 'A', 'A', 'A', 0x3C, 0x2C}));
  EXPECT_EQ(two->size(), 2u + 13u);
  EXPECT_EQ(two->back(), '\r');
  struct Row { std::size_t payload; int sizeByte; int flags; std::size_t length; };
  // PacketLength takes a 7-bit code: the low 6 bits of byte 1, with bit 0 of byte 2 as bit 6.
  // Worked: 0x7F & 0x3F = 0x3F, plus 0x71 & 1 moved to 0x40, gives code 0x7F and length 127. Codes
  // 0 and 1 give 128 and 256.
  for (const Row& r : {Row{1, 0x40 | 13, 0x70, 13}, Row{115, 0x7F, 0x71, 127}, Row{116, 0x40, 0x70, 128}, Row{244, 0x41, 0x70, 256}}) {
    const auto p = packets::BuildPacket(Bytes(r.payload, 'p'));
    ASSERT_TRUE(p) << r.payload;
    EXPECT_EQ((*p)[1], r.sizeByte) << r.payload;
    EXPECT_EQ((*p)[2], r.flags) << r.payload;
    EXPECT_EQ(packets::PacketLength(((*p)[1] & 0x3F) | ((*p)[2] & 1) << 6), r.length) << r.payload;
  }
  // Payloads of 1, 115, 116 and 244 bytes are accepted; 0, 117, 200 and 245 are refused.
  for (std::size_t refused : {0, 117, 200, 245}) EXPECT_FALSE(packets::BuildPacket(Bytes(refused, 'p'))) << refused;
}

TEST(BlockCheck, BinaryCommandFrameAndEscapes) {
  const auto h = commands::PlanBinaryCommand('H', {}, {}, {});
  EXPECT_EQ(h.frame, [] {
    Bytes f = S("....KVXBSC");
    for (int b : {0x16, 0x02, 0x00, 0x00, 0x00, 0x03, 0x02, 0x48, 0x00, 0xFF, 0xB2, 0x04, 0x0D}) f.push_back(static_cast<std::uint8_t>(b));
    return f;
  }());
  commands::BinaryArgs cr;
  cr.parameter = 0x0D;
  const auto escaped = commands::PlanBinaryCommand('H', cr, {}, {});
  // Skips the 10 leading characters. Offsets 6..9 of the body hold 0x02, 'H' and the parameter
  // 0x0D, which is sent as DLE 0x10 followed by 0x2D.
  const Bytes body(escaped.frame.begin() + 10, escaped.frame.end());
  EXPECT_EQ(Bytes(body.begin() + 6, body.begin() + 10), B({0x02, 0x48, 0x10, 0x2D}));
  // Over the escaped block the check is the same as over the plain bytes.
  const Bytes plain = B({0x02, 0, 0, 0, 3, 0x02, 0x48, 0x0D});
  // With its flag set, BlockCheck reads each DLE pair back as the byte it stands for, so both
  // calls cover the same values.
  EXPECT_EQ(blocks::BlockCheck(plain), blocks::BlockCheck(B({0x02, 0, 0, 0, 3, 0x02, 0x48, 0x10, 0x2D}), true));
  // An address holding 0x0D goes out as DLE 0x2D in a reply block.
  const auto reply = blocks::BuildReply(0x03, 0x000D00, 6);
  EXPECT_EQ(Bytes(reply.begin(), reply.begin() + 6), B({0x16, 0x03, 0x00, 0x10, 0x2D, 0x00}));
  // sum is the plain byte sum and sums adds up each running sum. For 03 00 0D 00 01 06 the running
  // sums are 3, 3, 16, 16, 17, 23, so sum = 0x17 and sums = 78 = 0x4E. Check b is 0x4E, and a must
  // be 0x9B so that 0x17 + 0x4E + a is 0 modulo 256.
  int sum = 0, sums = 0;
  for (int b : {0x03, 0x00, 0x0D, 0x00, 0x01, 0x06}) sums += (sum += b);
  const auto check = blocks::BlockCheck(B({0x03, 0x00, 0x0D, 0x00, 0x01, 0x06}));
  EXPECT_EQ(check.b, sums & 0xFF);
  EXPECT_EQ((sum + sums + check.a) & 0xFF, 0);
}

TEST(LineFrameBuilder, ChecksumAndEscapes) {
  const auto read = frames::BuildRequestFrame('"', B({0x10, 0, 0, 0, 0xF4, 0x01}));
  ASSERT_EQ(Bytes(read.begin(), read.begin() + 5), B({0x0A, 0x0A, 0x0A, 0x0A, '"'}));
  int sum = 0;
  // The sum runs from the id byte after the four 0x0A lead bytes through the checksum, leaving out
  // the final CR. That total must be 0 modulo 256.
  for (std::size_t i = 4; i + 1 < read.size(); ++i) sum += read[i];
  EXPECT_EQ(sum & 0xFF, 0);
  // A checksum of 0x0D is sent as ESC 0xF2.
  EXPECT_EQ(frames::BuildRequestFrame('A', B({0xB2})), B({0x0A, 0x0A, 0x0A, 0x0A, 'A', 0xB2, 0x1B, 0xF2, 0x0D}));
}

TEST(LineFrameReceiver, RecognisedAtTheLastLfUnescapedAndChecked) {
  const Bytes good = B({0x0A, 0x0A, 0x0A, 0xA2, 0x01, 0x1B, 0xF2, 0x50, 0x0D});  // payload 01 0D
  frames::ReplyReceiver rx('"');
  EXPECT_EQ(rx.Feed(std::span(good).first(5)), frames::ReplyReceiver::Event::kIdSeen);
  // An ESC at the end of one chunk must be kept until its partner arrives in the next Feed call;
  // until then no event is reported.
  EXPECT_EQ(rx.Feed(std::span(good).subspan(5, 1)), frames::ReplyReceiver::Event::kNone);  // ESC split from its partner
  EXPECT_EQ(rx.Feed(std::span(good).subspan(6)), frames::ReplyReceiver::Event::kGood);
  EXPECT_EQ(rx.Payload(), B({0x01, 0x0D}));
  Bytes bad = good;
  bad[7] = 0x51;
  frames::ReplyReceiver rx2('"');
  EXPECT_EQ(rx2.Feed(bad), frames::ReplyReceiver::Event::kBad);
  frames::ReplyReceiver endless('"');
  EXPECT_EQ(endless.Feed(B({0x0A, 0xA2})), frames::ReplyReceiver::Event::kIdSeen);
  // A payload longer than kMaxReplyPayload without a closing CR is reported bad, and the receiver
  // stays ended.
  EXPECT_EQ(endless.Feed(Bytes(frames::kMaxReplyPayload + 8, 'x')), frames::ReplyReceiver::Event::kBad);
  EXPECT_TRUE(endless.Ended());
}

TEST(LineFrameCommands, ReadsGoInChunksWritesThatDoNotFitAreRefused) {
  frames::BlockCommand read{'"', {}, 0x100, 1200};
  std::vector<std::pair<std::uint32_t, std::uint32_t>> asked;
  int lead = 1500;
  // Reading 1200 bytes from 0x100 goes out as chunks of 500, 500 and 200 at the advancing
  // position. Only the first frame carries the 1500 ms lead delay and the extra count of 1.
  while (auto f = frames::NextBlockFrame(read, lead)) {
    EXPECT_EQ(f->leadDelayMs, asked.empty() ? 1500 : 0);
    if (asked.empty()) {
      EXPECT_EQ(f->extraCount, 1);
    }
    asked.emplace_back(read.position, read.chunk);
  }
  EXPECT_EQ(asked, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0x100, 500}, {0x100 + 500, 500}, {0x100 + 1000, 200}}));
  // Each 0x1B escapes to two bytes, so 600 bytes become 1200 and no frame is built.
  frames::BlockCommand write{'#', Bytes(600, 0x1B), 0, 0};  // every byte doubles when escaped
  EXPECT_FALSE(frames::NextBlockFrame(write, 0));
  // 400 unescaped bytes fit in one frame, which asks for the doubled time-out. The second call
  // then returns nothing.
  frames::BlockCommand small{'#', Bytes(400, 'a'), 0, 0};
  const auto f = frames::NextBlockFrame(small, 0);
  ASSERT_TRUE(f);
  EXPECT_TRUE(f->doubleTimeout);
  EXPECT_FALSE(frames::NextBlockFrame(small, 0));  // one frame only
}

struct TextRow {
  const char* name;
  // A plan builder, taking only the letter and digit, so one table can drive the command families
  // 10, 20, 1x, 50 and 40.
  commands::CommandPlan (*plan)(char, int);
  char letter;
  int digit;
  const char* frame;
  int kind;
  int count;
};

commands::CommandPlan Plan10(char l, int d) { return commands::PlanCommand10(l, d, {}, 1, {}, {}); }
commands::CommandPlan Plan20(char l, int d) { return commands::PlanCommand20(l, d, {}, {}, {}); }
commands::CommandPlan Plan1x2(char l, int d) { return commands::PlanCommand1x(l, d, {}, 2, {}, {}); }
commands::CommandPlan Plan50(char l, int) { return commands::PlanCommand50(l, {}, {}, 0, {}); }
commands::CommandPlan Plan40(char l, int) { return commands::PlanCommand40(l, {}, {}, 0, {}); }

class TextFrames : public ::testing::TestWithParam<TextRow> {};

TEST_P(TextFrames, FrameKindAndCount) {
  const TextRow& r = GetParam();
  const commands::CommandPlan p = r.plan(r.letter, r.digit);
  EXPECT_EQ(std::string(p.frame.begin(), p.frame.end()), r.frame);
  // Rows with an empty frame are invalid plans, so only their empty frame is compared.
  if (!p.Valid()) return;
  EXPECT_EQ(p.kind, r.kind);
  EXPECT_EQ(p.count, r.count);
  // Worked: ".KVX10H" is 7 characters, plus a count of 4, minus 1, gives 10 cells.
  EXPECT_EQ(p.ProgressCells(), static_cast<int>(p.frame.size()) + r.count - 1);
}

INSTANTIATE_TEST_SUITE_P(
    Letters, TextFrames,
    ::testing::Values(TextRow{"TenG", Plan10, 'G', 0, ".GSM10G", 0, 4}, TextRow{"TwentyG", Plan20, 'G', 0, "GSM20G", 0, 7},
                      TextRow{"TenH", Plan10, 'H', 0, ".KVX10H", 0, 4}, TextRow{"TenM3", Plan10, 'M', 3, ".KVX10M3", 0, 8},
                      TextRow{"TenP", Plan10, 'p', 2, ".KVX10p2", 0, 42}, TextRow{"TwentyP", Plan20, 'p', 2, "KVX20p2", 0, 4},
                      TextRow{"TenC", Plan10, 'C', 0, ".KVX10C", 0, 5}, TextRow{"TwentyCUnknown", Plan20, 'C', 0, "", 0, 0},
                      TextRow{"OneXU", Plan1x2, 'U', 0, "KVX13U", 0, 4}, TextRow{"OneXQ", Plan1x2, 'Q', 0, "KVX10Q", 5, 0},
                      TextRow{"TenT", Plan10, 't', 0, "t", 5, 0}, TextRow{"TenL", Plan10, 'l', 3, ".KVX10l3", 0, 12},
                      TextRow{"FiftyU", Plan50, 'U', 0, ".KVX10U", 0, 4}, TextRow{"FiftyW", Plan50, 'W', 0, ".BSC10W", 4, 2},
                      TextRow{"FortyC", Plan40, 'c', 0, ".KVX40c", 0, 4}, TextRow{"FortyU", Plan40, 'U', 0, "", 0, 0},
                      TextRow{"TenUnknown", Plan10, 'x', 0, "", 0, 0}),
    [](const ::testing::TestParamInfo<TextRow>& info) { return std::string(info.param.name); });

TEST(TextCommands, SetupRecordFieldsAckModesAndFirstAddress) {
  Bytes setup(commands::kSetupRecordSize, 0);
  // 16-bit fields are stored low byte first: 0x00, 0x10 is 0x1000.
  setup[0x40] = 0x00, setup[0x41] = 0x10;  // start 0x1000
  setup[0x42] = 0x00, setup[0x43] = 0x20;  // end 0x2000, used with bit 7 of 0x46
  setup[0x44] = 0x00, setup[0x45] = 0x14;  // end 0x1400
  setup[0x46] = 0x80;
  setup[2] = 1, setup[3] = 1;              // both 'Y' terms on
  setup[10] = 0, setup[11] = 15;           // 15 minutes
  setup[13] = 0, setup[14] = 0, setup[15] = 1;  // 1 hour
  const commands::CommandTimeouts dev5{5, 7, 3, 10};
  const auto u = commands::PlanCommand10('U', 0, {}, 1, setup, dev5);
  // 0x1000 / 32 = 128 records plus 4 gives 132. The first address expected is 0x1000 - 2 = 0x0FFE,
  // and the time-out of 7 comes from the second field of dev5.
  EXPECT_EQ(u.count, 0x1000 / 32 + 4);
  EXPECT_EQ(u.expectedTotal, 74u);
  EXPECT_EQ(u.expectedFirstAddress, 0x1000 - 2);
  EXPECT_EQ(u.timeoutSeconds, 7);
  const auto y = commands::PlanCommand10('Y', 1, {}, 5, setup, dev5);
  // 64800 seconds is 18 hours. At 900 s (15 minutes) that is 72 intervals, /16 = 4; at 3600 s (1
  // hour) it is 18, /16 = 1; the total is 5.
  EXPECT_EQ(y.count, (64800 / 900) / 16 + (64800 / 3600) / 16);
  EXPECT_EQ(y.expectedFirstAddress, 0x1000);
  EXPECT_EQ(commands::PlanCommand10('Y', 1, {}, 5, Bytes(commands::kSetupRecordSize, 0), dev5).count, 0);  // no interval
  EXPECT_EQ(commands::PlanCommand10('H', 0, {}, 144, setup, dev5).hexAckMode, 0);
  EXPECT_EQ(commands::PlanCommand10('H', 0, {}, 7, setup, dev5).hexAckMode, 0);
  EXPECT_EQ(commands::PlanCommand10('H', 0, {}, 7, setup, {8}).hexAckMode, 1);
  EXPECT_EQ(commands::PlanCommand50('H', {}, setup, 0, dev5).hexAckMode, 0);
  EXPECT_EQ(commands::PlanCommand50('H', {}, setup, 0, {17}).hexAckMode, 1);
  EXPECT_EQ(commands::PlanCommand1x('W', 0, Bytes(64), 0, setup, dev5).timeoutSeconds, 3);
  EXPECT_EQ(commands::PlanCommand1x('H', 0, {}, 0, setup, dev5).expectedFirstAddress, 0x1000 - 2);
}

struct IdentRow {
  const char* name;
  // The bytes placed at offsets 0, 1, 54, 55 and 274 of a 426-byte record, the type already held,
  // and the type expected back.
  int byte0, byte1, byte54, byte55, byte274, current, type;
};

class IdentRecords : public ::testing::TestWithParam<IdentRow> {};

TEST_P(IdentRecords, TypeCode) {
  const IdentRow& r = GetParam();
  Bytes record(426, 0);
  record[0] = static_cast<std::uint8_t>(r.byte0);
  record[1] = static_cast<std::uint8_t>(r.byte1);
  record[54] = static_cast<std::uint8_t>(r.byte54);
  record[55] = static_cast<std::uint8_t>(r.byte55);
  record[274] = static_cast<std::uint8_t>(r.byte274);
  EXPECT_EQ(ident::LoggerTypeFromIdent(record, r.current), r.type);
}

INSTANTIATE_TEST_SUITE_P(
    Models, IdentRecords,
    ::testing::Values(IdentRow{"ModelThreeIs65", 2, 0, 0, 0, '3', 56, 65}, IdentRow{"ModelOtherIs56", 1, 0, 0, 0, '0', 0, 56},
                      IdentRow{"Four", 4, 0, 0, 0, 0, 56, 67}, IdentRow{"FiveIs66", 5, 0, 0, 0, 0, 56, 66},
                      IdentRow{"FiveLowNibbleSevenIs11", 5, 0, 0x27, 0, 0, 56, 11},
                      IdentRow{"NineModelOne", 9, 0, 0, 0, '1', 56, 56}, IdentRow{"NineFlag", 9, 0, 0, 2, 0, 56, 12},
                      IdentRow{"NinePlain", 9, 0, 0, 0, 0, 56, 65}, IdentRow{"NineByteOne23", 9, 23, 0, 0, '1', 56, 84},
                      IdentRow{"ElevenUnchanged", 11, 0, 0, 0, 0, 56, 56}, IdentRow{"TwelveFlags", 12, 0, 0, 4, 0, 56, 13},
                      IdentRow{"TwelvePlain", 12, 0, 0, 0, 0, 56, 68}, IdentRow{"Thirteen", 13, 0, 0, 0, 0, 56, 72},
                      IdentRow{"OtherUnchanged", 99, 0, 0, 0, 0, 3, 3}),
    [](const ::testing::TestParamInfo<IdentRow>& info) { return std::string(info.param.name); });

TEST(IdentWalk, AttemptsPerDeviceTypeAndProbeBauds) {
  auto types = [](int device, bool alternate, int baud) {
    std::vector<int> out;
    // Device 1 starts at attempt 1, skipping attempt 0. Attempts are collected until AttemptFor
    // returns nothing, so an empty list (device 5) means no attempts at all.
    for (int n = device == 1 ? 1 : 0; auto a = ident::AttemptFor(device, alternate, n, baud, false); ++n) out.push_back(a->loggerType);
    return out;
  };
  EXPECT_EQ(types(8, false, 9600), (std::vector<int>{56, 1}));
  EXPECT_EQ(types(0, false, 9600), (std::vector<int>{56}));
  EXPECT_EQ(types(17, false, 19200), (std::vector<int>{56, 1, 3}));
  EXPECT_EQ(types(1, false, 0), (std::vector<int>{56, 14, 1, 3, 1, 1, 71}));
  EXPECT_EQ(types(1, true, 0), (std::vector<int>{66, 14, 14, 49, 53}));
  EXPECT_EQ(types(5, false, 9600), std::vector<int>{});
  EXPECT_EQ(ident::AttemptFor(1, true, 4, 0, true)->delayMs, 16500);
  EXPECT_EQ(ident::AttemptFor(1, false, 7, 0, false)->baud, 115200);
  std::vector<int> bauds;
  // The loop stops at the first 0 returned. With the flag set, ProbeBaud(1) is already 0, so that
  // walk has a single baud.
  for (int n = 0; int b = ident::ProbeBaud(n, false); ++n) bauds.push_back(b);
  EXPECT_EQ(bauds, (std::vector<int>{9600, 19200, 1200, 300, 115200}));
  EXPECT_EQ(ident::ProbeBaud(1, true), 0);
  EXPECT_EQ(ident::IdentifyCommandFor(99, false, 0).builder, ident::Builder::kNone);
  EXPECT_EQ(ident::IdentifyCommandFor(58, true, 0).flag, false);
}

}  // namespace
}  // namespace korv::test
