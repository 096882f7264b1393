/*
 * Plays the timers of a dialogue engine and of sessions on fake lines. Each round picks the owner
 * whose next tick comes first on the fake clock, moves the clock there and calls its tick, with an
 * optional poll run at its own period. The overridden hooks feed TickState, which this scheduler
 * reads and resets.
 */
#include "comms/support/SessionRig.h"

#include <algorithm>

#include "comms/support/QtApp.h"

namespace korv::test {

namespace {
void StartTicks(TickState& t, std::int64_t now) {
  // Only a switch from off to on drops the schedule, so RunUntil plans the first tick one interval
  // from now; enabling again while on keeps the due time.
  if (!t.ticksOn) t.nextTickMs = -1;
  t.ticksOn = true;
  if (t.intervalMs == 0) t.intervalMs = 1000;  // the window's first interval
  (void)now;
}
}  // namespace

void DialogueEngine::EnableTicks() { StartTicks(tick, 0); }
void TestSession::EnableTicks() { StartTicks(tick, 0); }

SessionRig::SessionRig() : texts(folder.Path()) {
  QtApp();
  texts.Resize(1100);
  for (int n : {466, 469, 470, 472, 473, 486, 487, 488, 597, 609, 610, 611, 612, 897, 967}) {
    texts.SetText("text " + std::to_string(n), n);
  }
  texts.SetText("Calling %s on %s", 482);
  const std::int32_t timeouts[] = {45, 45, 120, 90};
  for (int i = 0; i < 4; ++i) SetCommsTimeout(settings, i, timeouts[i]);
  WriteI32(settings, SettingsField::modemWaitSeconds.offset, 45);
  WriteI32(settings, SettingsField::modemWaitSeconds.offset + 4, 120);
  SetSettingText(settings, SettingsField::dialPrefix, "9");
}

std::shared_ptr<FakeLine> SessionRig::Line(int port) {
  // Lines are made on first use and kept, so every port the environment makes for this number
  // shares the FakeLine the test inspects.
  if (static_cast<int>(lines.size()) <= port) lines.resize(static_cast<std::size_t>(port) + 1);
  auto& line = lines[static_cast<std::size_t>(port)];
  if (!line) line = std::make_shared<FakeLine>(clock);
  return line;
}

CommsEnvironment SessionRig::EnvFor(int port) {
  CommsEnvironment env;
  env.wait = &clock.Env();
  env.makePort = [l = Line(port)] { return std::make_unique<CFakeSerialPort>(l); };
  env.deviceForCom = [](int n) { return "/dev/fake" + std::to_string(n); };
  env.captureFolder = folder.Path();
  return env;
}

TestSession& SessionRig::AddSession(int port, int deviceType, int baud) {
  SessionContext context;
  context.settings = &settings;
  context.texts = &texts;
  // Whole seconds of fake time, truncated: 1999 ms gives 1.
  context.programSeconds = [this] { return clock.NowMs() / 1000; };
  context.comms = EnvFor(port);
  sessions.push_back(std::make_unique<TestSession>(port, deviceType, baud, false, "S2=43", "", 1, context));
  return *sessions.back();
}

DialogueEngine& SessionRig::MakeEngine(int deviceType) {
  engine = std::make_unique<DialogueEngine>(deviceType, EnvFor(0));
  engine->OpenPort(0, 9600, 0, 0, 1);
  return *engine;
}

std::vector<SessionRig::Ticked> SessionRig::Tickers() {
  std::vector<Ticked> all;
  // This order breaks ties, because only a strictly earlier time replaces the pick: at equal due
  // times the engine ticks first, then the sessions in the order they were added.
  if (engine) all.push_back({&engine->tick, engine.get()});
  for (auto& s : sessions) all.push_back({&s->tick, s.get()});
  return all;
}

bool SessionRig::RunUntil(const std::function<bool()>& done, std::int64_t maxMs, std::function<void()> poll,
                          int pollMs) {
  const std::int64_t start = clock.NowMs();
  std::int64_t nextPoll = pollMs > 0 ? start + pollMs : -1;
  while (!(done && done()) && clock.NowMs() - start < maxMs) {
    Ticked* next = nullptr;
    std::vector<Ticked> all = Tickers();
    for (Ticked& t : all) {
      if (!t.tick->ticksOn) continue;
      if (t.tick->nextTickMs < 0) t.tick->nextTickMs = clock.NowMs() + t.tick->intervalMs;
      if (!next || t.tick->nextTickMs < next->tick->nextTickMs) next = &t;
    }
    // A poll due no later than the next tick runs first. With no ticker on, polling alone carries
    // the run on to maxMs or done.
    if (nextPoll >= 0 && (!next || nextPoll <= next->tick->nextTickMs)) {
      clock.Advance(std::max<std::int64_t>(0, nextPoll - clock.NowMs()));
      nextPoll += pollMs;
      if (poll) poll();
      continue;
    }
    if (!next) break;
    clock.Advance(std::max<std::int64_t>(0, next->tick->nextTickMs - clock.NowMs()));
    const std::int64_t before = clock.NowMs();
    const int intervalBefore = next->tick->intervalMs;
    // Clearing the due time lets the next round schedule from the interval the tick leaves behind.
    // longestTickMs keeps the most fake time that passed inside one tick.
    next->tick->nextTickMs = -1;
    next->engine->OnCommsTick();
    longestTickMs = std::max(longestTickMs, clock.NowMs() - before);
    (void)intervalBefore;
  }
  // Without a condition the result is false.
  return done && done();
}

std::int64_t SessionRig::Run(std::int64_t maxMs, std::function<void()> poll, int pollMs) {
  const std::int64_t start = clock.NowMs();
  RunUntil({}, maxMs, std::move(poll), pollMs);
  return clock.NowMs() - start;
}

}  // namespace korv::test
