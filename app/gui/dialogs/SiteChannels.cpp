/*
 * Builds the graph viewer's channel list from a site's database record and the data files in the
 * site's folder. The record is read once; if the read fails, it stays all zero. A held database
 * file is reported back through heldFile. Each channel from 1 to kSiteChannels whose file matches
 * the wildcard pattern gets a choice with a 0-based index. The all-channels entry is appended last
 * in every case.
 */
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


// The site's record; a site that is not found, or cannot be read now, leaves every channel text
// empty. heldFile names the database's file another program holds.
std::vector<std::uint8_t> ReadSiteRecord(const std::string& id, const SiteSettings& settings, std::string& heldFile) {
  std::vector<std::uint8_t> record(kSiteRecordSize, 0);
  CSiteDatabase database(settings);
  database.OpenLoggerDatabase(settings.dataFolder, true);
  const int read = database.ReadSite(id, record);
  // A failed read can leave part of the record filled, so it is zeroed again.
  if (read < 0) std::fill(record.begin(), record.end(), 0);
  // A name is reported only when the record was unreadable and the last open found the file held;
  // other failures leave heldFile empty.
  heldFile = read == kSiteUnreadable && database.LastOpenHeld() ? database.LastOpenPath() : std::string();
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

SiteChannelList SiteChannelChoices(std::string part1, std::string part2, const SiteSettings& settings,
                                   const CLanguageTable& texts) {
  SiteChannelList list;
  const std::vector<std::uint8_t> record = ReadSiteRecord(part1 + part2, settings, list.heldFile);
  const std::string siteFolder = BuildSiteDataPath(part1, part2, settings);
  for (int n = 1; n <= kSiteChannels; ++n) {
    if (!ChannelFileExists(siteFolder, n)) continue;
    // Text 126 is formatted with the 1-based number, and the record text is looked up with the
    // 0-based index, which is also what the choice stores.
    list.choices.push_back({SafeFormat(texts.GetText(126), {n}) + " - " + SiteChannelText(record, n - 1), n - 1});
  }
  list.choices.push_back({texts.GetText(131), kAllChannels});
  return list;
}

}  // namespace korv
