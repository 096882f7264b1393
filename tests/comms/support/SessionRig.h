#pragma once
// Sessions and a dialogue engine on fake lines and a fake clock, ticked synchronously: the rig
// plays each port's timer (it advances the clock to the port's next tick and calls it), so that
// several ports run side by side exactly as their timers would interleave them.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "comms/AlarmPortSession.h"
#include "comms/support/EngineRig.h"
#include "store/text/LanguageTable.h"

namespace korv::test {

// What a timer-driven owner records, for engines and sessions alike.
struct TickState {
  bool ticksOn = false;
  int intervalMs = 0;
  std::int64_t nextTickMs = -1;
  std::vector<int> endResults;
  std::vector<std::string> statusTexts;
};

// The engine with the dialogue steps, ticked by the rig.
class DialogueEngine : public CLoggerComms {
 public:
  DialogueEngine(int deviceType, const CommsEnvironment& env) : CLoggerComms(deviceType, env) {}
  void EnableTicks() override;
  void DisableTicks() override { tick.ticksOn = false; }
  void SetTickInterval(int ms) override { tick.intervalMs = ms; }
  void OnTransactionEnd() override {
    tick.endResults.push_back(ResultCode());
    CLoggerComms::OnTransactionEnd();
  }
  bool OnLineReceived(std::string_view line) override {
    lines.emplace_back(line);
    return consumeLines;
  }
  void OnBytesReceived(const std::uint8_t* bytes, std::size_t n) override {
    raw.append(reinterpret_cast<const char*>(bytes), n);
  }
  int StepTimeoutTicks() const { return stepTimeoutTicks_; }
  int StepDelay(int i) const { return stepDelays_[static_cast<std::size_t>(i)]; }
  void SetCrMode(int cr) { crMode_ = cr; }
  using CSerialComms::StartTransaction;

  TickState tick;
  std::vector<std::string> lines;
  bool consumeLines = false;
  std::string raw;
};

class TestSession : public CAlarmPortSession {
 public:
  using CAlarmPortSession::CAlarmPortSession;
  void EnableTicks() override;
  void DisableTicks() override { tick.ticksOn = false; }
  void SetTickInterval(int ms) override { tick.intervalMs = ms; }
  void SetStatusText(const std::string& text) override {
    tick.statusTexts.push_back(text);
    CAlarmPortSession::SetStatusText(text);
  }
  void OnTransactionEnd() override {
    tick.endResults.push_back(ResultCode());
    CAlarmPortSession::OnTransactionEnd();
  }
  // Puts the steps at the start of the script (the rest 3) and runs it.
  void RunSteps(const std::vector<int>& steps) {
    script_.fill(SessionStep::kCallFinished);
    for (std::size_t i = 0; i < steps.size(); ++i) script_[i] = static_cast<std::int8_t>(steps[i]);
    sessionIndex_ = -1;
    RunScript();
  }
  TickState tick;
};

// One fake line, its settings and texts, and the sessions or engine on it.
struct SessionRig {
  SessionRig();

  // A session of port p on its own fake line (created on first use).
  TestSession& AddSession(int port, int deviceType, int baud = 9600);
  DialogueEngine& MakeEngine(int deviceType = 0);
  std::shared_ptr<FakeLine> Line(int port);

  // Ticks every port due until none wants ticks or maxMs of fake time passed; every pollMs
  // (0: never) the poll function runs. Returns the fake time used.
  std::int64_t Run(std::int64_t maxMs, std::function<void()> poll = {}, int pollMs = 0);
  // Runs until the condition holds (checked after every tick) or maxMs passed.
  bool RunUntil(const std::function<bool()>& done, std::int64_t maxMs, std::function<void()> poll = {},
                int pollMs = 0);
  std::int64_t longestTickMs = 0;

  FakeClock clock;
  TempFolder folder;
  SettingsRecord settings{};
  CLanguageTable texts;
  std::vector<std::shared_ptr<FakeLine>> lines;
  std::vector<std::unique_ptr<TestSession>> sessions;
  std::unique_ptr<DialogueEngine> engine;

 private:
  CommsEnvironment EnvFor(int port);
  struct Ticked {
    TickState* tick;
    CSerialComms* engine;
  };
  std::vector<Ticked> Tickers();
};

}  // namespace korv::test
