#pragma once
// The logger types: for each type code (a site record's loggerType) the icon class of its grid
// image and, per setting index 0..9, the logger modes it allows and the modes searched for when
// a setting does not fit. Row 0 (code 255) stands in for every code that is not listed.

#include <array>
#include <cstdint>

namespace korv {

constexpr int kChannelSettingCount = 10;
constexpr int kChannelTypeCount = 68;
constexpr std::uint8_t kFallbackLoggerType = 255;

struct ChannelType {
  std::uint8_t loggerType;
  std::uint8_t iconClass;  // 0..30, see ChannelIconIndex
  std::array<std::uint16_t, kChannelSettingCount> allowed;
  std::array<std::uint16_t, kChannelSettingCount> search;
};

extern const std::array<ChannelType, kChannelTypeCount> ChannelTypeTable;

// The row as the suite lays it out in 48 bytes (code, 0, three unread bytes, icon class, the OR
// of the allowed masks, ten allowed masks, ten search masks; little-endian).
constexpr std::size_t kChannelTypeRowSize = 48;
std::array<std::uint8_t, kChannelTypeRowSize> ChannelTypeRowBytes(const ChannelType& row);

// The last row whose code is loggerType; row 0 when none is.
const ChannelType& ChannelTypeRow(std::uint8_t loggerType);

// The mode mask of a setting mode (stored in modeMask), then: the setting index itself when the
// logger type allows that mode there, else the last index whose search mask holds the mode, else
// the index unchanged. A negative index means "none"; an index above 9 is never allowed.
std::int8_t CheckChannelMode(std::int8_t settingIndex, std::uint16_t& modeMask, std::uint8_t loggerType,
                             std::uint8_t settingMode, std::uint8_t settingModeFlag);

// The alarm icon list's image number for a logger type; flag picks the first of the pair.
int ChannelIconIndex(std::uint8_t loggerType, int flag);

}  // namespace korv
