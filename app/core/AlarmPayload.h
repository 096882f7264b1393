#pragma once
// Coded alarms: the hexadecimal payload between the last two double quotes of a captured alarm
// line or of a stored SMS, and the two code tables that turn its alarm code into a type.
//
// Payload bytes: 1-7 the site id, 8 channel + 1, 9 the alarm code, 10-14 minute, hour, day,
// month and year modulo 100, 15-16 a value the alarm does not keep, 17 flags (bits 7 and 0 choose
// the table, bit 1 sets the type's suffix flag).

#include <cstddef>
#include <cstdint>
#include <string>

#include "app/core/AlarmRecord.h"
#include "store/files/ByteIO.h"

namespace korv {

constexpr std::size_t kPayloadMinDigits = 38;  // 19 bytes

// The one-key table (code -> type) and the two-key table (code, channel + 1 -> type); the last
// matching row gives the type, no row gives 0.
std::uint8_t AlarmCodeFromTable(std::uint8_t code);
std::uint8_t ChannelAlarmCodeFromTable(std::uint8_t code, std::uint8_t channelPlusOne);

// Decodes the line's payload into the alarm's site id, stamp, type and channel; every "&QUOT;"
// of the line becomes a double quote first (the line is changed in place). False, with the
// alarm untouched, when there are fewer than 38 characters between the last two quotes or when
// any of them is not a hex digit (notHex is then set).
bool DecodeAlarmPayload(std::string& line, AlarmRecord& alarm, bool* notHex = nullptr);

// A stored SMS (msgstore.sms record): the sender's number and the message text.
namespace StoredMessageField {
constexpr std::size_t senderNumber = 23;
constexpr std::size_t senderNumberSize = 32;
constexpr std::size_t textLength = 55;  // int16
constexpr std::size_t text = 59;
constexpr std::size_t textSize = 161;   // to the record's end
}  // namespace StoredMessageField

// The message text, its length clamped to the text field (a negative length reads nothing).
std::string StoredMessageText(ConstBytes record);
std::string StoredMessageSender(ConstBytes record);

// The payload of the text, with the hour and minute of the text's leading "HH:MM" in place of
// the payload's; false when the text carries no payload.
bool DecodeMessageRecord(ConstBytes record, AlarmRecord& alarm);

// The type a decoded code stands for in this program (bit 7 kept): 4 -> 7, 5 -> 4, 6 -> 5,
// 7 -> 6, 1-3 and 8-71 unchanged, anything else 0.
std::uint8_t RemapDecodedType(std::uint8_t type);

}  // namespace korv
