/*
 * The default whole-site lookup makes one FindSite call per channel. The description, logger type
 * and forward-office flag come from channel 0, and each channel's name is kept in the lookup.
 */
#include "app/core/AlarmSiteLookup.h"

namespace korv {

SiteAnswer IAlarmSiteLookup::FindSiteChannels(std::string_view siteId, AlarmSiteChannels& site) {
  AlarmSiteFacts facts;
  AlarmChannelNames names{};
  for (int channel = 0; channel < kSiteChannels; ++channel) {
    const SiteAnswer answer = FindSite(siteId, static_cast<std::uint8_t>(channel), {}, facts);
    if (answer != SiteAnswer::kFound) return answer;
    if (channel == 0) {
      site.description = KeepText(facts.description);
      site.loggerType = facts.loggerType;
      site.hasForwardOffice = facts.hasForwardOffice;
    }
    names[static_cast<std::size_t>(channel)] = KeepText(facts.channelName);
  }
  // Equal texts share one kept copy, so equal name tables hold equal pointers and share one kept
  // table.
  site.channelNames = KeepNames(names);
  return SiteAnswer::kFound;
}

}  // namespace korv
