/*
 * Finds a site's folder through the site databases and makes the folder when it is missing. Each
 * function first checks the id parts, then looks the site up in the zone or logger database of the
 * given folder (or of the data folder when none is given). Only after a record is found does it
 * call EnsureSiteFolder.
 */
#include "store/sites/SiteFolders.h"

#include <array>
#include <memory>

#include "store/sites/SiteDatabase.h"
#include "store/sites/SiteDatabaseFormat.h"
#include "store/sites/SitePaths.h"

namespace korv {

int FindSiteFileFolder(std::string& id, Bytes zoneOut, const std::string& folder, const SiteSettings& settings) {
  // An empty id, or one that cannot go into a path, fails before any database is read.
  if (id.empty() || !SiteIdFitsAPath(id)) return 255;
  const std::string& base = folder.empty() ? settings.dataFolder : folder;
  std::string path = BuildSiteFileName(base, id, settings);
  std::array<std::uint8_t, ZoneField::recordSize> scratch{};
  // When the caller's buffer is smaller than 49 bytes, the record is read into a local scratch
  // buffer and then dropped.
  Bytes zone = zoneOut.size() >= ZoneField::recordSize ? zoneOut : Bytes(scratch);
  if (CSiteDatabase::ReadZoneRecordIn(base, id, zone, settings) != 0) return 255;
  return EnsureSiteFolder(path);
}

int ProbeSiteData(std::string& part1, std::string& part2, Bytes recordOut, const std::string& folder,
                  const SiteSettings& settings) {
  if (!SiteIdFitsAPath(part1) || !SiteIdFitsAPath(part2)) return 255;
  const std::string& base = folder.empty() ? settings.dataFolder : folder;
  std::string path = BuildSiteFilePath(base, part1, part2, settings);
  std::unique_ptr<SiteRecord> scratch;
  Bytes record = recordOut;
  // A full SiteRecord is allocated on the heap only when recordOut cannot hold a whole record.
  if (record.size() < kSiteRecordSize) {
    scratch = std::make_unique<SiteRecord>();
    record = *scratch;
  }
  CSiteDatabase sites(settings);
  sites.OpenLoggerDatabase(base, false);
  // The logger database is searched by the two parts joined together.
  int found = sites.ReadSite(part1 + part2, record);
  sites.Close();
  if (found != 0) return 255;
  return EnsureSiteFolder(path);
}

}  // namespace korv
