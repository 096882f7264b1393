#pragma once
// An engine on a fake line and a fake clock, ticked synchronously: the rig plays the timer
// (it advances the clock by the engine's current interval and calls the tick), records the
// transaction ends, and offers stand-ins for the reply and simple steps, so that the core's
// rules can be seen apart from them.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "comms/CommsTypes.h"
#include "comms/LoggerComms.h"
#include "comms/support/FakeClock.h"
#include "comms/support/FakeSerialPort.h"

namespace korv::test {

class TestEngine : public CLoggerComms {
 public:
  TestEngine(int deviceType, const CommsEnvironment& env) : CLoggerComms(deviceType, env) {}

  void EnableTicks() override;
  void DisableTicks() override { ticksOn = false; }
  void SetTickInterval(int ms) override { intervalMs = ms; }
  void OnTransactionEnd() override;
  void OnTextReceived(std::string_view text) override { received += text; }
  void OnStatusNote(const std::string& text) override { notes.push_back(text); }
  void ProgressReset(int cells) override { progressCells = cells; progress.clear(); }
  void ProgressStep(int colour) override { progress.push_back(colour); }

  // Stand-in reply family: a modem reply step that accepts "0\r" (OK) and "3\r" (NO CARRIER).
  bool withReplies = false;
  // Stand-in simple family: step 2 waits for ever; sets result 9 when data comes.
  bool withSimple = false;
  void RunReplyStep(int step) override;
  void RunSimpleStep(int step) override;

  // Fills the whole script with the given steps and starts it (the engine's own primitive).
  void RunRawScript(const std::vector<std::pair<int, int>>& steps);

  using CSerialComms::WritePort;

  bool ticksOn = false;
  int intervalMs = 0;
  std::vector<int> endResults;
  std::vector<std::int64_t> endTimes;
  std::string received;
  std::vector<std::string> notes;
  int progressCells = -1;
  std::vector<int> progress;
  FakeClock* clock = nullptr;
};

// A transaction record with its kind record kept alive.
struct Tx {
  TransactionKindRecord kind;
  std::string command;
  TransactionRecord record;

  Tx(int k, std::string cmd, int timeoutSeconds, int pacingMs = 0, int leadDelayMs = 0) : command(std::move(cmd)) {
    kind.kind = static_cast<std::uint8_t>(k);
    record.command = reinterpret_cast<const std::uint8_t*>(command.data());
    record.commandLength = static_cast<int>(command.size());
    record.kind = &kind;
    record.stepTimeoutSeconds = timeoutSeconds;
    record.pacingMs = pacingMs;
    record.leadDelayMs = leadDelayMs;
    record.pacingChangeIndex = 1000;
    record.laterPacingMs = 1500;
  }
  Tx(const Tx&) = delete;
  Tx& operator=(const Tx&) = delete;
  void StartOn(CSerialComms& engine) { engine.StartTransaction(record); }
};

struct EngineRig {
  explicit EngineRig(int deviceType = 0, std::string captureFolder = {});

  // Ticks while the engine wants ticks, at most maxMs of fake time; returns the fake time used.
  std::int64_t Run(std::int64_t maxMs = 600'000);
  // One tick after the current interval.
  void Tick();
  // The longest stretch of fake time that one tick took (the waits inside it).
  std::int64_t longestTickMs = 0;

  FakeClock clock;
  std::shared_ptr<FakeLine> line;
  CommsEnvironment env;
  std::unique_ptr<TestEngine> engine;
};

// A fresh temporary folder (removed with its files by the destructor).
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  static std::string Read(const std::string& path);

 private:
  std::string path_;
};

}  // namespace korv::test
