#pragma once
// Writes a whole working folder from a world description, through the suite's own writers:
// the English word files, molvey.cfg, Korvane.cfg, comports.map, molvey.pwd and the rights
// files, and in the data folder the logger database, qzphoneb.ook, officena.mes and the empty
// allusers folder. The same description and clock give the same bytes in the same folder.

#include <cstdint>
#include <string>
#include <string_view>

#include "store/time/ProgramSeconds.h"
#include "store/settings/SettingsEnvironment.h"
#include "tools/worldgen/WorldDescription.h"

namespace korv::worldgen {

struct WorldWriteOptions {
  // Where the English texts come from: a folder holding gnrlword.eng and alinword.eng (copied
  // as they are), or the plain text table (a file ending in ".tsv", built into word files).
  std::string textSource;
  // Write into a folder that already holds a molvey.cfg (the files written here are replaced).
  bool replace = false;
};

// Empty on success, else what went wrong (the folder may then hold part of the world).
std::string WriteWorld(const std::string& folder, const WorldDescription& world, const WorldWriteOptions& options);

// The same from the text form of a description (WorldParser.h), passwords included: a short way
// for tests to set up the working folder they need.
std::string WriteWorldFromText(const std::string& folder, std::string_view description,
                               const WorldWriteOptions& options);

// A folder as the world's files name it: absolute, normalised, without a trailing '/'.
std::string WorldFolderPath(const std::string& path);

// The world's data folder: its own name when absolute, else below the world's folder.
std::string WorldDataFolder(const std::string& folder, const WorldDescription& world);

// The clock a world is written with: its own, else the local wall clock now.
ProgramSeconds WorldClock(const WorldDescription& world);

// The settings environment the world's settings are made in, fixed in everything but the
// folder and the clock: UTC calendar, day/month/year dates, the built-in daylight-saving table,
// plain COM names, a current database with the given widths, Korvane.cfg in the folder, and the
// word files of the folder for language texts. Tests load a written world's settings with it.
SettingsEnvironment WorldSettingsEnvironment(const std::string& folder, ProgramSeconds clock, int part1Width = 4,
                                             int part2Width = 3);

}  // namespace korv::worldgen
