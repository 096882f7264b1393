#pragma once
// Where a site's files lie below a folder (normally the data folder): a group folder named
// from the first id part and a site folder named from both parts, each part right-aligned in
// its width with '_' in front: "F/R__AB___/R__AB__5" for the parts "AB" and "5" with widths 4
// and 3. Other programs of the suite use the same names.

#include <string>
#include <string_view>

#include "store/files/ByteIO.h"
#include "store/sites/SiteSettings.h"

namespace korv {

// False for an id that would reach outside its folder when joined into a path (it holds a
// separator); such ids come from damaged or foreign database files and get no folders.
bool SiteIdFitsAPath(std::string_view id);

// The part right-aligned in width characters with '_' in front; a longer part is kept whole.
std::string PadSiteIdPart(std::string_view part, int width);

// The seven-character group name of a first id part ("__AB___").
std::string SiteGroupName(std::string_view part1, const SiteSettings& settings);

// The group folder; part1 is padded in place when it is shorter than its width.
std::string BuildSiteFileName(const std::string& folder, std::string& part1, const SiteSettings& settings);
// The site folder of two parts; both are padded in place when shorter than their widths.
std::string BuildSiteFilePath(const std::string& folder, std::string& part1, std::string& part2,
                              const SiteSettings& settings);
// The site folder of a whole id: the group folder of its first seven characters, then the id.
std::string BuildSiteFilePathForId(const std::string& folder, std::string_view id, const SiteSettings& settings);
// The same in the settings' data folder.
std::string BuildSiteDataPath(std::string& part1, std::string& part2, const SiteSettings& settings);
std::string BuildSiteDataPathForId(std::string_view id, const SiteSettings& settings);

// The folder that a site's files lie in, made when missing; 0 when it exists or was made, else 255.
int EnsureSiteFolder(const std::string& path);

}  // namespace korv
