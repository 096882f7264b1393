/*
 * Picks the program mode from the executable's file name. It keeps the part after the last slash
 * or backslash, lowers its case and drops a trailing ".exe".
 */
#include "app/gui/frame/ProgramMode.h"

#include <algorithm>
#include <cctype>

namespace korv {

ProgramModeInfo ProgramModeFromPath(std::string_view programPath) {
  const std::size_t slash = programPath.find_last_of("/\\");
  std::string stem(slash == std::string_view::npos ? programPath : programPath.substr(slash + 1));
  std::transform(stem.begin(), stem.end(), stem.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // "C:\Bin\RemoteKorvane.EXE" becomes "remotekorvane". The size check leaves a bare ".exe" as it
  // is, so that name gives the normal mode.
  if (stem.size() > 4 && stem.ends_with(".exe")) stem.resize(stem.size() - 4);
  if (stem == "remotekorvane") return {kModeRemote, "remotekorvane"};
  if (stem == "korvaneservice") return {kModeService, "korvaneservice"};
  // Any other name, an empty path included, gets the normal mode.
  return {kModeNormal, "korvane"};
}

}  // namespace korv
