/*
 * Checks that ProgramModeFromPath picks the mode and own module name from the file-name stem
 * alone: letter case and a .exe ending make no difference, a folder's name counts for nothing, and
 * a stem that only starts with a known name, or an empty path, falls back to mode 0 and "korvane".
 */
#include <gtest/gtest.h>

#include "app/gui/frame/ProgramMode.h"

namespace korv {
namespace {

struct ModeCase {
  const char* name;
  const char* path;
  int mode;
  const char* own;
};

// Prints only the case name, so a failure is reported by that name instead of by the struct's
// bytes.
void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

class ProgramModeTest : public ::testing::TestWithParam<ModeCase> {};

// The stem must match exactly: "remotekorvane2" gives mode 0 and "korvane", not the remote mode.
TEST_P(ProgramModeTest, StemChoosesTheMode) {
  const ProgramModeInfo info = ProgramModeFromPath(GetParam().path);
  EXPECT_EQ(info.mode, GetParam().mode);
  EXPECT_EQ(info.ownModuleName, GetParam().own);
}

INSTANTIATE_TEST_SUITE_P(
    Names, ProgramModeTest,
    ::testing::Values(ModeCase{"Plain", "/usr/bin/korvane", 0, "korvane"},
                      ModeCase{"Remote", "./remotekorvane", 2, "remotekorvane"},
                      ModeCase{"RemoteExeInCapitals", "C:\\Korv\\REMOTEKORVANE.EXE", 2, "remotekorvane"},
                      ModeCase{"Service", "korvaneservice", 1, "korvaneservice"},
                      ModeCase{"ServiceMixedCase", "/opt/KorvaneService.exe", 1, "korvaneservice"},
                      ModeCase{"FolderNamedRemote", "/opt/remotekorvane/korvane", 0, "korvane"},
                      ModeCase{"LongerName", "/opt/remotekorvane2", 0, "korvane"},
                      ModeCase{"Empty", "", 0, "korvane"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korv
