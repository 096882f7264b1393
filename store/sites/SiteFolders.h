#pragma once
// A site's folders found through the site databases: a group folder for an id the zone database
// holds, a site folder for a site the logger database holds; each is made when missing.

#include <string>

#include "store/files/ByteIO.h"
#include "store/sites/SiteSettings.h"

namespace korv {

// 0 when the zone database of folder (empty: the data folder) has a record for the id and its
// group folder exists or was made; else 255. id is padded in place like a first part; the zone
// record goes to zoneOut when it is 49 bytes or more.
int FindSiteFileFolder(std::string& id, Bytes zoneOut, const std::string& folder, const SiteSettings& settings);

// 0 when the logger database of folder (empty: the data folder) has the site of the two parts
// and its site folder exists or was made; else 255. Both parts are padded in place; the record
// goes to recordOut when it is a whole site record.
int ProbeSiteData(std::string& part1, std::string& part2, Bytes recordOut, const std::string& folder,
                  const SiteSettings& settings);

}  // namespace korv
