#include "app/core/PlainSiteFacts.h"

#include "store/sites/SiteOffices.h"

namespace korv {

// The office rule reads the settings and the office list, neither of which changes during a load.
PlainSiteFacts PlainFactsOf(ConstBytes site, const COfficeList& offices, const SiteSettings& settings) {
  PlainSiteFacts facts;
  facts.description = SiteDescription(site);
  facts.loggerType = ReadU8(site, SiteField::loggerType);
  facts.hasForwardOffice = SiteHasForwardOffice(site, &offices, settings);
  for (int channel = 0; channel < kSiteChannels; ++channel) {
    facts.sensorTypes[channel] = SiteSensorType(site, channel);
    if (facts.sensorTypes[channel] > kLastBuiltInSensorType) facts.ownNames[channel] = SiteChannelName(site, channel);
  }
  return facts;
}

}  // namespace korv
