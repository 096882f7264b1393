/*
 * Converts site records stored in older database layouts into the current record. kLayouts gives
 * each stored version's size and where its field groups lie, and kSteps holds the step from each
 * row to the next. ConvertSiteRecord fills the output with the default record, builds the defaults
 * of the stored version's layout and lays the stored bytes over them. It then runs every later
 * step, each copying into a buffer that already holds the next layout's defaults, and lays the
 * last layout's bytes over the output before normalising it. The rows of kLayouts and the entries
 * of kSteps must stay in the same order.
 */
#include "store/sites/SiteRecordLayouts.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "store/files/FixedText.h"

namespace korv {

namespace {

//                      ver  size   flag phone midn day  ch  blocks names b38   long  lsz grp   b296  texts ones
constexpr SiteLayout kLayouts[] = {
    {100, 844, 105, 74, 0, 0, 7, 214, 0, 0, 0, 0, 0, 0, 0, {0, 0, 0}},
    {120, 1810, 105, 74, 108, 112, 10, 210, 1110, 1430, 0, 0, 0, 0, 0, {0, 0, 0}},
    {200, 1820, 105, 74, 108, 112, 10, 210, 1110, 1430, 0, 0, 0, 0, 0, {0, 0, 0}},
    {210, 1840, 105, 74, 108, 112, 10, 240, 1140, 1460, 0, 0, 0, 0, 0, {210, 220, 230}},
    {220, 3180, 105, 74, 108, 112, 10, 240, 1140, 1460, 1840, 130, 3140, 0, 0, {210, 220, 230}},
    {230, 6144, 109, 78, 112, 116, 10, 244, 1144, 1464, 1844, 130, 3144, 3184, 0, {214, 224, 234}},
    {240, 6536, 109, 78, 112, 116, 10, 276, 1176, 1496, 1876, 166, 3536, 3576, 0, {234, 0, 0}},
    {250, 6946, 109, 78, 112, 116, 10, 276, 1176, 1496, 1876, 166, 3536, 3576, 6536, {234, 0, 0}},
    {300, 10996, 109, 78, 112, 116, 16, 348, 1788, 2300, 2908, 166, 5564, 5604, 10340, {300, 0, 0}},
};

// Short names for the current sizes. The older layouts use the same channel block, name, 38-byte,
// 296-byte and text sizes, so these serve for them as well.
constexpr std::size_t kBlock = SiteField::channelBlockSize;
constexpr std::size_t kName = SiteField::channelNameStride;
constexpr std::size_t k38 = SiteField::block38Size;
constexpr std::size_t k296 = SiteField::block296Size;
constexpr std::size_t kText = SiteField::channelTextSize;

// Copies count groups of len bytes, the k-th from src + srcStride*k to dst + dstStride*k.
// Bytes that lie outside either buffer are not copied.
void Move(ConstBytes src, std::size_t srcOff, Bytes dst, std::size_t dstOff, std::size_t len,
          int count = 1, std::size_t srcStride = 0, std::size_t dstStride = 0) {
  // Each group is clipped to both buffers. For example, with an 844-byte source, srcOff 840 and
  // len 10, only 4 bytes are copied. A group that starts past either end is skipped, so copying
  // into a shorter layout cannot overrun it.
  for (int k = 0; k < count; ++k) {
    std::size_t s = srcOff + srcStride * k;
    std::size_t d = dstOff + dstStride * k;
    if (s >= src.size() || d >= dst.size()) continue;
    std::size_t n = std::min({len, src.size() - s, dst.size() - d});
    std::memmove(dst.data() + d, src.data() + s, n);
  }
}

void Step100To120(ConstBytes src, Bytes dst) { UpgradeSiteRecord100(src, dst); }
// Layouts 120 and 200 place every field at the same offset, so all 1810 bytes are copied. The 10
// extra bytes of the 1820-byte record keep the version 200 defaults.
void Step120To200(ConstBytes src, Bytes dst) { Move(src, 0, dst, 0, 1810); }
void Step200To210(ConstBytes src, Bytes dst) { UpgradeSiteRecord200(src, dst); }
// Layouts 210 and 220 share their first 1840 bytes. The 220 groups beyond that (long blocks and
// group area) keep their defaults.
void Step210To220(ConstBytes src, Bytes dst) { Move(src, 0, dst, 0, 1840); }
void Step220To230(ConstBytes src, Bytes dst) { UpgradeSiteRecord220(src, dst); }
void Step230To240(ConstBytes src, Bytes dst) { UpgradeSiteRecord230(src, dst); }
// Layout 250 only adds the channel texts at 6536, and these keep their defaults.
void Step240To250(ConstBytes src, Bytes dst) { Move(src, 0, dst, 0, 6536); }
void Step250To300(ConstBytes src, Bytes dst) { UpgradeSiteRecord250(src, dst); }

// Step i upgrades kLayouts[i] into kLayouts[i + 1].
using StepFn = void (*)(ConstBytes, Bytes);
// Entry i must turn kLayouts[i] into kLayouts[i + 1]. There is one entry fewer than there are
// layouts, and ConvertSiteRecord indexes this array by layout position.
constexpr StepFn kSteps[] = {Step100To120, Step120To200, Step200To210, Step210To220,
                             Step220To230, Step230To240, Step240To250, Step250To300};

// A linear search over the nine rows. Any version that is not listed gives -1, and callers treat
// that as "no older layout".
int LayoutIndex(int version) {
  for (std::size_t i = 0; i < std::size(kLayouts); ++i) {
    if (kLayouts[i].version == version) return static_cast<int>(i);
  }
  return -1;
}

// Every channel is enabled with factor and step 1.0. From version 250 on, channel 0 differs: it
// gets alarm mode 2, step 0.1, text 60 as its name and sensor type 1, while the other channels get
// text 61 and sensor type 2. Layouts without names or 38-byte blocks skip those writes.
void SetOldChannelDefaults(Bytes rec, const SiteLayout& l, const SiteSettings& settings) {
  const bool channel0Differs = l.version >= 250;
  for (int ch = 0; ch < l.channels; ++ch) {
    std::size_t b = l.channelBlocks + kBlock * ch;
    WriteU8(rec, b + ChannelBlock::enabled, 1);
    WriteF32(rec, b + ChannelBlock::factor, 1.0f);
    WriteF32(rec, b + ChannelBlock::step, 1.0f);
    if (channel0Differs && ch == 0) {
      WriteU8(rec, b + ChannelBlock::alarmMode, 2);
      WriteF32(rec, b + ChannelBlock::step, 0.1f);
    }
    if (l.channelNames) {
      bool first = channel0Differs && ch == 0;
      std::size_t n = l.channelNames + kName * ch;
      WriteFixedText(rec, n, SiteField::channelNameSize, settings.Text(first ? 60 : 61));
      WriteI16(rec, n + SiteField::channelSensorType, first ? 1 : 2);
    }
    if (l.blocks38) WriteF32(rec, l.blocks38 + k38 * ch + 30, 1.0f);
  }
}

}  // namespace

const SiteLayout* FindSiteLayout(int version) {
  int i = LayoutIndex(version);
  return i < 0 ? nullptr : &kLayouts[i];
}

std::size_t SiteRecordSize(int version) {
  const SiteLayout* l = FindSiteLayout(version);
  // Versions not in kLayouts are taken to be stored at the full current size of 12476 bytes.
  return l ? l->size : kSiteRecordSize;
}

std::vector<std::uint8_t> OldSiteRecordDefaults(const SiteLayout& l, const SiteSettings& settings) {
  std::vector<std::uint8_t> rec(l.size, 0);
  // Version 100 starts all zero because UpgradeSiteRecord100 copies only its stored fields into a
  // 120 record, and that record already holds the defaults.
  if (l.version == 100) return rec;  // stored bytes only; the next step holds the defaults
  WriteU8(rec, SiteField::loggerType, settings.defaultLoggerType);
  WriteFixedText(rec, SiteField::id, SiteField::idSize, "       ");
  WriteU8(rec, SiteField::settingIndex, settings.defaultSettingIndex);
  WriteU8(rec, SiteField::settingMode, 1);
  WriteI32(rec, SiteField::value62, 1);
  WriteI32(rec, SiteField::value66, 1);
  // Before 230, offset 74 holds phone1, so value74 would overwrite the phone. Layout 230 moved the
  // phone to 78.
  if (l.version >= 230) WriteF32(rec, SiteField::value74, 1.0f);
  WriteI32(rec, l.nextMidnight, settings.NextMidnight());
  WriteI32(rec, l.dayLength, 86400);
  SetOldChannelDefaults(rec, l, settings);
  if (l.groupArea) {
    // The site group lies 20 bytes into the 40-byte group area, wherever the layout places that
    // area.
    WriteFixedText(rec, l.groupArea + 20, SiteField::siteGroupSize, settings.defaultSiteGroup);
  }
  for (std::size_t ones : l.onesArrays) {
    // Unused slots in onesArrays are 0 and are skipped. Each array that is used gets one byte set
    // to 1 per channel.
    if (!ones) continue;
    for (int k = 0; k < l.channels; ++k) WriteU8(rec, ones + k, 1);
  }
  return rec;
}

// The first 74 bytes and the byte at 105 keep their offsets. The 7 channel blocks move 4 bytes
// down, from 214 to 210. Version 100 has no sensor type, so one is derived from each block's alarm
// mode: modes 2, 3 and 4 give 1, and any other mode gives 2. For example, mode 3 gives sensor type
// 1.
void UpgradeSiteRecord100(ConstBytes v100, Bytes v120) {
  Move(v100, 0, v120, 0, 74);
  // Bounded by the phone field, which (as in every later layout) may be filled without a terminator.
  WriteFixedText(v120, 74, SiteField::phoneSize, ReadFixedText(v100, 74, SiteField::phoneSize),
                 Terminator::Optional);
  Move(v100, 105, v120, 105, 1);
  for (int k = 0; k < 7; ++k) {
    Move(v100, 214 + kBlock * k, v120, 210 + kBlock * k, kBlock);
    std::uint8_t mode = ReadU8(v100, 214 + kBlock * k + ChannelBlock::alarmMode);
    bool level = mode == 2 || mode == 3 || mode == 4;
    WriteI16(v120, 1110 + kName * k + SiteField::channelSensorType, level ? 1 : 2);
  }
}

// Blocks and names move up 30 bytes, 10 of each. Bytes 210..239 of the 210 record keep their
// defaults, which include the ones arrays at 210, 220 and 230.
void UpgradeSiteRecord200(ConstBytes v200, Bytes v210) {
  Move(v200, 0, v210, 0, 210);
  Move(v200, 210, v210, 240, kBlock, 10, kBlock, kBlock);
  Move(v200, 1110, v210, 1140, kName, 10, kName, kName);
}

// The int32 at 70 becomes a float32. All bytes from 74 up move 4 bytes higher to open room for
// value74. The alarm mode is then read from the new record, after the copy, and byte 16 of each
// block is cleared for modes 3 and 4.
void UpgradeSiteRecord220(ConstBytes v220, Bytes v230) {
  Move(v220, 0, v230, 0, 74);
  WriteF32(v230, 70, static_cast<float>(ReadI32(v220, 70)));
  Move(v220, 74, v230, 78, 3180 - 74);
  for (int k = 0; k < 10; ++k) {
    std::size_t b = 244 + kBlock * k;
    std::uint8_t mode = ReadU8(v230, b + ChannelBlock::alarmMode);
    if (mode == 3 || mode == 4) WriteU8(v230, b + 16, 0);
  }
}

// Every group after the header moves up by 32 bytes or more. Each long block widens from 130 to
// 166 bytes, so each one is copied with its own stride, and its last 36 bytes keep their defaults.
// settingModeFlag is then used once and cleared: if it held 1 while settingMode was 0, settingMode
// becomes 2.
void UpgradeSiteRecord230(ConstBytes v230, Bytes v240) {
  Move(v230, 0, v240, 0, 244);
  Move(v230, 244, v240, 276, kBlock * 10);
  Move(v230, 1144, v240, 1176, kName * 10);
  Move(v230, 1464, v240, 1496, k38 * 10);
  Move(v230, 1844, v240, 1876, 130, 10, 130, 166);
  Move(v230, 3144, v240, 3536, 40);
  Move(v230, 3184, v240, 3576, k296, 10, k296, k296);
  std::uint8_t flag = ReadU8(v240, SiteField::settingModeFlag);
  WriteU8(v240, SiteField::settingModeFlag, 0);
  if (flag == 1 && ReadU8(v240, SiteField::settingMode) == 0) WriteU8(v240, SiteField::settingMode, 2);
}

// Each group is moved to its current offset. The four 10-byte arrays at 204 are spread to a
// 16-byte stride from 252. Only 10 channels exist in 250, so channels 10..15 keep the defaults of
// the 300 layout.
void UpgradeSiteRecord250(ConstBytes v250, Bytes v300) {
  Move(v250, 0, v300, 0, 78);
  Move(v250, 78, v300, 78, 31);
  Move(v250, 109, v300, 109, 2);
  Move(v250, 112, v300, 112, 12);
  Move(v250, 124, v300, 124, 40);
  Move(v250, 164, v300, 188, 40);
  Move(v250, 204, v300, 252, 10, 4, 10, 16);
  Move(v250, 244, v300, 316, 31);
  Move(v250, 276, v300, 348, kBlock * 10);
  Move(v250, 1176, v300, 1788, kName * 10);
  Move(v250, 1496, v300, 2300, k38 * 10);
  Move(v250, 1876, v300, 2908, 166 * 10);
  Move(v250, 3536, v300, 5564, 40);
  Move(v250, 3576, v300, 5604, k296, 10, k296, k296);
  Move(v250, 6536, v300, 10340, kText, 10, kText, kText);
}

// The current version leaves out untouched and is not normalised. The return value of
// LoadDefaultSiteRecord is ignored, so when defloctn.cfg is held the output starts from the
// built-in defaults. An unknown version gets the default record, normalised.
void ConvertSiteRecord(ConstBytes stored, int version, Bytes out, const SiteSettings& settings) {
  if (version == kCurrentDatabaseVersion) return;
  LoadDefaultSiteRecord(out, settings);
  int i = LayoutIndex(version);
  if (i >= 0) {
    std::vector<std::uint8_t> cur = OldSiteRecordDefaults(kLayouts[i], settings);
    // Only bytes that exist in both buffers are copied, so a stored record shorter than its layout
    // keeps that layout's defaults past its end.
    Move(stored, 0, cur, 0, cur.size());
    // Stops at the last row. A stored 300 record therefore runs no step and is copied straight
    // over the output.
    for (; i + 1 < static_cast<int>(std::size(kLayouts)); ++i) {
      std::vector<std::uint8_t> next = OldSiteRecordDefaults(kLayouts[i + 1], settings);
      kSteps[i](cur, next);
      cur.swap(next);
    }
    // The 300 layout is 10996 bytes long, so bytes from 10996 up to 12476 keep the default
    // record's values.
    Move(cur, 0, out, 0, kLayouts[std::size(kLayouts) - 1].size);
  }
  NormaliseSiteRecord(out, settings);
}

}  // namespace korv
