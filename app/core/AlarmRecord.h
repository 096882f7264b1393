#pragma once
// One alarm as every file of the program stores it: 36 bytes, copied whole between the alarm
// store, the exchange file, the grid and forwarding. A record is always made zero-filled, so no
// stale byte of a buffer reaches a file that sibling programs read.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "store/files/ByteIO.h"
#include "store/files/FixedText.h"

namespace korv {

constexpr std::size_t kAlarmRecordSize = 36;
using AlarmRecord = std::array<std::uint8_t, kAlarmRecordSize>;

namespace AlarmField {
constexpr std::size_t siteId = 0;  // zero-terminated text
constexpr std::size_t siteIdSize = 24;
constexpr std::size_t stamp = 24;  // second, minute, hour, day, month, year modulo 100
constexpr std::size_t stampSize = 6;
constexpr std::size_t type = 30;  // bits 0-6 the type code, bit 7 the suffix flag
constexpr std::size_t channel = 31;  // 0-based; 255 = no channel
constexpr std::size_t fromMessage = 32;
constexpr std::size_t acknowledged = 33;
constexpr std::size_t spare = 34;  // two bytes, 0
}  // namespace AlarmField

constexpr std::uint8_t kAlarmNoChannel = 255;
constexpr std::uint8_t kAlarmTypeFlag = 0x80;
constexpr std::uint8_t kAlarmTypeCodeMask = 0x7F;

// The alarm store keeps each alarm behind one byte: 0 in use, 1 deleted.
constexpr std::size_t kAlarmStoreRecordSize = 37;
constexpr std::size_t kAlarmStoreDeleted = 0;
constexpr std::size_t kAlarmStoreAlarm = 1;
using AlarmStoreRecord = std::array<std::uint8_t, kAlarmStoreRecordSize>;

inline std::string AlarmSiteId(ConstBytes alarm) {
  return ReadFixedText(alarm, AlarmField::siteId, AlarmField::siteIdSize);
}
inline std::string_view AlarmSiteIdView(ConstBytes alarm) {
  return FixedTextView(alarm, AlarmField::siteId, AlarmField::siteIdSize);
}
inline void SetAlarmSiteId(Bytes alarm, std::string_view id) {
  WriteFixedText(alarm, AlarmField::siteId, AlarmField::siteIdSize, id);
}
inline std::uint8_t AlarmType(ConstBytes alarm) { return ReadU8(alarm, AlarmField::type); }
inline std::uint8_t AlarmChannel(ConstBytes alarm) { return ReadU8(alarm, AlarmField::channel); }
inline bool IsAlarmAcknowledged(ConstBytes alarm) { return ReadU8(alarm, AlarmField::acknowledged) != 0; }
inline ConstBytes AlarmStamp(ConstBytes alarm) { return alarm.subspan(AlarmField::stamp, AlarmField::stampSize); }

struct AlarmFields {
  std::string siteId;
  std::array<std::uint8_t, AlarmField::stampSize> stamp{};
  std::uint8_t type = 0;
  std::uint8_t channel = kAlarmNoChannel;
  std::uint8_t fromMessage = 0;
  std::uint8_t acknowledged = 0;
};

// A new record from its fields; everything else is 0.
inline AlarmRecord MakeAlarmRecord(const AlarmFields& f) {
  AlarmRecord a{};
  SetAlarmSiteId(a, f.siteId);
  std::copy(f.stamp.begin(), f.stamp.end(), a.begin() + AlarmField::stamp);
  a[AlarmField::type] = f.type;
  a[AlarmField::channel] = f.channel;
  a[AlarmField::fromMessage] = f.fromMessage;
  a[AlarmField::acknowledged] = f.acknowledged;
  return a;
}

// The record as it is written: the bytes after the site id's terminator and the spare bytes 0.
inline AlarmRecord CleanAlarmRecord(const AlarmRecord& alarm) {
  AlarmRecord a = alarm;
  SetAlarmSiteId(a, AlarmSiteId(alarm));
  a[AlarmField::spare] = 0;
  a[AlarmField::spare + 1] = 0;
  return a;
}

// Stamp, type and channel equal (the bytes from 24 to 31).
inline bool SameAlarmMoment(ConstBytes a, ConstBytes b) {
  if (a.size() < AlarmField::fromMessage || b.size() < AlarmField::fromMessage) return false;
  return std::equal(a.begin() + AlarmField::stamp, a.begin() + AlarmField::fromMessage,
                    b.begin() + AlarmField::stamp);
}

// For log lines, from bytes that may be damaged: the site id with every byte outside printable
// ASCII as '?', and the stamp as dd/mm/yy hh:mm:ss.
inline std::string PrintableSiteId(const AlarmRecord& alarm) {
  std::string id = AlarmSiteId(alarm);
  for (char& c : id) {
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) c = '?';
  }
  return id;
}
inline std::string AlarmStampText(const AlarmRecord& alarm) {
  const ConstBytes s = AlarmStamp(alarm);
  char text[32];
  std::snprintf(text, sizeof text, "%02u/%02u/%02u %02u:%02u:%02u", s[3], s[4], s[5], s[2], s[1], s[0]);
  return text;
}

}  // namespace korv
