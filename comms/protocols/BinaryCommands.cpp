/*
 * Turns a command letter and its arguments into a CommandPlan for six logger families. Each
 * planner picks the letter's data bytes, transaction kind, progress count and time-out case.
 * Finish prepends the family byte, frames everything with BuildBinaryFrame and fills the plan
 * fields shared by all families. Upload progress comes from address fields of the setup record, at
 * offsets that differ per family. A letter a planner does not handle returns a default plan with
 * no frame.
 */
#include "comms/protocols/BinaryCommands.h"

#include <string_view>

#include "comms/protocols/BlockFrames.h"
#include "store/files/ByteIO.h"

namespace korv::commands {

std::vector<std::uint8_t> BuildBinaryFrame(std::span<const std::uint8_t> commandData) {
  constexpr std::string_view kPreamble = "....KVXBSC";
  std::vector<std::uint8_t> frame(kPreamble.begin(), kPreamble.end());
  // The body follows the block header layout: type 0x02, a zero three-byte address and a one-byte
  // count. For example, data {0x02, 'Q', 0} gives the body {0x02, 0, 0, 0, 3, 0x02, 'Q', 0}. The
  // planners here pass at most 13 bytes (the family byte plus ReadLog's 12), so the count byte
  // holds the size.
  std::vector<std::uint8_t> body{0x02, 0, 0, 0, static_cast<std::uint8_t>(commandData.size())};
  body.insert(body.end(), commandData.begin(), commandData.end());
  const auto block = blocks::BuildBlock(body);
  frame.insert(frame.end(), block.begin(), block.end());
  frame.push_back(blocks::kEot);
  frame.push_back(blocks::kCr);
  return frame;
}

namespace {

using Data = std::vector<std::uint8_t>;

// What a letter of a family sends and expects.
struct Letter {
  Data data;       // after the family byte
  int kind = 12;
  int progress = 0;
  bool longWait = false;  // the family's longer time-out applies
};

void AppendU32(Data& d, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) d.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

std::uint8_t Low(int v) { return static_cast<std::uint8_t>(v & 0xFF); }

// (end - start) / divisor over unsigned fields; end at endA when bit 7 of the flag byte is set.
std::uint32_t Span32(SetupRecord s, std::size_t start, std::size_t endA, std::size_t endB, std::size_t flag) {
  // The subtraction is unsigned, so an end below the start wraps to a large value; callers divide
  // the result and pass it through Capped.
  const std::uint32_t end = (ReadU8(s, flag) & 0x80) ? ReadU32(s, endA) : ReadU32(s, endB);
  return end - ReadU32(s, start);
}

// Limits a count to 16777216 so that the cast to int cannot overflow.
int Capped(std::uint64_t v) { return static_cast<int>(std::min<std::uint64_t>(v, 1 << 24)); }

Letter WriteData(char letter, int p, const BinaryArgs& a, int kind) {
  // Progress grows with the data to send: 1000 bytes give 1000 / 20 + 2 = 52.
  return {{static_cast<std::uint8_t>(letter), Low(p)}, kind, static_cast<int>(a.data.size() / 20 + 2)};
}
Letter SendOnly(char letter, int p) { return {{static_cast<std::uint8_t>(letter), Low(p)}, 5, 0}; }
Letter ReadLog(std::uint8_t fourth, const BinaryArgs& a, int p, std::uint32_t blockSize) {
  // Sends 'w', the parameter, 0 and the given fourth byte, then value1 and value2 low byte first.
  // Progress is value2 / blockSize, so 65536 / 128 gives 512, and the longer time-out applies.
  Letter l{{'w', Low(p), 0, fourth}, 12, Capped(a.value2 / blockSize), true};
  AppendU32(l.data, a.value1);
  AppendU32(l.data, a.value2);
  return l;
}

CommandPlan Finish(const Letter& l, std::uint8_t familyByte, std::uint8_t ackMode, int timeoutSeconds) {
  CommandPlan p;
  Data data{familyByte};
  data.insert(data.end(), l.data.begin(), l.data.end());
  p.frame = BuildBinaryFrame(data);
  p.kind = l.kind;
  // Kinds 14 and 16 are the ones WriteData passes, and only their plans get the 'W' prompt.
  if (l.kind == 16 || l.kind == 14) p.prompt = 'W';
  p.hexAckMode = p.blockAckMode = ackMode;
  p.count = l.progress;
  p.timeoutSeconds = timeoutSeconds;
  p.pacingMs = 50;
  return p;
}

}  // namespace

CommandPlan PlanBinaryCommand(char letter, const BinaryArgs& a, SetupRecord s, const CommandTimeouts& t) {
  const int p = a.parameter;
  Letter l;
  switch (letter) {
    case 'H': l = {{'H', Low(p)}, 12, 5}; break;
    case 'Q': l = SendOnly('Q', p); break;
    case 'P': l = {{'P', a.data.empty() ? std::uint8_t{0} : a.data[0]}, 12, 21}; break;
    case 'W': l = WriteData('W', p, a, 16); break;
    case 'U': {
      // Parameter 0 takes a 32-bit span: start at 0x88, end at 0x8C or 0x90 chosen by bit 7 of
      // 0xCB. Any other parameter takes a 16-bit span: start at 0xA0, end at 0xA2 or 0xA4 chosen
      // by bit 7 of 0xCD, and the cast keeps the difference modulo 65536. Progress is 5 plus one
      // per 128 bytes, so a span of 1024 gives 13.
      const std::uint32_t span = p == 0 ? Span32(s, 0x88, 0x8C, 0x90, 0xCB)
                                        : static_cast<std::uint16_t>(((ReadU8(s, 0xCD) & 0x80) ? ReadU16(s, 0xA2) : ReadU16(s, 0xA4)) - ReadU16(s, 0xA0));
      l = {{'U', Low(p), 0, 0}, 12, 5 + Capped(span / 128)};
      break;
    }
    case 'M': l = {{'M', 'E', Low(static_cast<int>(a.value1)), Low(static_cast<int>(a.value1 >> 8)), Low(static_cast<int>(a.value1 >> 16))}, 12, 2}; break;
    case 'w': l = ReadLog(0, a, p, 128); break;
    case 'A': case 'O': case 'R': l = {{static_cast<std::uint8_t>(letter)}, 12, 1}; break;
    case 'C': case 'I': case 'T': case 'd': l = {{static_cast<std::uint8_t>(letter)}, 12, 2}; break;
    case 'G': l = {{'G'}, 12, 3}; break;
    case 'e': case 'f': l = {{static_cast<std::uint8_t>(letter)}, 12, 5}; break;
    default: return {};
  }
  CommandPlan plan = Finish(l, 0x02, 1, t.loggerCommand + 2);
  plan.pacingMs = a.pacingMs;
  // The pacing comes from the arguments. The change index 5000 lies beyond the end of every frame
  // built here, each of which is under 60 bytes.
  plan.pacingChangeIndex = 5000;
  if (t.deviceType == 1 && letter != 'W') {
    // The dots wake the logger slowly; the block follows faster.
    plan.pacingMs = 50;
    plan.pacingChangeIndex = 4;
    plan.laterPacingMs = 25;
    plan.leadDelayMs = 50;
  }
  return plan;
}

CommandPlan PlanBinaryCommandB(char letter, const BinaryArgs& a, SetupRecord s, const CommandTimeouts& t) {
  Letter l;
  switch (letter) {
    case 'C': l = {{'C'}, 12, 2}; break;
    case 'H': l = {{'H', 0}, 12, 3}; break;
    case 'Q': l = SendOnly('Q', 0); break;
    // Progress is one per 4096 bytes of the 32-bit value at offset 55, plus 3, so 40960 gives 13.
    case 'U': l = {{'U', 0, 0, 0}, 12, Capped(ReadU32(s, 55) / 4096 + 3)}; break;
    case 'W': l = WriteData('W', 0, a, 16); break;
    default: return {};
  }
  CommandPlan plan = Finish(l, 0x02, 1, t.loggerCommand);
  plan.pacingMs = a.pacingMs;
  return plan;
}

CommandPlan PlanBinaryCommandC(char letter, const BinaryArgs& a, SetupRecord s, const CommandTimeouts& t) {
  const int p = a.parameter;
  Letter l;
  switch (letter) {
    case 'G': l = {{'G'}, 12, 3}; break;
    case 'H': case 'h': l = {{static_cast<std::uint8_t>(letter), 0}, 12, 3}; break;
    case 'Q': l = SendOnly('Q', p); break;
    case 'U': {
      // Only parameter 0 adds progress from the setup span at offsets 574 to 603; parameter2 fills
      // the third data byte and the fourth is 1.
      const int more = p == 0 ? Capped(Span32(s, 574, 578, 582, 603) / 128) : 0;
      l = {{'U', Low(p), Low(a.parameter2), 1}, 12, 3 + more, true};
      break;
    }
    case 'W': l = WriteData('W', p, a, 14); l.longWait = true; break;
    case 'w': l = ReadLog(0, a, p, 128); break;
    default: return {};
  }
  // With a.flag false, the family byte is 0x00 and acknowledgements are off. 'U', 'W' and 'w' wait
  // 10 seconds; the other letters use the logger command time-out.
  return Finish(l, a.flag ? 0x02 : 0x00, a.flag ? 1 : 0, l.longWait ? 10 : t.loggerCommand);
}

CommandPlan PlanBinaryCommandD(char letter, const BinaryArgs& a, SetupRecord s, const CommandTimeouts& t) {
  const int p = a.parameter;
  Letter l;
  switch (letter) {
    case 'H': l = {{'H', 0}, 12, 5}; break;
    case 'Q': l = SendOnly('Q', p); break;
    case 'U': l = {{'U', Low(p), 0, 1}, 12, Capped(Span32(s, 22, 26, 30, 37) / 128 + 5), true}; break;
    case 'W': l = WriteData('W', p, a, 14); break;
    case 'w': l = ReadLog(1, a, p, 128); break;
    default: return {};
  }
  return Finish(l, a.flag ? 0x02 : 0x00, a.flag ? 1 : 0, l.longWait ? 8 : t.loggerCommand);
}

CommandPlan PlanBinaryCommandE(char letter, const BinaryArgs& a, SetupRecord /*s*/, const CommandTimeouts& t) {
  const int p = a.parameter;
  Letter l;
  switch (letter) {
    case 'H': case 'h': l = {{static_cast<std::uint8_t>(letter), 0}, 12, 3}; break;
    case 'Q': l = SendOnly('Q', p); break;
    case 'W': l = WriteData('W', p, a, 14); l.longWait = true; break;
    case 'w': l = ReadLog(0, a, p, 128); break;
    default: return {};
  }
  return Finish(l, a.flag ? 0x02 : 0x00, a.flag ? 1 : 0, l.longWait ? 10 : t.loggerCommand);
}

CommandPlan PlanBinaryCommandF(char letter, const BinaryArgs& a, SetupRecord s, const CommandTimeouts& t) {
  // Setup byte 0 equal to 9 selects 4096-byte blocks and a smaller base progress; any other value
  // selects 128-byte blocks.
  const bool big = ReadU8(s, 0) == 9;
  const std::uint32_t blockSize = big ? 4096 : 128;
  const int base = big ? 2 : 5;
  Letter l;
  switch (letter) {
    case 'G': l = {{'G'}, 12, big ? 1 : 3}; break;
    case 'H': l = {{'H', 0}, 12, base}; break;
    case 'Q': l = SendOnly('Q', 0); break;
    case 'U': {
      const std::uint32_t span = Span32(s, 22, 26, 30, 37);
      // Rounds up in 64 bits so that adding blockSize - 1 cannot wrap: a span of 300 with 128-byte
      // blocks gives 3, for a progress of 8.
      l = {{'U', 0, 0, 0}, 12, base + Capped((static_cast<std::uint64_t>(span) + blockSize - 1) / blockSize)};
      break;
    }
    case 'W': l = WriteData('W', 0, a, 14); break;
    case 'w': l = ReadLog(0, a, 0, blockSize); break;
    default: return {};
  }
  return Finish(l, 0x02, 1, t.block);
}

}  // namespace korv::commands
