#include "app/gui/dialogs/SiteChannels.h"

#include <cstdio>
#include <vector>

#include "app/gui/dialogs/DataPeriod.h"
#include "store/files/SafeFileFind.h"
#include "store/sites/SiteDatabase.h"
#include "store/sites/SitePaths.h"
#include "store/sites/SiteRecord.h"
#include "store/text/LanguageTable.h"
#include "store/text/SafeFormat.h"

namespace korv {

namespace {


// The site's record; a site that is not found leaves every channel text empty.
std::vector<std::uint8_t> ReadSiteRecord(const std::string& id, const SiteSettings& settings) {
  std::vector<std::uint8_t> record(kSiteRecordSize, 0);
  CSiteDatabase database(settings);
  database.OpenLoggerDatabase(settings.dataFolder, true);
  if (database.ReadSite(id, record) < 0) std::fill(record.begin(), record.end(), 0);
  database.Close();
  return record;
}

bool ChannelFileExists(const std::string& siteFolder, int channel) {
  char name[32];
  std::snprintf(name, sizeof name, "/A????001.%02dH", channel);
  CSafeFileFind find;
  return find.FindFile(siteFolder + name);
}

}  // namespace

std::vector<ChannelChoice> SiteChannelChoices(std::string part1, std::string part2, const SiteSettings& settings,
                                              const CLanguageTable& texts) {
  const std::vector<std::uint8_t> record = ReadSiteRecord(part1 + part2, settings);
  const std::string siteFolder = BuildSiteDataPath(part1, part2, settings);
  std::vector<ChannelChoice> choices;
  for (int n = 1; n <= kSiteChannels; ++n) {
    if (!ChannelFileExists(siteFolder, n)) continue;
    choices.push_back({SafeFormat(texts.GetText(126), {n}) + " - " + SiteChannelText(record, n - 1), n - 1});
  }
  choices.push_back({texts.GetText(131), kAllChannels});
  return choices;
}

}  // namespace korv
