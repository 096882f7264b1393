/*
 * Writes a world in a fixed order. It checks the description, fixes the absolute folder and data
 * folder, and makes and checks the folders, clearing an older world's files only when replacing is
 * asked. Then come the word files, the settings files, the user files and the site files. Each
 * step answers an empty string or a fault, and the first fault stops the rest, so a failure leaves
 * the earlier files in place. The SiteSettings passed to the settings step is the one later given
 * to the site files, whose record defaults come from it.
 */
#include "tools/worldgen/WorldWriter.h"

#include <unistd.h>

#include <filesystem>

#include "store/settings/AppSettings.h"
#include "store/files/FolderJoin.h"
#include "store/files/FolderUtils.h"
#include "store/exports/OfficeList.h"
#include "store/exports/PhoneBook.h"
#include "platform/serial/PortMap.h"
#include "store/sites/SiteDatabaseFormat.h"
#include "store/users/UserFileLayout.h"
#include "tools/worldgen/WorldParser.h"
#include "tools/worldgen/WorldParts.h"

namespace korv::worldgen {

namespace {

// The files a world consists of, so that writing over an older world leaves none of them behind.
void RemoveWorldFiles(const WorldPlace& place) {
  // These are the settings file, the display file and the port map in the world's folder.
  for (const char* name : {kSettingsFileName, "Korvane.cfg", CPortMap::kFileName}) {
    DeleteFileIfPresent(JoinFolder(place.folder, name), true);
  }
  DeleteFileIfPresent(JoinFolder(place.folder, kPasswordFileName), true);
  for (const RightsSection& s : kRightsSections) DeleteFileIfPresent(JoinFolder(place.folder, s.profileFile), true);
  const std::string db = CAppSettings::GetLoggerDatabaseName();
  // These are the database's index files, which sit in the data folder.
  for (const char* ext : {".idx", ".nmx", ".upd"}) DeleteFileIfPresent(JoinFolder(place.dataFolder, db + ext), true);
  // Data files 0 through kMaxDataFileNumber are removed, both ends included.
  for (int n = 0; n <= kMaxDataFileNumber; ++n) {
    DeleteFileIfPresent(JoinFolder(place.dataFolder, SiteDataFileName(db, n)), true);
  }
  DeleteFileIfPresent(JoinFolder(place.dataFolder, kPhoneBookFileName), true);
  DeleteFileIfPresent(JoinFolder(place.dataFolder, kOfficeFileName), true);
}

// Every folder is made first and checked for writing, so that no file open waits out the
// retries meant for files that other programs hold.
std::string MakeWritableFolder(std::string path) {
  if (MakeFolderPath(path) != kFolderMade) return "cannot make the folder " + path;
  // Write permission lets files be created in the folder, and execute permission lets paths
  // through it be opened.
  if (access(path.c_str(), W_OK | X_OK) != 0) return "cannot write into the folder " + path;
  return {};
}

std::string PrepareFolders(const WorldPlace& place, bool replace) {
  std::string fault = MakeWritableFolder(place.folder);
  if (!fault.empty()) return fault;
  // A molvey.cfg marks an earlier world, and its files are removed only when replacing was asked.
  if (FileExists(JoinFolder(place.folder, kSettingsFileName))) {
    if (!replace) {
      return place.folder + " already holds a working folder (molvey.cfg), which is replaced only on request (--force)";
    }
    RemoveWorldFiles(place);
  }
  // The data folder and its all-users folder are made after any removal, the all-users folder
  // inside the data folder.
  fault = MakeWritableFolder(place.dataFolder);
  if (!fault.empty()) return fault;
  return MakeWritableFolder(JoinFolder(place.dataFolder, CAppSettings::GetAllUsersFolderName()));
}

}  // namespace

std::string WriteWorldFromText(const std::string& folder, std::string_view description,
                               const WorldWriteOptions& options) {
  WorldDescription world;
  CWorldParser parser(world);
  if (!parser.ParseText(description, "description")) return parser.Error();
  return WriteWorld(folder, world, options);
}

std::string WorldFolderPath(const std::string& path) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(path, ec);
  // If no absolute form can be made, the path is answered unchanged.
  if (ec) return path;
  std::string text = p.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

std::string WorldDataFolder(const std::string& folder, const WorldDescription& world) {
  if (!world.dataFolder.empty() && world.dataFolder.front() == '/') return WorldFolderPath(world.dataFolder);
  // A relative data folder goes below the normalised world folder, e.g. folder "w" and data "data"
  // give "<cwd>/w/data".
  return WorldFolderPath(JoinFolder(WorldFolderPath(folder), world.dataFolder));
}

ProgramSeconds WorldClock(const WorldDescription& world) {
  return world.clock ? *world.clock : SiteSettings{}.NowSeconds();
}

std::string WriteWorld(const std::string& folder, const WorldDescription& world, const WorldWriteOptions& options) {
  std::string fault = CheckWorld(world);
  if (!fault.empty()) return fault;
  WorldPlace place{WorldFolderPath(folder), WorldDataFolder(folder, world), WorldClock(world)};
  // A path as long as the settings field or longer is refused.
  if (place.dataFolder.size() >= SettingsField::dataFolder.size) {
    return "the data folder " + place.dataFolder + " is longer than the settings hold (128 characters)";
  }
  fault = PrepareFolders(place, options.replace);
  if (!fault.empty()) return fault;
  // The word files come before the settings, whose environment (WorldWriter.h) takes its language
  // texts from the folder's word files.
  fault = WriteWordFiles(place.folder, options.textSource);
  if (!fault.empty()) return fault;
  // The same SiteSettings goes to the settings step and then to the site step.
  SiteSettings siteSettings;
  fault = WriteSettingsFiles(place, world, siteSettings);
  if (!fault.empty()) return fault;
  fault = WriteUserFiles(place, world);
  // The site files are written last, and only when the user files succeeded.
  return fault.empty() ? WriteSiteFiles(place, world, siteSettings) : fault;
}

}  // namespace korv::worldgen
