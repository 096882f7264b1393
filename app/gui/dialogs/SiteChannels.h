#pragma once
// The channels of a site that the graph viewer can show: those whose data file exists in the
// site's folder, each with its text from the site database, and always "all channels" last. The
// database is read with one quick try: while another program holds it the channels come without
// their texts, and the caller is told which file it waits for.

#include <string>
#include <vector>

#include "store/sites/SiteSettings.h"

namespace korv {

class CLanguageTable;

struct ChannelChoice {
  std::string text;  // Windows-1252
  int channel;       // 0-based; -1 for all channels
};

struct SiteChannelList {
  std::vector<ChannelChoice> choices;
  std::string heldFile;  // the database's file another program holds (empty: the texts were read)
};

SiteChannelList SiteChannelChoices(std::string part1, std::string part2, const SiteSettings& settings,
                                   const CLanguageTable& texts);

}  // namespace korv
