#pragma once
// The suite's logger site record, stored byte for byte in the logger database and, as the
// default record, in defloctn.cfg. Only the fields this program reads or defaults are named;
// every other byte belongs to the programs that edit sites and is kept as it is.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "store/files/ByteIO.h"
#include "store/sites/SiteSettings.h"

namespace korv {

constexpr std::size_t kSiteRecordSize = 12476;
constexpr std::size_t kSiteDefaultsScratchSize = 1876;  // second record of defloctn.cfg
constexpr int kSiteChannels = 16;
constexpr int kSiteForwardRules = 20;
constexpr int kSiteOffices = 100;

using SiteRecord = std::array<std::uint8_t, kSiteRecordSize>;

namespace SiteField {
constexpr std::size_t loggerType = 0;
constexpr std::size_t id = 1;  // char[8]: 7 characters and NUL
constexpr std::size_t idSize = 8;
constexpr std::size_t description = 9;
constexpr std::size_t descriptionSize = 51;
constexpr std::size_t settingIndex = 60;
constexpr std::size_t settingMode = 61;
constexpr std::size_t value62 = 62;     // int32
constexpr std::size_t value66 = 66;     // int32
constexpr std::size_t value70 = 70;     // float32
constexpr std::size_t value74 = 74;     // float32
constexpr std::size_t phone1 = 78;
constexpr std::size_t phoneSize = 31;
constexpr std::size_t settingModeFlag = 109;
constexpr std::size_t nextMidnight = 112;  // int32 program seconds
constexpr std::size_t dayLength = 116;     // int32
constexpr std::size_t byteArrays = 252;    // three uint8[16] at 252, 268, 284
constexpr std::size_t onesArray = 300;     // uint8[16], 1 each
constexpr std::size_t channelBlocks = 348;
constexpr std::size_t channelBlockSize = 90;
constexpr std::size_t channelNames = 1788;
constexpr std::size_t channelNameStride = 32;
constexpr std::size_t channelNameSize = 30;
constexpr std::size_t channelSensorType = 30;  // int16 inside a channel name entry
constexpr std::size_t block38 = 2300;
constexpr std::size_t block38Size = 38;
constexpr std::size_t block166 = 2908;
constexpr std::size_t block166Size = 166;
constexpr std::size_t siteGroup = 5584;
constexpr std::size_t siteGroupSize = 20;
constexpr std::size_t block296 = 5604;
constexpr std::size_t block296Size = 296;
constexpr std::size_t channelTexts = 10340;
constexpr std::size_t channelTextSize = 41;
constexpr std::size_t forwardRules = 10996;
constexpr std::size_t forwardRuleSize = 24;
constexpr std::size_t officeFlags = 11476;
constexpr std::size_t count11578 = 11578;  // int16, kept at 1 or more
constexpr std::size_t count11580 = 11580;  // int16, kept at 1 or more
constexpr std::size_t exportPrefix = 12322;  // char[2]
constexpr std::size_t value12332 = 12332;    // int32
constexpr std::size_t value12404 = 12404;    // int32
constexpr std::size_t phone2 = 12418;
constexpr std::size_t zeros12457 = 12457;    // char[3], "000" without NUL
constexpr std::size_t scaleValue = 12460;    // float32
constexpr std::size_t char12470 = 12470;     // kept non-NUL ('0')
constexpr std::size_t char12471 = 12471;     // kept non-NUL ('1')
}  // namespace SiteField

// Offsets inside one 90-byte channel block.
namespace ChannelBlock {
constexpr std::size_t enabled = 0;
constexpr std::size_t factor = 2;      // float32
constexpr std::size_t alarmMode = 10;  // signed byte
constexpr std::size_t step = 12;       // float32
constexpr std::size_t group62 = 62;    // int32
}  // namespace ChannelBlock

// Offsets inside one 24-byte forward rule (rule n at forwardRules + 24n). A flag counts only when
// it holds exactly 1; the bytes not named belong to the programs that edit sites.
namespace ForwardRuleField {
constexpr std::size_t smsEnabled = 0;
constexpr std::size_t contactIndex = 2;  // int16: phone book row 0..199
constexpr std::size_t emailEnabled = 4;
constexpr std::size_t formatType = 5;    // 1 code text, 2 key/value text, any other long text
constexpr std::size_t fileEnabled = 6;
}  // namespace ForwardRuleField

struct SiteForwardRule {
  bool sms = false;
  std::int16_t contactIndex = 0;
  bool email = false;
  std::uint8_t formatType = 0;
  bool file = false;
  bool operator==(const SiteForwardRule&) const = default;
};

inline std::size_t ForwardRuleOffset(int rule) {
  return SiteField::forwardRules + SiteField::forwardRuleSize * static_cast<std::size_t>(rule);
}

inline std::size_t ChannelBlockOffset(int channel) {
  return SiteField::channelBlocks + SiteField::channelBlockSize * static_cast<std::size_t>(channel);
}
inline std::size_t ChannelNameOffset(int channel) {
  return SiteField::channelNames + SiteField::channelNameStride * static_cast<std::size_t>(channel);
}
inline std::size_t ChannelTextOffset(int channel) {
  return SiteField::channelTexts + SiteField::channelTextSize * static_cast<std::size_t>(channel);
}

// Bounded text fields of a record.
std::string SiteId(ConstBytes record);
std::string SiteDescription(ConstBytes record);
std::string SitePhone1(ConstBytes record);
std::string SitePhone2(ConstBytes record);
std::string SiteChannelName(ConstBytes record, int channel);
std::string SiteChannelText(ConstBytes record, int channel);
std::int16_t SiteSensorType(ConstBytes record, int channel);
void SetSiteId(Bytes record, std::string_view id);
void SetSiteDescription(Bytes record, std::string_view text);
void SetSitePhones(Bytes record, std::string_view phone1, std::string_view phone2);
void SetSiteChannelName(Bytes record, int channel, std::string_view name, std::int16_t sensorType);
void SetSiteChannelText(Bytes record, int channel, std::string_view text);
// Rules 0..19; a rule outside them reads as all off and is not written.
SiteForwardRule GetSiteForwardRule(ConstBytes record, int rule);
void SetSiteForwardRule(Bytes record, int rule, const SiteForwardRule& value);

// The built-in default record.
void SetSiteRecordDefaults(Bytes record, const SiteSettings& settings);
// The built-in defaults read over by defloctn.cfg (a missing or invalid file keeps them). The file
// is read under a hold taken with one quick try: false, the built-in defaults alone, while another
// program holds it.
bool LoadDefaultSiteRecord(Bytes record, const SiteSettings& settings);

// Repairs applied to every record read in the current layout and after every conversion.
void NormaliseSiteRecord(Bytes record, const SiteSettings& settings);
void ResetChannelAlarm(Bytes block);

}  // namespace korv
