// The real program on a generated world with something other than a file under a name it opens at
// the start and every second (a FIFO, a socket, a folder, a link to a device): the start ends (the
// port start-up runs), the timer's seconds go on, the close ends with its usual status, and the
// case is logged with what stands there. Names whose file the start cannot do without (the word
// files, the users file, the site database's index) are asked for as when they are missing; the
// files a logger's call opens are the alarm core's tests' (PlantedSharedFiles_test.cpp).

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>

#include "app/gui/support/ChildProcess.h"
#include "app/gui/support/WaitFor.h"
#include "store/support/PlantedEntries.h"
#include "store/support/ScratchFolder.h"

namespace korv::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

const std::string kProgram = std::string(KORV_TEST_TOOLS_DIR) + "/korvane";

const PlantedEntryCase& Entry(const std::string& name) {
  for (const PlantedEntryCase& e : kPlantedEntries) {
    if (name == e.name) return e;
  }
  return kPlantedEntries[0];
}

struct PlantedProgramCase {
  const char* name;
  const char* path;   // below the world's folder
  const char* entry;  // of kPlantedEntries
};

void PrintTo(const PlantedProgramCase& c, std::ostream* os) { *os << c.name; }

const PlantedProgramCase kCases[] = {
    {"SettingsFifo", "molvey.cfg", "Fifo"},
    {"SettingsSocket", "molvey.cfg", "Socket"},
    {"SettingsFolder", "molvey.cfg", "Folder"},
    {"SettingsLinkToTheZeroDevice", "molvey.cfg", "LinkToTheZeroDevice"},
    {"ProgramSettingsFifo", "Korvane.cfg", "Fifo"},
    {"ProgramSettingsSocket", "Korvane.cfg", "Socket"},
    {"StoreFifo", "DATA/alarmin.adt", "Fifo"},
    {"StoreSocket", "DATA/alarmin.adt", "Socket"},
    {"StoreLinkToTheZeroDevice", "DATA/alarmin.adt", "LinkToTheZeroDevice"},
    {"PortMapFifo", "comports.map", "Fifo"},
    {"PortMapSocket", "comports.map", "Socket"},
};

class PlantedFilesProgramTest : public ::testing::TestWithParam<PlantedProgramCase> {};

TEST_P(PlantedFilesProgramTest, TheStartTheSecondsAndTheCloseEndAndTheCaseIsLogged) {
  ScratchFolder dir;
  ChildProcess worldgen(std::string(KORV_TEST_TOOLS_DIR) + "/worldgen", {"--demo", dir.Path()});
  ASSERT_TRUE(worldgen.Started());
  worldgen.ReadLine();
  const std::string path = dir / GetParam().path;
  const PlantedEntryCase& entry = Entry(GetParam().entry);
  fs::remove(path);
  entry.plant(path, dir / "aside");

  const std::string state = dir / "state.txt";
  ChildProcess korvane(kProgram, {}, dir.Path(), {"QT_QPA_PLATFORM=offscreen", "KORVANE_STATE_DUMP=" + state});
  ASSERT_TRUE(korvane.Started());
  const bool started = WaitFor(
      [&] {
        const std::string dump = ReadText(state);
        return !dump.empty() && dump.find("portStart=0") == std::string::npos;
      },
      seconds(60));
  EXPECT_TRUE(started) << "the start did not end: " << ReadText(state);
  if (started) {
    fs::remove(state);
    EXPECT_TRUE(WaitFor([&] { return fs::exists(state); }, seconds(60))) << "the timer's seconds stopped";
  }
  kill(korvane.Pid(), SIGTERM);
  const bool closed = WaitFor([&] { return korvane.Exited(); }, seconds(60));
  if (!closed) kill(korvane.Pid(), SIGKILL);
  EXPECT_TRUE(closed) << "the close did not end";
  EXPECT_EQ(korvane.Stop(), 0);
  const std::string log = ReadText(dir / "FileErrors.txt");
  EXPECT_NE(log.find(std::string(GetParam().path) + ": " + entry.found + " stands in the file's place"),
            std::string::npos)
      << log;
}

INSTANTIATE_TEST_SUITE_P(Names, PlantedFilesProgramTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korv::test
