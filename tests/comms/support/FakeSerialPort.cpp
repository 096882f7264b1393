/*
 * Simulates a serial line on the fake clock. FakeLine holds the shared state: the bytes the peer
 * will send with their due times, every chunk the engine wrote, reply rules, and the result codes
 * for open, line setup and DTR. Each write is logged and then matched against the rules, which
 * schedule replies. Each read takes the chunks already due, moving the clock only when nothing is
 * due and the caller asked to wait.
 */
#include "comms/support/FakeSerialPort.h"

#include <algorithm>
#include <cstring>

namespace korv::test {

void FakeLine::PeerSends(std::string bytes, int delayMs) {
  incoming.push_back({clock.NowMs() + delayMs, std::move(bytes)});
  // stable_sort keeps chunks due in the same millisecond in the order they were scheduled.
  std::stable_sort(incoming.begin(), incoming.end(), [](const Incoming& a, const Incoming& b) { return a.atMs < b.atMs; });
}

std::string FakeLine::Written() const {
  std::string all;
  // Joining all chunks lets a trigger match across separate writes.
  for (const SentChunk& c : sent) all += c.bytes;
  return all;
}

int CFakeSerialPort::Open(const std::string& devicePath) {
  line_->openedDevice = devicePath;
  line_->open = line_->openResult == SerialOpen::kOk;
  return line_->openResult;
}

int CFakeSerialPort::SetLine(int baud, int lineFormat) {
  ++line_->setLineCalls;
  // Failed calls are still counted and leave the previous baud and format in place.
  if (line_->setLineResult != 0) return line_->setLineResult;
  line_->baud = baud;
  line_->lineFormat = lineFormat;
  return 0;
}

std::size_t CFakeSerialPort::Read(std::uint8_t* buffer, std::size_t length, int waitMs) {
  ++line_->reads;
  if (!line_->open) return 0;
  auto& in = line_->incoming;
  // With nothing due, a read advances the clock by its whole wait once, then takes whatever has
  // become due. A chunk due in 100 ms therefore needs two 50 ms reads.
  if ((in.empty() || in.front().atMs > line_->clock.NowMs()) && waitMs > 0) line_->clock.Advance(waitMs);
  std::size_t n = 0;
  while (n < length && !in.empty() && in.front().atMs <= line_->clock.NowMs()) {
    std::string& chunk = in.front().bytes;
    const std::size_t take = std::min(length - n, chunk.size());
    std::memcpy(buffer + n, chunk.data(), take);
    n += take;
    chunk.erase(0, take);
    // A partly taken chunk keeps its remainder at the front for the next read.
    if (chunk.empty()) in.pop_front();
  }
  return n;
}

std::size_t CFakeSerialPort::Write(const std::uint8_t* data, std::size_t length, int waitMs) {
  if (!line_->open || length == 0) return 0;
  if (!line_->acceptsWrites) {
    ++line_->failedWriteAttempts;
    line_->clock.Advance(std::max(waitMs, 0));  // the bounded wait for writability
    return 0;
  }
  line_->sent.push_back({line_->clock.NowMs(), std::string(reinterpret_cast<const char*>(data), length)});
  // Rules run after the write is logged, so a trigger can end with this write's bytes.
  ApplyRules();
  return length;
}

void CFakeSerialPort::ApplyRules() {
  const std::string written = line_->Written();
  for (ReplyRule& rule : line_->rules) {
    if (rule.times == 0 || written.size() < rule.trigger.size()) continue;
    if (written.compare(written.size() - rule.trigger.size(), rule.trigger.size(), rule.trigger) != 0) continue;
    line_->PeerSends(rule.reply, rule.delayMs);
    // A rule with zero times is skipped, and a positive count runs down by one per firing. A
    // negative count never changes.
    if (rule.times > 0) --rule.times;
  }
}

DtrResult CFakeSerialPort::SetDtr(bool on) {
  // Only a change reported as done is recorded.
  if (line_->dtrResult == DtrResult::kDone) line_->dtrChanges.push_back(on);
  return line_->dtrResult;
}

}  // namespace korv::test
