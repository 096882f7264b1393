#pragma once
// The program mode comes from the name the program was started under: the release build makes
// `korvane` and two links to it, `korvaneservice` and `remotekorvane`. The name is compared by
// its stem, without regard to case and with or without ".exe", so a copy started on Windows
// under its old name still chooses the same mode.

#include <string>
#include <string_view>

#include "app/core/AlarmList.h"

namespace korv {

struct ProgramModeInfo {
  int mode = kModeNormal;
  std::string ownModuleName = "korvane";  // the program a restart starts again
};

ProgramModeInfo ProgramModeFromPath(std::string_view programPath);

}  // namespace korv
