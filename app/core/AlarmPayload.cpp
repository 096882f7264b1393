/*
 * Turns alarm payloads (the hex digits between the last two quotes of a text line) into alarm
 * records, and reads the text and sender of stored message records. DecodeAlarmPayload unescapes
 * quotes, checks the digits and converts them to bytes. It then copies the site id, channel, type
 * and time at the fixed Payload offsets into the record. The type comes from one of two code
 * tables, chosen by the payload's flags byte or its channel. DecodeMessageRecord runs the same
 * decode on a stored message's text, then takes hour and minute from the start of that text.
 */
#include "app/core/AlarmPayload.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>
#include <cstdlib>
#include <vector>

#include "store/files/FixedText.h"
#include "store/tables/HexPairTable.h"

namespace korv {
namespace {

struct CodeRow {
  std::uint8_t code;
  std::uint8_t type;
};
struct ChannelCodeRow {
  std::uint8_t code;
  std::uint8_t channelPlusOne;
  std::uint8_t type;
};

// Code-to-type rows for payloads read through the general table; a code absent here yields type 0.
constexpr std::array<CodeRow, 18> kAlarmCodes{{
    {1, 6}, {2, 7}, {3, 5}, {4, 2}, {5, 3}, {6, 1}, {7, 4}, {8, 16}, {9, 17},
    {10, 28}, {11, 29}, {12, 30}, {13, 31}, {14, 32}, {15, 33}, {16, 34}, {24, 35}, {25, 36},
}};

// Rows keyed by code and channel-plus-one together: code 4 gives type 8 with channel byte 5 but
// type 10 with channel byte 6.
constexpr std::array<ChannelCodeRow, 55> kChannelAlarmCodes{{
    {1, 16, 37},  {2, 16, 38},  {3, 16, 39},
    {4, 5, 8},    {4, 6, 10},   {4, 14, 20},  {4, 15, 40},  {4, 16, 41},
    {5, 5, 9},    {5, 6, 19},   {5, 7, 11},   {5, 14, 18},  {5, 15, 42},  {5, 16, 43},
    {6, 7, 23},   {6, 16, 44},  {7, 7, 27},   {7, 16, 45},
    {8, 5, 8},    {8, 7, 24},   {8, 16, 46},  {9, 5, 9},    {9, 7, 25},   {9, 16, 47},
    {10, 7, 26},  {10, 8, 12},  {10, 16, 48}, {11, 7, 49},  {11, 9, 13},  {11, 16, 50},
    {12, 7, 51},  {12, 10, 14}, {12, 16, 52}, {13, 7, 53},  {13, 11, 15}, {13, 16, 54},
    {14, 7, 55},  {14, 12, 21}, {14, 16, 56}, {15, 7, 57},  {15, 13, 22}, {15, 16, 58},
    {16, 7, 59},  {16, 16, 60}, {17, 7, 61},  {17, 16, 62},
    {18, 16, 63}, {19, 16, 64}, {20, 16, 65}, {21, 16, 66}, {22, 16, 67}, {23, 16, 68},
    {24, 16, 69}, {25, 16, 70}, {26, 16, 71},
}};

constexpr std::string_view kEscapedQuote = "&QUOT;";

namespace Payload {
constexpr std::size_t siteId = 1;
constexpr std::size_t siteIdSize = 7;
constexpr std::size_t channel = 8;
constexpr std::size_t code = 9;
constexpr std::size_t minute = 10;
constexpr std::size_t hour = 11;
constexpr std::size_t day = 12;
constexpr std::size_t month = 13;
constexpr std::size_t year = 14;
constexpr std::size_t flags = 17;
}  // namespace Payload

// The search restarts from the start after each replacement, and it ends because the quote put in
// place holds no ampersand: a&QUOT;b becomes a"b.
void UnescapeQuotes(std::string& line) {
  std::size_t at = 0;
  while ((at = line.find(kEscapedQuote)) != std::string::npos) line.replace(at, kEscapedQuote.size(), "\"");
}

// With flag bit 0x80 set, bit 0x01 picks the channel table; otherwise channels 4 and up do. A
// channel byte of 0 becomes -1 through the signed cast, so it takes the general table. Bit 0x02
// adds kAlarmTypeFlag to the found type.
std::uint8_t TypeOfPayload(const std::vector<std::uint8_t>& b) {
  const std::uint8_t flags = b[Payload::flags];
  const std::uint8_t channelPlusOne = b[Payload::channel];
  const auto channel = static_cast<std::int8_t>(channelPlusOne - 1);
  bool channelTable = (flags & 0x80) ? (flags & 0x01) != 0 : channel >= 4;
  std::uint8_t type = channelTable ? ChannelAlarmCodeFromTable(b[Payload::code], channelPlusOne)
                                   : AlarmCodeFromTable(b[Payload::code]);
  if (flags & 0x02) type |= kAlarmTypeFlag;
  return type;
}

// Reads up to two characters as a number; atoi gives 0 for non-digits, and a start past the end
// gives 0.
int TwoDigitNumber(const std::string& text, std::size_t start) {
  return start >= text.size() ? 0 : std::atoi(text.substr(start, 2).c_str());
}

}  // namespace

// Linear scan where a later matching row would win; no match gives 0.
std::uint8_t AlarmCodeFromTable(std::uint8_t code) {
  std::uint8_t type = 0;
  for (const CodeRow& row : kAlarmCodes) {
    if (row.code == code) type = row.type;
  }
  return type;
}

std::uint8_t ChannelAlarmCodeFromTable(std::uint8_t code, std::uint8_t channelPlusOne) {
  std::uint8_t type = 0;
  for (const ChannelCodeRow& row : kChannelAlarmCodes) {
    if (row.code == code && row.channelPlusOne == channelPlusOne) type = row.type;
  }
  return type;
}

// The payload is the text between the last quote and the quote before it, taken after unescaping,
// so line is changed in place. With an odd digit count, the last digit is dropped.
bool DecodeAlarmPayload(std::string& line, AlarmRecord& alarm, bool* notHex) {
  if (notHex) *notHex = false;
  UnescapeQuotes(line);
  const std::size_t last = line.rfind('"');
  if (last == std::string::npos || last == 0) return false;
  const std::size_t first = line.rfind('"', last - 1);
  if (first == std::string::npos) return false;
  const std::size_t digits = last - first - 1;
  if (digits < kPayloadMinDigits) return false;
  // Noise on a line, read as 0 in place of each stray character, would make alarms of it.
  const auto payload = std::string_view(line).substr(first + 1, digits);
  if (!std::all_of(payload.begin(), payload.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); })) {
    if (notHex) *notHex = true;
    return false;
  }
  std::vector<std::uint8_t> b(digits / 2);
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = CHexPairTable::Value(line[first + 1 + 2 * i], line[first + 2 + 2 * i]);

  // The whole site id field is zeroed first, so its bytes past the seven copied stay 0. The stored
  // channel is the payload byte less one, and the seconds byte is always 0.
  std::fill(alarm.begin(), alarm.begin() + AlarmField::siteIdSize, 0);
  std::copy_n(b.begin() + Payload::siteId, Payload::siteIdSize, alarm.begin() + AlarmField::siteId);
  alarm[AlarmField::channel] = static_cast<std::uint8_t>(b[Payload::channel] - 1);
  alarm[AlarmField::type] = TypeOfPayload(b);
  const std::uint8_t stamp[6] = {0, b[Payload::minute], b[Payload::hour], b[Payload::day], b[Payload::month],
                                 b[Payload::year]};
  std::copy_n(stamp, 6, alarm.begin() + AlarmField::stamp);
  return true;
}

