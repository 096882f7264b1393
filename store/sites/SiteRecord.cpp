/*
 * Reads and writes a site record's fields at fixed offsets in a byte buffer, and sets up a new
 * record. Texts go through ReadFixedText and WriteFixedText with each field's size.
 * SetSiteRecordDefaults zeroes the record and writes built-in values. LoadDefaultSiteRecord writes
 * those values first and then overlays the tagged defaults file when no read hold stands in the
 * way. The settings' clock here provides the next-midnight value stored in a new record.
 */
#include "store/sites/SiteRecord.h"

#include <ctime>

#include "store/files/FixedText.h"
#include "store/files/ReadHold.h"
#include "store/files/TaggedFile.h"

namespace korv {

ProgramSeconds SiteSettings::NowSeconds() const {
  // A clock set in localSeconds, for example by tests, takes precedence over the system time.
  if (localSeconds) return localSeconds();
  std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  // timegm over the local broken-down time counts seconds in local time, so day boundaries fall at
  // local midnight.
  return static_cast<ProgramSeconds>(timegm(&local));
}

std::int32_t SiteSettings::NextMidnight() const {
  ProgramSeconds now = NowSeconds();
  // A negative time is treated as 0, so the result is never before the first day.
  if (now < 0) now = 0;
  // Rounds down to a whole day, then adds one: with a day of 86400 seconds, now = 100000 gives
  // 86400 + 86400 = 172800. A time exactly at midnight gives the following midnight.
  return static_cast<std::int32_t>(now / kSecondsPerDay * kSecondsPerDay + kSecondsPerDay);
}

std::string SiteId(ConstBytes record) { return ReadFixedText(record, SiteField::id, SiteField::idSize); }
std::string SiteDescription(ConstBytes record) {
  return ReadFixedText(record, SiteField::description, SiteField::descriptionSize);
}
std::string SitePhone1(ConstBytes record) { return ReadFixedText(record, SiteField::phone1, SiteField::phoneSize); }
std::string SitePhone2(ConstBytes record) { return ReadFixedText(record, SiteField::phone2, SiteField::phoneSize); }
std::string SiteChannelName(ConstBytes record, int channel) {
  return ReadFixedText(record, ChannelNameOffset(channel), SiteField::channelNameSize);
}
std::string SiteChannelText(ConstBytes record, int channel) {
  return ReadFixedText(record, ChannelTextOffset(channel), SiteField::channelTextSize);
}
std::int16_t SiteSensorType(ConstBytes record, int channel) {
  return ReadI16(record, ChannelNameOffset(channel) + SiteField::channelSensorType);
}

void SetSiteId(Bytes record, std::string_view id) {
  // Only the id is written with Terminator::Optional; the other texts use WriteFixedText's
  // default.
  WriteFixedText(record, SiteField::id, SiteField::idSize, id, Terminator::Optional);
}
void SetSiteDescription(Bytes record, std::string_view text) {
  WriteFixedText(record, SiteField::description, SiteField::descriptionSize, text);
}
void SetSitePhones(Bytes record, std::string_view phone1, std::string_view phone2) {
  WriteFixedText(record, SiteField::phone1, SiteField::phoneSize, phone1);
  WriteFixedText(record, SiteField::phone2, SiteField::phoneSize, phone2);
}
void SetSiteChannelName(Bytes record, int channel, std::string_view name, std::int16_t sensorType) {
  WriteFixedText(record, ChannelNameOffset(channel), SiteField::channelNameSize, name);
  WriteI16(record, ChannelNameOffset(channel) + SiteField::channelSensorType, sensorType);
}
void SetSiteChannelText(Bytes record, int channel, std::string_view text) {
  WriteFixedText(record, ChannelTextOffset(channel), SiteField::channelTextSize, text);
}

SiteForwardRule GetSiteForwardRule(ConstBytes record, int rule) {
  // A rule number outside 0 to kSiteForwardRules - 1 reads as a default rule; the setter below
  // ignores such a number.
  if (rule < 0 || rule >= kSiteForwardRules) return {};
  std::size_t at = ForwardRuleOffset(rule);
  // A flag counts as on only when its byte is exactly 1.
  return {ReadU8(record, at + ForwardRuleField::smsEnabled) == 1, ReadI16(record, at + ForwardRuleField::contactIndex),
          ReadU8(record, at + ForwardRuleField::emailEnabled) == 1, ReadU8(record, at + ForwardRuleField::formatType),
          ReadU8(record, at + ForwardRuleField::fileEnabled) == 1};
}

void SetSiteForwardRule(Bytes record, int rule, const SiteForwardRule& value) {
  if (rule < 0 || rule >= kSiteForwardRules) return;
  std::size_t at = ForwardRuleOffset(rule);
  WriteU8(record, at + ForwardRuleField::smsEnabled, value.sms ? 1 : 0);
  WriteI16(record, at + ForwardRuleField::contactIndex, value.contactIndex);
  WriteU8(record, at + ForwardRuleField::emailEnabled, value.email ? 1 : 0);
  WriteU8(record, at + ForwardRuleField::formatType, value.formatType);
  WriteU8(record, at + ForwardRuleField::fileEnabled, value.file ? 1 : 0);
}

namespace {

void SetChannelDefaults(Bytes record, const SiteSettings& settings) {
  for (int ch = 0; ch < kSiteChannels; ++ch) {
    Bytes block = record.subspan(ChannelBlockOffset(ch), SiteField::channelBlockSize);
    WriteU8(block, ChannelBlock::enabled, 1);
    WriteF32(block, ChannelBlock::factor, 1.0f);
    WriteU8(block, ChannelBlock::alarmMode, ch == 0 ? 2 : 0);
    WriteF32(block, ChannelBlock::step, ch == 0 ? 0.1f : 1.0f);
    WriteI32(block, ChannelBlock::group62, 1);
    // Language texts are cut to the 29 characters a channel name holds.
    SetSiteChannelName(record, ch, settings.Text(ch == 0 ? 60 : 61), ch == 0 ? 1 : 2);
    WriteF32(record, SiteField::block38 + SiteField::block38Size * ch + 30, 1.0f);
    WriteU8(record, SiteField::onesArray + ch, 1);
  }
  WriteI32(record, SiteField::block296 + 252, 7200);
  WriteI32(record, SiteField::block296 + 256, 10800);
}

}  // namespace

void SetSiteRecordDefaults(Bytes record, const SiteSettings& settings) {
  // The whole buffer is zeroed first, so a buffer shorter than a record comes back all zeros.
  std::fill(record.begin(), record.end(), 0);
  if (record.size() < kSiteRecordSize) return;
  WriteU8(record, SiteField::loggerType, settings.defaultLoggerType);
  SetSiteId(record, "       ");
  WriteU8(record, SiteField::settingIndex, settings.defaultSettingIndex);
  WriteU8(record, SiteField::settingMode, 1);
  WriteI32(record, SiteField::value62, 1);
  WriteI32(record, SiteField::value66, 1);
  WriteF32(record, SiteField::value74, 1.0f);
  // Uses the settings' clock, so an injected clock also fixes this value.
  WriteI32(record, SiteField::nextMidnight, settings.NextMidnight());
  WriteI32(record, SiteField::dayLength, 86400);
  SetChannelDefaults(record, settings);
  WriteFixedText(record, SiteField::siteGroup, SiteField::siteGroupSize, settings.defaultSiteGroup);
  WriteI16(record, SiteField::count11578, 1);
  WriteI16(record, SiteField::count11580, 1);
  WriteU8(record, SiteField::exportPrefix, static_cast<std::uint8_t>(settings.exportPrefixChars[0]));
  WriteU8(record, SiteField::exportPrefix + 1, static_cast<std::uint8_t>(settings.exportPrefixChars[1]));
  WriteI32(record, SiteField::value12332, 86400);
  WriteI32(record, SiteField::value12404, 7);
  // Three '0' characters, not zero bytes.
  for (int i = 0; i < 3; ++i) WriteU8(record, SiteField::zeros12457 + i, '0');
  WriteF32(record, SiteField::scaleValue, 100.0f);
  WriteU8(record, SiteField::char12470, '0');
  WriteU8(record, SiteField::char12471, '1');
}

bool LoadDefaultSiteRecord(Bytes record, const SiteSettings& settings) {
  SetSiteRecordDefaults(record, settings);
  std::array<std::uint8_t, kSiteDefaultsScratchSize> scratch{};
  // first points to second, so both 'p' items are read in one pass; the second lands in scratch
  // and is dropped at return.
  TaggedItem second{'p', 1, scratch.data(), 1, static_cast<std::int32_t>(scratch.size()), 0, nullptr};
  TaggedItem first{'p', 0, record.data(), 1, static_cast<std::int32_t>(record.size()), 0, &second};
  const std::string path = settings.DefaultsFolder() + "/defloctn.cfg";
  const CReadHold hold(path);
  // When a hold is found, nothing is read; the built-in defaults stay in place and false comes
  // back.
  if (hold.Held()) return false;
  // The outcome is not checked, so true only means no hold stood in the way.
  ReadTaggedRecords(path, &first);
  return true;
}

}  // namespace korv
