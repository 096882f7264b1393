// The real program's start: a first argument that is not a file ends it with a message and a
// non-zero status; a logon given on the command line leaves no password in the process's
// argument memory; and the demonstration (tools/demo.sh) takes a logger's call without a display.

#include <gtest/gtest.h>
#include <signal.h>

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

void WriteDemoWorld(const ScratchFolder& dir) {
  ChildProcess worldgen(std::string(KORV_TEST_TOOLS_DIR) + "/worldgen", {"--demo", dir.Path()});
  ASSERT_TRUE(worldgen.Started());
  worldgen.ReadLine();
}

// Whether the process has ended (it stays a zombie until it is reaped).
bool Ended(pid_t pid) {
  const std::string stat = ReadText("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t close = stat.rfind(')');
  return stat.empty() || (close != std::string::npos && stat.substr(close + 2, 1) == "Z");
}

template <typename Condition>
bool WaitFor(Condition condition, seconds limit) {
  const auto end = steady_clock::now() + limit;
  while (steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(milliseconds(200));
  }
  return condition();
}

const std::string kProgram = std::string(KORV_TEST_TOOLS_DIR) + "/korvane";

TEST(StartProgram, AFirstArgumentThatIsNoFileEndsTheStart) {
  ScratchFolder dir;
  WriteDemoWorld(dir);
  ChildProcess korvane(kProgram, {"username=anna", "password=s3cret"}, dir.Path(), {"QT_QPA_PLATFORM=offscreen"});
  ASSERT_TRUE(korvane.Started());
  ASSERT_TRUE(WaitFor([&] { return Ended(korvane.Pid()); }, seconds(60)));
  EXPECT_EQ(korvane.Stop(), 1);
}

TEST(StartProgram, ThePasswordLeavesTheArgumentMemoryAtOnce) {
  ScratchFolder dir;
  WriteDemoWorld(dir);
  const std::string state = dir / "state.txt";
  ChildProcess korvane(kProgram, {kProgram, "username=anna", "password=s3cret"}, dir.Path(),
                       {"QT_QPA_PLATFORM=offscreen", "KORVANE_STATE_DUMP=" + state});
  ASSERT_TRUE(korvane.Started());
  // The start has ended once the port start-up runs (the splash closes itself before).
  ASSERT_TRUE(WaitFor(
      [&] { return ReadText(state).find("portStart=0") == std::string::npos && fs::exists(state); }, seconds(60)));
  ASSERT_FALSE(Ended(korvane.Pid())) << "the program's own path first: the start goes on";
  const std::string cmdline = ReadText("/proc/" + std::to_string(korvane.Pid()) + "/cmdline");
  EXPECT_NE(cmdline.find("username=anna"), std::string::npos);
  EXPECT_NE(cmdline.find("password="), std::string::npos);
  EXPECT_EQ(cmdline.find("s3cret"), std::string::npos);
  EXPECT_EQ(korvane.Stop(), 0);
}

TEST(Demo, ALoggersCallArrivesWithoutADisplay) {
  ScratchFolder dir;
  const std::string work = dir / "demo";
  ChildProcess demo(std::string(KORV_SOURCE_DIR) + "/tools/demo.sh", {KORV_TEST_TOOLS_DIR, work}, dir.Path(),
                    {"QT_QPA_PLATFORM=offscreen"});
  ASSERT_TRUE(demo.Started());
  const std::string store = work + "/DATA/alarmin.adt";
  EXPECT_TRUE(WaitFor(
      [&] {
        std::error_code error;
        const std::uintmax_t size = fs::file_size(store, error);
        return (!error && size >= 37) || Ended(demo.Pid());
      },
      seconds(170)))
      << ReadText(work + "/linesim.err");
  const std::string record = ReadText(store);
  ASSERT_GE(record.size(), 37u);
  EXPECT_EQ(record.substr(1, 7), "NRTH001");
  EXPECT_TRUE(fs::is_symlink(work + "/com1"));
  EXPECT_EQ(demo.Stop(), 143) << "stopped by its signal";
  EXPECT_FALSE(fs::exists(work + "/com1")) << "the simulator has gone with the program";
}

}  // namespace
}  // namespace korv::test
