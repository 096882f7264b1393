// The real program, offscreen, on a working folder written by the world generator, with the
// line simulator as the modem and logger behind COM1: the logger calls, and the alarm reaches
// the alarm store, the grid and the count pane.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/gui/support/ChildProcess.h"
#include "store/support/ScratchFolder.h"

namespace korv::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

TEST(KorvaneProgram, ALoggersCallReachesTheStoreTheGridAndTheCountPane) {
  ScratchFolder dir;
  const std::string tools = KORV_TEST_TOOLS_DIR;
  {
    ChildProcess worldgen(tools + "/worldgen", {"--demo", dir.Path()});
    ASSERT_TRUE(worldgen.Started());
    worldgen.ReadLine();
  }
  ASSERT_TRUE(fs::exists(dir / "molvey.cfg"));
  std::ofstream(dir / "report.txt", std::ios::binary)
      << "ZNK1 ALARM REPORT 14:30    05/03/19\r\nDUAL IDENT =AB12345,X\r\nALARM = 09:07\r\n1 LOWER ALARM\r\n";

  // The program listens once its Opening Ports dialog has continued by itself (31 seconds after
  // the port opened, about 40 s after the start); the logger calls after that, and again should
  // a call be missed.
  ChildProcess sim(tools + "/linesim", {"--device", "hayes", "--link", dir / "com1", "--call", "ru", "--first-call",
                                        "45", "--every", "15", "--ring-period", "500", "--handshake", "300",
                                        "--report", dir / "report.txt"});
  ASSERT_TRUE(sim.Started());
  ASSERT_FALSE(sim.ReadLine().empty());

  const std::string state = dir / "state.txt";
  ChildProcess korvane(tools + "/korvane", {}, dir.Path(),
                       {"QT_QPA_PLATFORM=offscreen", "KORVANE_STATE_DUMP=" + state});
  ASSERT_TRUE(korvane.Started());

  const std::string store = dir / "DATA/alarmin.adt";
  const auto limit = steady_clock::now() + seconds(150);
  std::string shown;
  while (steady_clock::now() < limit) {
    shown = ReadText(state);
    std::error_code error;
    if (shown.find("rows=1\n") != std::string::npos && fs::file_size(store, error) == 37) break;
    std::this_thread::sleep_for(milliseconds(200));
  }
  EXPECT_NE(shown.find("rows=1\ncount=1\n"), std::string::npos) << shown;
  EXPECT_NE(shown.find("portStart=3"), std::string::npos) << shown;
  const std::string record = ReadText(store);
  ASSERT_EQ(record.size(), 37u);
  EXPECT_EQ(record[0], 0) << "in use";
  EXPECT_EQ(record.substr(1, 7), "AB12345");
  EXPECT_EQ(static_cast<int>(record[1 + 30]), 2) << "a lower alarm";

  EXPECT_EQ(korvane.Stop(), 0) << "SIGTERM closes the window: lines reset, nothing leaked";
}

}  // namespace
}  // namespace korv::test
