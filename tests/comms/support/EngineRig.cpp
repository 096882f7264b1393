/*
 * Implements the test engine's recording hooks and optional replacement steps, the synchronous rig
 * around it, and a temporary folder. TestEngine keeps tick state and each transaction end's result
 * and fake time for the tests to inspect. With withReplies or withSimple set, it swaps the reply
 * and simple steps for small readers of the port. EngineRig wires its fake clock and shared
 * FakeLine into the environment, builds the engine and opens port 0, then drives it by advancing
 * the clock and ticking until ticks stop.
 */
#include "comms/support/EngineRig.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace korv::test {

void TestEngine::EnableTicks() {
  ticksOn = true;
  // A zero interval means SetTickInterval has not been called yet; 1000 ms keeps Run advancing the
  // clock.
  if (intervalMs == 0) intervalMs = 1000;  // the window's first interval
}

void TestEngine::OnTransactionEnd() {
  // The result and fake time are recorded before the base handler runs; with no clock attached the
  // time is 0.
  endResults.push_back(ResultCode());
  endTimes.push_back(clock ? clock->NowMs() : 0);
  CLoggerComms::OnTransactionEnd();
}

void TestEngine::RunReplyStep(int step) {
  if (!withReplies) {
    CLoggerComms::RunReplyStep(step);
    return;
  }
  std::uint8_t buf[256];
  const std::size_t n = ReadPort(buf, sizeof buf, false, true);
  const std::string text(reinterpret_cast<const char*>(buf), n);
  // Each read is searched on its own, so a reply split across two reads is not matched.
  if (text.find("0\r") != std::string::npos) {
    result_ = Result::kSuccess;
    NextStep();
  } else if (text.find("3\r") != std::string::npos) {
    result_ = Result::kNoCarrier;
    // NO CARRIER leaves the step in place but sets its tick count one short of the time-out.
    stepTicks_ = stepTimeoutTicks_ - 1;
  }
}

void TestEngine::RunSimpleStep(int step) {
  if (!withSimple) {
    CLoggerComms::RunSimpleStep(step);
    return;
  }
  std::uint8_t buf[256];
  if (ReadPort(buf, sizeof buf, false, false) > 0) {
    // Any received byte restarts the step's tick count and sets the unexpected-character result.
    stepTicks_ = 0;
    result_ = Result::kUnexpectedChar;
  }
}

void TestEngine::RunRawScript(const std::vector<std::pair<int, int>>& steps) {
  ResetScript();
  stepTimeoutTicks_ = 50;
  for (std::size_t i = 0; i < steps.size(); ++i) SetStep(static_cast<int>(i), steps[i].first, steps[i].second);
  BeginScript();
}

// clock is declared before line, so it exists when FakeLine takes it; every port the environment
// makes shares this one line.
EngineRig::EngineRig(int deviceType, std::string captureFolder) : line(std::make_shared<FakeLine>(clock)) {
  env.wait = &clock.Env();
  env.makePort = [l = line] { return std::make_unique<CFakeSerialPort>(l); };
  env.deviceForCom = [](int n) { return "/dev/fake" + std::to_string(n); };
  env.captureFolder = std::move(captureFolder);
  engine = std::make_unique<TestEngine>(deviceType, env);
  engine->clock = &clock;
  engine->OpenPort(0, 9600, 0, 0, 1);
}

void EngineRig::Tick() {
  clock.Advance(engine->intervalMs);
  const std::int64_t before = clock.NowMs();
  engine->OnCommsTick();
  // Fake time that passes inside the tick, from sleeps and read or write waits, counts as the
  // tick's length.
  longestTickMs = std::max(longestTickMs, clock.NowMs() - before);
}

std::int64_t EngineRig::Run(std::int64_t maxMs) {
  const std::int64_t start = clock.NowMs();
  while (engine->ticksOn && clock.NowMs() - start < maxMs) Tick();
  // The last tick can carry the elapsed time past maxMs.
  return clock.NowMs() - start;
}

TempFolder::TempFolder() {
  char pattern[] = "/tmp/korv-comms-XXXXXX";
  // mkdtemp replaces the X's in place with a unique name and creates the folder.
  path_ = mkdtemp(pattern);
}

TempFolder::~TempFolder() {
  std::error_code ec;
  // The error_code overload keeps removal failures from throwing out of the destructor.
  std::filesystem::remove_all(path_, ec);
}

std::string TempFolder::Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  // A file that was never written reads as an empty string, which the tests compare captures
  // against.
  return all.str();
}

}  // namespace korv::test
