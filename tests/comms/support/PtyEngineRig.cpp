/*
 * Drives the engine through a real pseudo-terminal while a fake clock stands in for its timer.
 * Each tick advances the clock, puts the scripted logger's due bytes on the line and waits until
 * the port can read them. It then runs the engine's tick and waits until the logger has heard
 * every byte the engine wrote. The logging port keeps its descriptor, read and written counts and
 * speeds in a PortLog shared with the rig, and the rig's window and waits rest on those counts.
 */
#include "comms/support/PtyEngineRig.h"

#include <gtest/gtest.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/TermiosSerialPort.h"

namespace korv::test {

namespace {

// At most this much of the logger's talk waits unread in the terminal, well inside what a
// terminal buffers, so that all of it is readable before the tick that should read it.
constexpr std::size_t kLineWindow = 2048;
// The longest real time the rig waits for bytes to cross the line.
constexpr auto kCrossingLimit = std::chrono::seconds(3);

// The terminal port with what it does written down.
class LoggedTermiosPort final : public ISerialPort {
 public:
  explicit LoggedTermiosPort(std::shared_ptr<PortLog> log) : log_(std::move(log)) {}
  int Open(const std::string& devicePath) override {
    const int result = port_.Open(devicePath);
    // The descriptor lets WaitUntilReadable ask the terminal how much is pending; the -1 set on
    // Close makes that wait return at once.
    log_->fd = port_.Fd();
    return result;
  }
  bool IsOpen() const override { return port_.IsOpen(); }
  void Close() override {
    port_.Close();
    log_->fd = -1;
  }
  int SetLine(int baud, int lineFormat) override {
    const int result = port_.SetLine(baud, lineFormat);
    if (result == 0) log_->bauds.push_back(baud);
    return result;
  }
  std::size_t Read(std::uint8_t* buffer, std::size_t length, int waitMs) override {
    const std::size_t n = port_.Read(buffer, length, waitMs);
    // readBytes set against the rig's delivered count tells how much of the logger's talk still
    // sits unread in the terminal.
    log_->readBytes += n;
    return n;
  }
  std::size_t Write(const std::uint8_t* data, std::size_t length, int waitMs) override {
    const std::size_t n = port_.Write(data, length, waitMs);
    // Only writes that moved bytes are logged, stamped with fake time; writtenBytes is what Listen
    // waits to hear.
    if (n > 0) {
      log_->written.push_back({log_->clock->NowMs(), std::string(reinterpret_cast<const char*>(data), n)});
      log_->writtenBytes += n;
    }
    return n;
  }
  void Purge() override { port_.Purge(); }
  DtrResult SetDtr(bool on) override { return port_.SetDtr(on); }

 private:
  CTermiosSerialPort port_;
  std::shared_ptr<PortLog> log_;
};

bool PastLimit(std::chrono::steady_clock::time_point start) {
  return std::chrono::steady_clock::now() - start > kCrossingLimit;
}

}  // namespace

PtyEngineRig::PtyEngineRig(int deviceType) {
  port->clock = &clock;
  env.wait = &clock.Env();
  // Every port the engine makes logs into this same PortLog, and any com number maps to the
  // terminal's path.
  env.makePort = [log = port] { return std::make_unique<LoggedTermiosPort>(log); };
  env.deviceForCom = [path = pty.Path()](int) { return path; };
  env.captureFolder = dir.Path();
  engine = std::make_unique<TestEngine>(deviceType, env);
  engine->clock = &clock;
  // As on a port that has listened once (every session listens before anything else): the
  // window's first interval of a second is over.
  engine->intervalMs = CSerialComms::kTickMs;
  opened = engine->OpenPort(0, 9600, 0, 0, 1) == 0;
}

std::int64_t PtyEngineRig::Run(std::int64_t maxMs) {
  const std::int64_t start = clock.NowMs();
  RunUntil([] { return false; }, maxMs);
  return clock.NowMs() - start;
}

bool PtyEngineRig::RunUntil(const std::function<bool()>& done, std::int64_t maxMs) {
  const std::int64_t start = clock.NowMs();
  Listen();  // what the start of a transaction sent at once
  while (engine->ticksOn && clock.NowMs() - start < maxMs) {
    Tick();
    if (done()) return true;
  }
  return false;
}

void PtyEngineRig::Tick() {
  // Delivering before the engine's tick lets bytes due at this time be read within it. Listening
  // after it lets the logger's rules fire at the fake time the engine wrote.
  clock.Advance(engine->intervalMs);
  Deliver();
  engine->OnCommsTick();
  Listen();
}

void PtyEngineRig::Deliver() {
  toReceiver_ += logger.TakeDue(clock.NowMs());
  // Writing stops while the unread backlog fills the window. With 3000 delivered and 1500 read,
  // 1500 are pending and 548 more may go; the rest waits in toReceiver_ for a later tick.
  while (!toReceiver_.empty() && delivered_ - port->readBytes < kLineWindow) {
    const std::size_t room = kLineWindow - (delivered_ - port->readBytes);
    const ssize_t n = ::write(pty.Master(), toReceiver_.data(), std::min(room, toReceiver_.size()));
    if (n <= 0) break;
    delivered_ += static_cast<std::size_t>(n);
    toReceiver_.erase(0, static_cast<std::size_t>(n));
    deliveredAt.push_back(clock.NowMs());
  }
  WaitUntilReadable();
}

void PtyEngineRig::WaitUntilReadable() const {
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    int readable = 0;
    if (port->fd < 0 || ioctl(port->fd, FIONREAD, &readable) != 0) return;
    // Returns once every delivered but unread byte is readable, or at once when the port is closed
    // or the query fails. It fails the test after three seconds of real time.
    if (static_cast<std::size_t>(readable) >= delivered_ - port->readBytes) return;
    if (PastLimit(start)) {
      ADD_FAILURE() << "the logger's bytes did not reach the receiver's port";
      return;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

void PtyEngineRig::Listen() {
  const auto start = std::chrono::steady_clock::now();
  while (heard_ < port->writtenBytes) {
    const std::string bytes = pty.PeerRead(10);
    heard_ += bytes.size();
    logger.Hear(bytes, clock.NowMs());
    // A failure is recorded only on an empty read past the limit, so a slow line that still moves
    // bytes keeps being read.
    if (bytes.empty() && PastLimit(start)) {
      ADD_FAILURE() << "the receiver's bytes did not reach the logger";
      return;
    }
  }
}

std::string PtyEngineRig::Sent() const {
  std::string all;
  for (const SentChunk& c : port->written) all += c.bytes;
  return all;
}

std::int64_t PtyEngineRig::LongestQuietMs(std::int64_t fromMs, std::int64_t toMs) const {
  std::vector<std::int64_t> times{fromMs, toMs};
  for (const SentChunk& c : port->written) times.push_back(c.atMs);
  times.insert(times.end(), deliveredAt.begin(), deliveredAt.end());
  times.insert(times.end(), engine->endTimes.begin(), engine->endTimes.end());
  // The bounds join the event times so that stretches at either end count. For example, from 0 to
  // 5000 with a write at 1000, a delivery at 1020 and an end at 5000, the longest quiet is 3980.
  std::erase_if(times, [&](std::int64_t t) { return t < fromMs || t > toMs; });
  std::sort(times.begin(), times.end());
  std::int64_t longest = 0;
  for (std::size_t i = 1; i < times.size(); ++i) longest = std::max(longest, times[i] - times[i - 1]);
  return longest;
}

}  // namespace korv::test
