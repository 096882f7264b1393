// The CRC packet step (packets to the raw capture file until one is marked last, checked
// afterwards) and the line-frame step (one reply frame, its payload to the records file).
#include "comms/LoggerComms.h"

namespace korv {

namespace {
// Caps the reads per tick, so a line that keeps talking cannot hold one call for ever.
constexpr std::size_t kMaxReads = 64;
}  // namespace

// Runs once per tick. The scanner is made new only when a new step begins. Bytes go to the raw
// capture, and each packet the scanner completes adds one progress cell. When the last packet is
// seen, the step advances and the raw capture is parsed.
void CLoggerComms::ReceivePackets() {
  if (NewReceiveStep()) protocol_.packets = packets::PacketScanner{};
  packets::PacketScanner& scanner = protocol_.packets;
  std::uint8_t buf[kMaxRead];
  for (std::size_t reads = 0; reads < kMaxReads; ++reads) {
    const std::size_t n = ReadPort(buf, sizeof buf, false, false);
    if (n == 0 || scanner.Complete()) break;  // after the last packet the line's data is dropped
    rawCaptureFile_.Write(buf, n);
    // Any data restarts the step's time-out, so the time-out measures silence.
    stepTicks_ = 0;
    for (int done = scanner.Feed(std::span(buf, n)); done > 0; --done) ProgressStep(kProgressReceived);
  }
  if (!scanner.Complete()) return;
  NextStep();
  ParsePackets();
}

// The parse receives the current result and its own result replaces it. Writing records stops at
// the first failed write.
void CLoggerComms::ParsePackets() {
  const packets::PacketParse parsed = packets::ParsePackets(ReadRawCapture(), result_);
  for (const packets::Record& record : parsed.records) {
    if (!recordsCaptureFile_.Write(record.data(), record.size())) {
      Note("the capture file " + recordsCapturePath_ + " could not be written");
      break;
    }
  }
  result_ = parsed.result;
}

void CLoggerComms::ReceiveLineFrames() {
  // The framesRunning flag keeps a nested call from running a second receive loop on the same
  // receiver.
  if (protocol_.framesRunning) return;
  protocol_.framesRunning = true;
  // The receiver is rebuilt for a new step, or when it is missing, using the frame ID that
  // PrepareKind stored.
  if (NewReceiveStep() || !protocol_.frame) protocol_.frame.emplace(protocol_.frameId);
  frames::ReplyReceiver& rx = *protocol_.frame;
  std::uint8_t buf[kMaxRead];
  for (std::size_t reads = 0; reads < kMaxReads; ++reads) {
    const std::size_t n = ReadForReceiver(buf, rx.Ended());
    if (n == 0) break;
    const frames::ReplyReceiver::Event event = rx.Feed(std::span(buf, n));
    // Seeing the reply's ID restarts both the tick count and the clock used by PastFourTimeouts.
    if (event == frames::ReplyReceiver::Event::kIdSeen) {
      stepTicks_ = 0;
      stepStartTime_ = SecondsNow();
    }
    if (!rx.Ended()) continue;
    ProgressStep(kProgressReceived);
    // A time-out that was lengthened for this reply goes back to its saved value once the frame
    // has ended.
    if (protocol_.timeoutExtended) {
      stepTimeoutTicks_ = protocol_.savedTimeoutTicks;
      protocol_.timeoutExtended = false;
    }
    if (event == frames::ReplyReceiver::Event::kGood) {
      const auto& payload = rx.Payload();
      if (!payload.empty() && !recordsCaptureFile_.Write(payload.data(), payload.size())) {
        Note("the capture file " + recordsCapturePath_ + " could not be written");
      }
      retryCount_ = 0;
      result_ = Result::kSuccess;
    } else {
      result_ = Result::kCheckError;
    }
  }
  // Once a frame has ended, whatever the line still holds is drained so that it does not reach the
  // next step.
  if (rx.Ended()) {
    DrainPort();
    NextStep();
  }
  protocol_.framesRunning = false;
}

}  // namespace korv
