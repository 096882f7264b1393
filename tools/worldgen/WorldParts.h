#pragma once
// The parts of a world, each written by its own file of the generator. Each answers an empty
// text on success, else what went wrong.

#include <string>

#include "store/text/LanguageTable.h"
#include "store/sites/SiteSettings.h"
#include "tools/worldgen/WorldDescription.h"

namespace korv::worldgen {

// The world's folder, its data folder and the clock it is written with.
struct WorldPlace {
  std::string folder;
  std::string dataFolder;
  ProgramSeconds clock = 0;
};

// gnrlword.eng and alinword.eng, copied from a folder or built from a text table (.tsv).
std::string WriteWordFiles(const std::string& folder, const std::string& source);
// The texts of the word files in the folder.
CLanguageTable LoadWorldTexts(const std::string& folder);

// molvey.cfg, Korvane.cfg and comports.map; siteSettings receives what new site records take
// from the settings.
std::string WriteSettingsFiles(const WorldPlace& place, const WorldDescription& world, SiteSettings& siteSettings);

// molvey.pwd and, for each user, a record in every rights file.
std::string WriteUserFiles(const WorldPlace& place, const WorldDescription& world);

// The logger database, the phone book and the office list of the data folder.
std::string WriteSiteFiles(const WorldPlace& place, const WorldDescription& world, const SiteSettings& siteSettings);

}  // namespace korv::worldgen
