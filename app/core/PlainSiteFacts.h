#pragma once
// What the alarm list shows of a site, taken from its record as plain values: nothing shared is
// touched on the way, so the records of a load can be taken apart side by side. The lookup then
// keeps the texts once (see SiteDatabaseLookup.h).

#include <array>
#include <cstdint>
#include <string>

#include "store/files/ByteIO.h"
#include "store/sites/SiteRecord.h"
#include "store/sites/SiteSettings.h"

namespace korv {

class COfficeList;

// Sensor types up to this one are named by the program's texts; a channel of a higher type
// carries its own name.
constexpr int kLastBuiltInSensorType = 99;

struct PlainSiteFacts {
  std::string description;
  std::uint8_t loggerType = 255;
  bool hasForwardOffice = true;
  std::array<std::int16_t, kSiteChannels> sensorTypes{};
  std::array<std::string, kSiteChannels> ownNames;  // of the channels of types above the built-in ones
};

// Reads only its arguments: safe from several threads at once.
PlainSiteFacts PlainFactsOf(ConstBytes site, const COfficeList& offices, const SiteSettings& settings);

}  // namespace korv
