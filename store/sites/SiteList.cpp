/*
 * Builds the site list by walking the logger database and keeping each site's id, description,
 * both phone numbers and logger type.
 */
#include "store/sites/SiteList.h"

#include <memory>

#include "store/sites/SiteDatabase.h"
#include "store/sites/SiteRecord.h"

namespace korv {

SiteListNode SiteListNodeOf(ConstBytes record) {
  return {SiteId(record), SiteDescription(record), SitePhone1(record), SitePhone2(record),
          ReadU8(record, SiteField::loggerType)};
}

std::vector<SiteListNode> LoadSiteList(const SiteSettings& settings) {
  std::vector<SiteListNode> list;
  auto record = std::make_unique<SiteRecord>();
  CSiteDatabase db(settings);
  db.OpenLoggerDatabase(settings.dataFolder, true);
  // One heap record is reused for every read, and the walk stops at the first read that does not
  // return 1.
  for (int r = db.ReadFirstSite(*record); r == 1; r = db.ReadNextSite(*record)) {
    list.push_back(SiteListNodeOf(*record));
  }
  db.Close();
  return list;
}

}  // namespace korv
