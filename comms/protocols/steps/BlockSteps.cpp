// The SYN/DLE block steps: receiving blocks into the records capture file with an answer block
// per block, and the announcement block that lengthens the wait for the blocks after it.
#include <algorithm>
#include <functional>

#include "comms/LoggerComms.h"

namespace korv {

namespace {

constexpr std::size_t kMaxReads = 64;
// Bytes kept for the next tick when one block per tick is taken; the logger waits for each
// answer, so only a misbehaving line fills it.
constexpr std::size_t kMaxLeftover = 32768;

class BlockLine final : public blocks::BlockSink {
 public:
  BlockLine(std::function<void(std::uint8_t, std::uint32_t)> reply,
            std::function<void(std::span<const std::uint8_t>)> store, std::function<void()> started,
            std::function<void()> complete, std::function<void()> accepted)
      : reply_(std::move(reply)),
        store_(std::move(store)),
        started_(std::move(started)),
        complete_(std::move(complete)),
        accepted_(std::move(accepted)) {}
  void SendReply(std::uint8_t code, std::uint32_t address) override { reply_(code, address); }
  void Store(std::span<const std::uint8_t> record) override { store_(record); }
  void BlockStarted() override { started_(); }
  void BlockComplete() override { complete_(); }
  void BlockAccepted() override { accepted_(); }

 private:
  std::function<void(std::uint8_t, std::uint32_t)> reply_;
  std::function<void(std::span<const std::uint8_t>)> store_;
  std::function<void()> started_;
  std::function<void()> complete_;
  std::function<void()> accepted_;
};

}  // namespace

void CLoggerComms::FeedBlocks(std::span<const std::uint8_t> bytes, int& checked, int limit) {
  blocks::BlockReceiver& rx = *protocol_.blocks;
  BlockLine line(
      [this](std::uint8_t code, std::uint32_t address) { SendBlockReply(code, address); },
      [this](std::span<const std::uint8_t> record) { StoreRecord(record); },
      [this] {
        stepTicks_ = 0;
        stepStartTime_ = SecondsNow();
      },
      [this] {
        if (!protocol_.timeoutExtended) return;
        stepTimeoutTicks_ = protocol_.savedTimeoutTicks;  // the announcement is used up
        protocol_.timeoutExtended = false;
      },
      [this] { retryCount_ = 0; });
  rx.result = result_;
  const std::size_t taken = rx.Feed(bytes, line, checked, limit);
  result_ = rx.result;
  protocol_.lastStoredBlockAddress = rx.LastStoredAddress();
  // Bytes behind the last block taken wait for the next call (or, after the announcement, for
  // the step that receives the data blocks): nothing the logger sent is lost. Nothing follows
  // the end block.
  auto& leftover = protocol_.leftover;
  if (!rx.EndStored()) leftover.insert(leftover.end(), bytes.begin() + static_cast<std::ptrdiff_t>(taken), bytes.end());
  if (leftover.size() > kMaxLeftover) leftover.erase(leftover.begin(), leftover.end() - kMaxLeftover);
}

void CLoggerComms::ReceiveBlocks() {
  if (protocol_.blocksRunning) return;
  protocol_.blocksRunning = true;
  if (NewReceiveStep() || !protocol_.blocks) {
    protocol_.blocks.emplace(blocks::BlockReceiver::Options{blockAckMode_ == 1, false, expectedFirstAddress_,
                                                            kindRecord_.expectedTotal});
  }
  const int limit = blockAckMode_ == 1 ? 1 : 10000;
  int checked = 0;
  std::uint8_t buf[kMaxRead];
  for (std::size_t reads = 0; reads < kMaxReads && checked < limit && !protocol_.blocks->EndStored(); ++reads) {
    if (!protocol_.leftover.empty()) {
      std::vector<std::uint8_t> pending;
      pending.swap(protocol_.leftover);
      FeedBlocks(pending, checked, limit);
      continue;
    }
    const std::size_t n = ReadForReceiver(buf, false);
    if (n == 0) break;
    FeedBlocks(std::span(buf, n), checked, limit);
  }
  if (protocol_.blocks->EndStored()) {
    protocol_.leftover.clear();
    DrainPort();
    NextStep();
  }
  protocol_.blocksRunning = false;
}

void CLoggerComms::ReceiveBlocksAckD() {
  if (NewReceiveStep() || !protocol_.blocks) {
    protocol_.blocks.emplace(blocks::BlockReceiver::Options{blockAckMode_ == 1, true, expectedFirstAddress_, 0});
  }
  blocks::BlockReceiver& rx = *protocol_.blocks;
  const bool announcedBefore = rx.AnnouncementDone();
  int checked = 0;
  std::uint8_t buf[kMaxRead];
  for (std::size_t reads = 0; reads < kMaxReads; ++reads) {
    const std::size_t n = ReadPort(buf, sizeof buf, false, false);
    if (n == 0) break;
    stepTicks_ = 0;
    if (rx.AnnouncementDone()) {
      // The blocks that follow belong to the next step.
      protocol_.leftover.insert(protocol_.leftover.end(), buf, buf + n);
      continue;
    }
    FeedBlocks(std::span(buf, n), checked, 1 << 30);
  }
  if (!rx.AnnouncementDone()) return;
  if (!announcedBefore) {
    protocol_.announcedValue = rx.AnnouncedValue();
    protocol_.savedTimeoutTicks = stepTimeoutTicks_;
    protocol_.timeoutExtended = true;
    stepTimeoutTicks_ += rx.AnnouncedSeconds() * 1000 / tickMs_;
    SendBlockAckD('D');
    result_ = Result::kSuccess;
    ProgressStep(kProgressReceived);
  }
  protocol_.blocks.reset();  // the data blocks get a receiver of their own
  NextStep();
}

void CLoggerComms::SendBlockReply(std::uint8_t code, std::uint32_t address) {
  if (retryCount_ == 4) return;
  ++retryCount_;
  if (abortRequested_) code = 21;
  stepTicks_ = 0;
  const std::vector<std::uint8_t> reply = blocks::BuildReply(0x03, address, code);
  DrainPort();
  WritePort(reply.data(), reply.size(), false);
  DrainPort();
  const std::uint8_t trailer[] = {blocks::kEot, blocks::kCr};
  WritePort(trailer, sizeof trailer, false);
  if (!abortRequested_) {
    stepTicks_ = 0;
  } else if (retryCount_ >= 3) {
    stepTicks_ = stepTimeoutTicks_ - 1;  // an abort ends the step after the third refusal
  }
}

void CLoggerComms::SendBlockAckD(std::uint8_t code) {
  if (abortRequested_ || retryCount_ == 4) return;
  ++retryCount_;
  stepTicks_ = 0;
  const std::vector<std::uint8_t> reply = blocks::BuildReply(0x04, 0, code);
  DrainPort();
  WritePort(reply.data(), reply.size(), false);
  DrainPort();
  const std::uint8_t trailer[] = {blocks::kEot, blocks::kCr};
  WritePort(trailer, sizeof trailer, false);
}

}  // namespace korv
