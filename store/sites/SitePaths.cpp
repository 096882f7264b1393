/*
 * Builds the group-folder and site-folder paths from a site id's parts, padding each part to the
 * widths that CLoggerStamp derives from the settings. The Build functions pad the caller's strings
 * in place, so afterwards the caller holds the parts as they appear in the path.
 */
#include "store/sites/SitePaths.h"

#include <algorithm>
#include <array>
#include <memory>

#include "store/files/FolderUtils.h"
#include "store/time/LoggerStamp.h"
#include "store/files/PathLookup.h"
#include "store/sites/SiteDatabaseFormat.h"

namespace korv {

namespace {

// Group names keep this length whatever the first part's width: part1 fills the first width
// characters, and '_' fills the rest.
constexpr std::size_t kGroupNameLength = 7;

// The widths as a site id can hold them (settings that cannot form an id fall back to 4 and 3).
CLoggerStamp Widths(const SiteSettings& settings) { return CLoggerStamp(settings.part1Width, settings.part2Width); }

std::string GroupFolder(const std::string& folder, const std::string& groupName) {
  return folder + "/R" + groupName;
}

}  // namespace

int EnsureSiteFolder(const std::string& path) {
  if (IsFolderPathCase(path)) return 0;
  std::string made = path;
  // MakeFolderPath takes a modifiable string, so it works on a copy.
  return MakeFolderPath(made) == 0 ? 0 : 255;
}

bool SiteIdFitsAPath(std::string_view id) {
  // Only separators are refused; other characters pass.
  return id.find_first_of("/\\") == std::string_view::npos;
}

std::string PadSiteIdPart(std::string_view part, int width) {
  // A width of 0 or less, or a part already that long, leaves the part unchanged.
  if (width <= 0 || part.size() >= static_cast<std::size_t>(width)) return std::string(part);
  return std::string(static_cast<std::size_t>(width) - part.size(), '_') + std::string(part);
}

std::string SiteGroupName(std::string_view part1, const SiteSettings& settings) {
  std::size_t width = static_cast<std::size_t>(Widths(settings).Part1Width());
  std::size_t len = std::min(part1.size(), width);
  std::string name(kGroupNameLength, '_');
  // With width 4, "AB" gives "_______" with "AB" at position 2: "__AB___"; "ABCDE" is cut to
  // "ABCD___".
  name.replace(width - len, len, part1.substr(0, len));
  return name;
}

std::string BuildSiteFileName(const std::string& folder, std::string& part1, const SiteSettings& settings) {
  std::string name = SiteGroupName(part1, settings);
  std::size_t width = static_cast<std::size_t>(Widths(settings).Part1Width());
  // "AB" with width 4 becomes "__AB"; a longer part1 is kept whole even though the group name
  // holds only its first width characters.
  if (part1.size() < width) part1 = name.substr(0, width);
  return GroupFolder(folder, name);
}

std::string BuildSiteFilePath(const std::string& folder, std::string& part1, std::string& part2,
                              const SiteSettings& settings) {
  std::string path = BuildSiteFileName(folder, part1, settings);
  part2 = PadSiteIdPart(part2, Widths(settings).Part2Width());
  return path + "/R" + part1 + part2;
}

std::string BuildSiteFilePathForId(const std::string& folder, std::string_view id, const SiteSettings& settings) {
  // Only a copy of the first seven characters is padded; the site folder's own name uses the whole
  // id unchanged.
  std::string first(id.substr(0, std::min<std::size_t>(id.size(), kGroupNameLength)));
  return BuildSiteFileName(folder, first, settings) + "/R" + std::string(id);
}

std::string BuildSiteDataPath(std::string& part1, std::string& part2, const SiteSettings& settings) {
  return BuildSiteFilePath(settings.dataFolder, part1, part2, settings);
}

std::string BuildSiteDataPathForId(std::string_view id, const SiteSettings& settings) {
  return BuildSiteFilePathForId(settings.dataFolder, id, settings);
}

}  // namespace korv
