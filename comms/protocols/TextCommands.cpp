/*
 * Plans the text-command transactions of logger families 10, 20, 1x, 50 and 40. Each planner
 * starts from a plan holding the logger-command time-out. The letter then sets kind, prompt, reply
 * count and expected total, through FillLetter or the switch in Plan50Or40. Last come the ASCII
 * frame, the acknowledgement modes and the expected first address. Reply counts come from the
 * setup record's address and interval fields or from the size of the data to send. A letter
 * unknown to the family yields a default-constructed plan.
 */
#include "comms/protocols/TextCommands.h"

#include <algorithm>
#include <initializer_list>
#include <string>

#include "store/files/ByteIO.h"

namespace korv::commands {

namespace {

enum class Family : std::uint8_t { k10, k20, k1x };

// End minus start address of the setup record's memory span, in the 16-bit fields.
std::int64_t Span16(SetupRecord s) {
  // Bit 7 of byte 0x46 picks the end word at 0x42 instead of 0x44. The difference can be negative,
  // and NonNegative turns that into 0.
  const std::uint16_t end = (ReadU8(s, 0x46) & 0x80) ? ReadU16(s, 0x42) : ReadU16(s, 0x44);
  return static_cast<std::int64_t>(end) - ReadU16(s, 0x40);
}
// The same in the 32-bit fields of the family-20 loggers.
std::int64_t Span32(SetupRecord s) {
  const std::uint32_t end = (ReadU8(s, 0xB3) & 0x80) ? ReadU32(s, 0x9E) : ReadU32(s, 0xA6);
  return static_cast<std::int64_t>(end) - ReadU32(s, 0x9A);
}
// Seconds, minutes, hours at `at`, as seconds.
int SpanSeconds(SetupRecord s, std::size_t at) { return ReadU8(s, at) + 60 * ReadU8(s, at + 1) + 3600 * ReadU8(s, at + 2); }
// A zero interval counts no replies (it would divide by zero).
int YTerm(int period, int interval) { return interval > 0 ? period / interval / 16 : 0; }
// Clamps to 0..2^24 so the reply counts stay in int range; a span of -64 gives 0.
int NonNegative(std::int64_t v) { return v < 0 ? 0 : static_cast<int>(std::min<std::int64_t>(v, 1 << 24)); }

int YCount(Family f, int digit, SetupRecord s) {
  // Digit d covers d half-days plus a quarter-day. For digit 1 that is 64800 s, so a 60 s interval
  // gives 64800 / 60 / 16 = 67 replies.
  const int period = digit * 43200 + 21600;
  if (f == Family::k20) return YTerm(period, SpanSeconds(s, 0x25));
  const int t1 = SpanSeconds(s, 10);
  // Family 1x has one interval (bytes 10-12), used for both channels. Bit 0 of bytes 2 and 3
  // switches each channel's share on.
  const int t2 = f == Family::k1x ? t1 : SpanSeconds(s, 13);
  int count = 0;
  if (ReadU8(s, 2) & 1) count += YTerm(period, t1);
  if (ReadU8(s, 3) & 1) count += YTerm(period, t2);
  return count;
}

std::vector<std::uint8_t> FrameOf(const std::string& text) { return {text.begin(), text.end()}; }

struct Letter {
  bool known = false;
  bool digit = false;
  bool hasAddress = false;  // the command starts at the setup record's start address
};

// Kind, prompt, count and the rest that depend on the letter; the frame is made by the caller.
Letter FillLetter(CommandPlan& p, Family f, char letter, int digit, std::span<const std::uint8_t> data,
                  int typeArgument, int index, SetupRecord s) {
  const bool f10 = f == Family::k10;
  const bool f20 = f == Family::k20;
  const int perData = static_cast<int>(data.size() / 32);
  Letter l{true, false, false};
  switch (letter) {
    case 'G': case 'H': case 'S': case 'h':
      // A letter the family lacks returns known = false, and the caller then returns an empty
      // plan.
      if (letter == 'G' && !f10 && !f20) return {};
      p.count = f20 ? 7 : 4;
      return l;
    case 'A': case 'O': case 'R': case 'T':
      if (!f10 && !f20) return {};
      p.count = letter == 'A' ? 4 : letter == 'T' ? 8 : 2;
      return l;
    case 'C':
      if (!f10) return {};
      p.count = 5;
      return l;
    case 'M': case 'P': case 'p':
      if (!f10 && !f20) return {};
      p.count = letter == 'M' ? 8 : letter == 'P' ? 4 : f10 ? 42 : 4;
      l.digit = true;
      return l;
    case 'Q': case 't':
      // 'Q' and 't' set only the kind; the count stays at the plan's default.
      p.kind = 5;
      return l;
    case 'l':
      // Digit 3 gives (384 + 16) / 32 = 12 replies.
      p.count = (digit * 128 + 16) / 32;
      l.digit = true;
      return l;
    case 'Y':
      p.count = YCount(f, digit, s);
      l.digit = true;
      l.hasAddress = f10;
      return l;
    case 'U':
      p.expectedTotal = f20 ? 184 : 74;
      // A family-20 span of 6400 gives 6400 / 32 + 7 = 207 replies.
      if (f20) p.count = NonNegative(Span32(s) / 32 + 7);
      // Type 48 takes the word at 0x44 as the length itself, so 0x0200 gives 512 * 16 / 32 + 4 =
      // 260. Other types use the 16-bit span.
      if (f10) p.count = typeArgument == 48 ? ReadU16(s, 0x44) * 16 / 32 + 4 : NonNegative(Span16(s) / 32 + 4);
      // Family 1x has one length word per memory: index 2 reads 0x46, and 1000 there gives 504.
      if (f == Family::k1x) p.count = ReadU16(s, 0x42 + 2 * static_cast<std::size_t>(index)) / 2 + 4;
      l.hasAddress = f10 && typeArgument != 48;
      return l;
    case 'W': case 'Z':
      if (letter == 'Z' && !f10 && !f20) return {};
      p.kind = 1;
      p.prompt = letter == 'W' ? 'U' : 'u';
      p.addEndRecord = letter == 'Z' || f20 ? 1 : 0;
      p.count = perData;
      return l;
    case 'w':
      p.kind = 2;
      p.prompt = 'u';
      p.addEndRecord = f20 ? 1 : 0;
      // The count comes from a length word in the data itself (offset 4 in family 20, 2
      // otherwise), plus two replies except in family 1x.
      p.count = f20 ? ReadU16(data, 4) / 32 + 2 : ReadU16(data, 2) / 32 + (f10 ? 2 : 0);
      l.hasAddress = true;
      return l;
    default:
      return {};
  }
}

std::string Prefix(char letter, Family f) { return letter == 'G' && f != Family::k1x ? "GSM" : "KVX"; }

CommandPlan Base(const CommandTimeouts& t) {
  CommandPlan p;
  p.timeoutSeconds = t.loggerCommand;
  return p;
}

std::string WithDigit(std::string text, const Letter& l, int digit) {
  if (l.digit) text += static_cast<char>('0' + digit);
  return text;
}

bool OneOf(int v, std::initializer_list<int> set) {
  for (int x : set) {
    if (v == x) return true;
  }
  return false;
}

bool DeviceWithHexAck(int deviceType) { return OneOf(deviceType, {0, 8, 17}); }

}  // namespace

CommandPlan PlanCommand10(char letter, int digit, std::span<const std::uint8_t> data, int typeArgument,
                          SetupRecord setup, const CommandTimeouts& t) {
  CommandPlan p = Base(t);
  const Letter l = FillLetter(p, Family::k10, letter, digit, data, typeArgument, 0, setup);
  if (!l.known) return {};
  // Letter 'M' with digit 2 gives ".KVX10M2"; 't' is sent bare.
  p.frame = FrameOf(letter == 't' ? "t" : WithDigit("." + Prefix(letter, Family::k10) + "10" + letter, l, digit));
  // Types 144-146 and 't' never acknowledge. Types 7, 8, 9 and 49 acknowledge only on device types
  // 0, 8 or 17. Both acknowledgement modes are set together.
  const bool noAck = OneOf(typeArgument, {144, 145, 146}) ||
                     (OneOf(typeArgument, {7, 8, 9, 49}) && !DeviceWithHexAck(t.deviceType)) || letter == 't';
  p.hexAckMode = p.blockAckMode = noAck ? 0 : 1;
  const int address = l.hasAddress ? ReadU16(setup, 0x40) : 0;
  const bool minusTwo = OneOf(typeArgument, {1, 2, 48, 51, 52, 144, 145, 146});
  // A start word of 0x0100 with type 1 gives 0x00FE. A letter without an address gives 0, or -2
  // for the listed types.
  p.expectedFirstAddress = static_cast<std::int16_t>(address - (minusTwo ? 2 : 0));
  return p;
}

CommandPlan PlanCommand20(char letter, int digit, std::span<const std::uint8_t> data, SetupRecord setup,
                          const CommandTimeouts& t) {
  CommandPlan p = Base(t);
  const Letter l = FillLetter(p, Family::k20, letter, digit, data, 0, 0, setup);
  if (!l.known) return {};
  p.frame = FrameOf(letter == 't' ? "t" : WithDigit(Prefix(letter, Family::k20) + "20" + letter, l, digit));
  // Only 'w' sets an expected first address: the 32-bit start at 0x9A, cut to its low 16 bits.
  if (letter == 'w') p.expectedFirstAddress = static_cast<std::int16_t>(ReadU32(setup, 0x9A));
  return p;
}

CommandPlan PlanCommand1x(char letter, int digit, std::span<const std::uint8_t> data, int index, SetupRecord setup,
                          const CommandTimeouts& t) {
  CommandPlan p = Base(t);
  if (letter == 'U' && (index < 0 || index > 8)) return {};  // one digit names the memory
  const Letter l = FillLetter(p, Family::k1x, letter, digit, data, 0, index, setup);
  if (!l.known) return {};
  // 'U' puts the memory number into the frame, so index 2 gives "KVX13U". Other letters use KVX10
  // without a dot, 'G' included.
  std::string text = letter == 't'   ? "t"
                     : letter == 'U' ? "KVX1" + std::to_string(index + 1) + "U"
                                     : WithDigit(std::string("KVX10") + letter, l, digit);
  p.frame = FrameOf(text);
  if (letter == 'W') p.timeoutSeconds = t.reply;
  // An empty setup record leaves the expected first address at the plan's default.
  if (!setup.empty()) p.expectedFirstAddress = static_cast<std::int16_t>(ReadU16(setup, 0x40) - 2);
  return p;
}

namespace {

// The letters that families 50 and 40 share ('U' only in 50, 'c' only in 40).
CommandPlan Plan50Or40(bool fifty, char letter, std::span<const std::uint8_t> data, SetupRecord setup,
                       int leadDelayMs, const CommandTimeouts& t) {
  CommandPlan p = Base(t);
  std::string text = std::string(fifty ? ".KVX50" : ".KVX40") + letter;
  switch (letter) {
    case 'H': case 'h':
      p.count = 4;
      break;
    case 'L':
      p.kind = 5;
      break;
    case 'U': case 'c':
      // Rejects 'U' in family 40 and 'c' in family 50.
      if (fifty != (letter == 'U')) return {};
      if (letter == 'U') text = ".KVX10U";
      p.expectedTotal = letter == 'U' ? 74 : 224;
      p.count = NonNegative(Span16(setup) / 32 + 4);
      break;
    case 'W':
      text = ".BSC10W";
      p.kind = 4;
      p.prompt = 'U';
      // One reply per 20 bytes of data plus two: 100 bytes give 7.
      p.count = static_cast<int>(data.size() / 20 + 2);
      break;
    default:
      return {};
  }
  p.frame = FrameOf(text);
  // Only family 50 on device types 0, 8 or 17 uses hex acknowledgement; block acknowledgement is
  // off for both families.
  p.hexAckMode = fifty && DeviceWithHexAck(t.deviceType) ? 1 : 0;
  p.blockAckMode = 0;
  // Unlike families 10 and 1x, nothing is subtracted from the start word.
  p.expectedFirstAddress = static_cast<std::int16_t>(ReadU16(setup, 0x40));
  p.leadDelayMs = leadDelayMs;
  return p;
}

}  // namespace

CommandPlan PlanCommand50(char letter, std::span<const std::uint8_t> data, SetupRecord setup, int leadDelayMs,
                          const CommandTimeouts& t) {
  return Plan50Or40(true, letter, data, setup, leadDelayMs, t);
}

CommandPlan PlanCommand40(char letter, std::span<const std::uint8_t> data, SetupRecord setup, int leadDelayMs,
                          const CommandTimeouts& t) {
  return Plan50Or40(false, letter, data, setup, leadDelayMs, t);
}

}  // namespace korv::commands
