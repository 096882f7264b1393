/*
 * Brings a site record's fields back into the ranges the program works with. It cuts each channel
 * text, replaces a non-positive scale with the settings' factor, resets the first channel block's
 * alarm fields when they are not in their expected state, rechecks the setting index against the
 * channel-type table and raises two counts to at least 1.
 */
#include "store/tables/ChannelTypeTable.h"
#include "store/sites/SiteRecord.h"

namespace korv {

namespace {

bool InAlarmRange(std::uint8_t v) { return v <= 4; }

void Zero(Bytes block, std::size_t from, std::size_t to) {
  // Both ends are included: Zero(b, 85, 87) clears three bytes.
  for (std::size_t i = from; i <= to; ++i) WriteU8(block, i, 0);
}

// A stored index of 128 or more reads as negative ("none"); the table never allows one above 9.
std::uint8_t CheckedSettingIndex(ConstBytes record) {
  std::uint16_t mask = 0;
  std::int8_t index = CheckChannelMode(ReadI8(record, SiteField::settingIndex), mask,
                                       ReadU8(record, SiteField::loggerType), ReadU8(record, SiteField::settingMode),
                                       ReadU8(record, SiteField::settingModeFlag));
  // A negative checked index is stored as a byte, so -1 becomes 255.
  return static_cast<std::uint8_t>(index);
}

}  // namespace

void ResetChannelAlarm(Bytes b) {
  std::int8_t mode = ReadI8(b, ChannelBlock::alarmMode);
  // Each alarm mode keeps its fields at its own places in the block; a block that already holds 1
  // and an in-range byte there is left unchanged.
  if (mode == 1) {
    if (ReadI32(b, 80) == 1 && InAlarmRange(ReadU8(b, 89))) return;
    Zero(b, 85, 87);
    WriteI32(b, 80, 1);
    for (std::size_t at : {88, 84, 89, 78}) WriteU8(b, at, 0);
  } else if (mode == 3 || mode == 4) {
    if (ReadI32(b, 58) != 1 || !InAlarmRange(ReadU8(b, 67))) {
      Zero(b, 63, 66);
      WriteU8(b, 62, 1);
      WriteI32(b, 68, 0);
      WriteU8(b, 67, 0);
      WriteI32(b, 58, 1);
      WriteU8(b, 56, 0);
    }
    // After a reset this test finds 1 already written; it only acts on a block that passed the
    // first test without 1 at that place.
    if (ReadU8(b, 62) != 1) {
      WriteU8(b, 62, 1);
      WriteI32(b, 68, 0);
    }
  } else {
    if (ReadI32(b, 62) == 1 && InAlarmRange(ReadU8(b, 71))) return;
    Zero(b, 66, 71);
    WriteI32(b, 62, 1);
    WriteU8(b, 60, 0);
  }
}

void NormaliseSiteRecord(Bytes record, const SiteSettings& settings) {
  // A record shorter than a full record is left untouched.
  if (record.size() < kSiteRecordSize) return;
  for (int ch = 0; ch < kSiteChannels; ++ch) WriteU8(record, ChannelTextOffset(ch) + 40, 0);
  if (ReadF32(record, SiteField::scaleValue) <= 0.0f) WriteF32(record, SiteField::scaleValue, settings.ScaleFactor());
  // Only channel 0's block is checked and reset.
  ResetChannelAlarm(record.subspan(ChannelBlockOffset(0), SiteField::channelBlockSize));
  WriteU8(record, SiteField::settingIndex, CheckedSettingIndex(record));
  for (std::size_t at : {SiteField::count11578, SiteField::count11580}) {
    // A count of zero or less becomes 1.
    if (ReadI16(record, at) <= 0) WriteI16(record, at, 1);
  }
  if (ReadU8(record, SiteField::char12470) == 0) WriteU8(record, SiteField::char12470, '0');
  if (ReadU8(record, SiteField::char12471) == 0) WriteU8(record, SiteField::char12471, '1');
}

}  // namespace korv