std::string StoredMessageText(ConstBytes record) {
  namespace F = StoredMessageField;
  // Length is read only when the record holds its two bytes. It is clamped to 0..textSize, then to
  // what the record holds, and the text ends at its first NUL or at n when there is none.
  std::int16_t length = record.size() >= F::textLength + 2 ? ReadI16(record, F::textLength) : 0;
  // The writer is another program: a length past the field reads the field and no further.
  std::size_t n = std::clamp<std::int32_t>(length, 0, static_cast<std::int32_t>(F::textSize));
  if (record.size() <= F::text) return {};
  n = std::min(n, record.size() - F::text);
  std::string text(reinterpret_cast<const char*>(record.data() + F::text), n);
  text.resize(std::min(text.size(), text.find('\0')));
  return text;
}

std::string StoredMessageSender(ConstBytes record) {
  namespace F = StoredMessageField;
  if (record.size() <= F::senderNumber) return {};
  return ReadFixedText(record, F::senderNumber, std::min(F::senderNumberSize, record.size() - F::senderNumber));
}

// Hour and minute are overridden from the text's leading characters: a text starting 14:05 gives
// hour 14 and minute 5.
bool DecodeMessageRecord(ConstBytes record, AlarmRecord& alarm) {
  std::string text = StoredMessageText(record);
  if (!DecodeAlarmPayload(text, alarm)) return false;
  alarm[AlarmField::stamp + 2] = static_cast<std::uint8_t>(TwoDigitNumber(text, 0));
  alarm[AlarmField::stamp + 1] = static_cast<std::uint8_t>(TwoDigitNumber(text, 3));
  return true;
}

// Codes 4 to 7 become 7, 4, 5 and 6, codes 8 to 71 stay as they are, and higher codes become 0;
// the flag bit survives. For example, 5 with the flag gives 4 with the flag.
std::uint8_t RemapDecodedType(std::uint8_t type) {
  static constexpr std::uint8_t kLow[8] = {0, 1, 2, 3, 7, 4, 5, 6};
  const std::uint8_t code = type & kAlarmTypeCodeMask;
  std::uint8_t mapped = code < 8 ? kLow[code] : (code <= 71 ? code : 0);
  return static_cast<std::uint8_t>(mapped | (type & kAlarmTypeFlag));
}

}  // namespace korv
