#pragma once
// The channels of a site that the graph viewer can show: those whose data file exists in the
// site's folder, each with its text from the site database, and always "all channels" last.

#include <string>
#include <vector>

#include "store/sites/SiteSettings.h"

namespace korv {

class CLanguageTable;

struct ChannelChoice {
  std::string text;  // Windows-1252
  int channel;       // 0-based; -1 for all channels
};

std::vector<ChannelChoice> SiteChannelChoices(std::string part1, std::string part2, const SiteSettings& settings,
                                              const CLanguageTable& texts);

}  // namespace korv
