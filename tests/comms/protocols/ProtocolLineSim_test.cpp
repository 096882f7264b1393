// Each logger protocol once for real: the engine on a pseudo-terminal, the line simulator's
// protocol logger on the far side, the real clock.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "comms/support/EngineRig.h"
#include "comms/support/LineSimProcess.h"
#include "tools/linesim/ProtocolLoggerSim.h"

namespace korv::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using linesim::ProtocolLoggerSim;

// Members are built in declaration order, so the simulator's device exists before the engine. The
// engine is destroyed first, before the folder and the simulator.
struct LiveLogger {
  explicit LiveLogger(int deviceType = 0) : sim({"--device", "logger"}) {
    // Every port number maps to the simulator's device, so port 0, opened below, reaches the
    // simulated logger.
    env.deviceForCom = [device = sim.Device()](int) { return device; };
    env.captureFolder = dir.Path();
    engine = std::make_unique<TestEngine>(deviceType, env);
    // OpenPort returns 0 on success; each test asserts opened before it sends anything.
    opened = engine->OpenPort(0, 9600, 0, 0, 1) == 0;
  }
  // Plays the port's timer until the engine stops ticking (or limitMs passes).
  void Run(int limitMs = 30'000) {
    const auto start = std::chrono::steady_clock::now();
    while (engine->ticksOn && std::chrono::steady_clock::now() - start < std::chrono::milliseconds(limitMs)) {
      // Real time passes here. Each loop sleeps for the engine's current interval and then ticks,
      // stopping once the engine turns its ticks off or limitMs has elapsed.
      std::this_thread::sleep_for(std::chrono::milliseconds(engine->intervalMs));
      engine->OnCommsTick();
    }
  }
  // This is the engine's capture file in the temporary folder.
  std::string Capture() const { return TempFolder::Read(dir.File("coma0000.tmp")); }

  LineSim sim;
  TempFolder dir;
  CommsEnvironment env;
  std::unique_ptr<TestEngine> engine;
  bool opened = false;
};

TEST(ProtocolLineSim, TextCommandAnsweredWithHexRecords) {
  LiveLogger live;
  ASSERT_TRUE(live.opened);
  ASSERT_TRUE(live.engine->SendCommand10('H', 0, {}, 1, {}));
  live.Run();
  EXPECT_EQ(live.engine->endResults, std::vector<int>{0}) << live.sim.Trace();
  Bytes back(74);
  EXPECT_EQ(live.engine->ReadHexCapture(back, true), 0);
  const Bytes memory = ProtocolLoggerSim::Memory();
  // The 74 bytes rebuilt from the HEX capture must match the first 74 bytes of the simulator's
  // memory.
  EXPECT_EQ(back, Bytes(memory.begin(), memory.begin() + 74));
}

TEST(ProtocolLineSim, HexRecordsWrittenAfterThePromptEachAcknowledged) {
  LiveLogger live;
  ASSERT_TRUE(live.opened);
  Bytes data(70);
  // The bytes count down from 0xF0: data[0] = 0xF0 and data[69] = 0xF0 - 69 = 0xAB.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(0xF0 - i);
  ASSERT_TRUE(live.engine->SendCommand10('Z', 0, data, 1, {}));
  live.Run();
  EXPECT_EQ(live.engine->endResults, std::vector<int>{0}) << live.sim.Trace();
  const std::string trace = live.sim.Trace();
  EXPECT_NE(trace.find(":00000001FF"), std::string::npos) << trace;
}

TEST(ProtocolLineSim, IdentificationReadsTheLoggersBlocks) {
  LiveLogger live(8);
  ASSERT_TRUE(live.opened);
  ASSERT_TRUE(live.engine->StartIdentification());
  live.Run();
  EXPECT_FALSE(live.engine->Identifying());
  // Identification must have finished and reported the type the simulator's blocks describe.
  EXPECT_EQ(live.engine->LoggerType(), 67) << live.sim.Trace();
  EXPECT_EQ(live.engine->endResults, std::vector<int>{0});
}

TEST(ProtocolLineSim, PacketAnsweredWithTwoPackets) {
  LiveLogger live;
  ASSERT_TRUE(live.opened);
  Tx tx(11, "STATUS", 3);
  tx.StartOn(*live.engine);
  live.Run();
  EXPECT_EQ(live.engine->endResults, std::vector<int>{0}) << live.sim.Trace();
  const std::string records = live.Capture();
  // Each packet becomes a 130-byte record whose payload starts at offset 2. The first answer sits
  // at 2 and the second at 130 + 2 = 132.
  ASSERT_EQ(records.size(), 2 * 130u);
  EXPECT_EQ(records.substr(2, 19), "first answer of two");
  EXPECT_EQ(records.substr(132, 16), "second, the last");
}

TEST(ProtocolLineSim, LineFrameReadInThreeChunks) {
  LiveLogger live;
  ASSERT_TRUE(live.opened);
  ASSERT_TRUE(live.engine->StartBlockCommand('"', {}, 100, 1200, 0));
  live.Run();
  // Reading 1200 bytes from offset 100 ends three transactions, one per chunk. The capture must
  // equal memory[100, 1300).
  EXPECT_EQ(live.engine->endResults, (std::vector<int>{0, 0, 0})) << live.sim.Trace();
  const Bytes memory = ProtocolLoggerSim::Memory();
  EXPECT_EQ(live.Capture(), std::string(memory.begin() + 100, memory.begin() + 1300));
}

TEST(ProtocolLineSim, BaudProbeAnsweredAtTheFirstBaud) {
  LiveLogger live(8);
  ASSERT_TRUE(live.opened);
  live.engine->StartBaudProbing();
  live.Run();
  // Probing must have stopped with a single successful end.
  EXPECT_FALSE(live.engine->Probing());
  EXPECT_EQ(live.engine->endResults, std::vector<int>{0}) << live.sim.Trace();
}

}  // namespace
}  // namespace korv::test
