// What the logger protocol steps share: the dispatch to each family, the kind preparations, the
// receive state and the capture files' records.
#include <algorithm>

#include "comms/LoggerComms.h"
#include "store/files/WholeFile.h"

namespace korv {

namespace {
// A raw capture read back for its parse; a transfer larger than this is not a logger's memory.
constexpr std::size_t kMaxRawCapture = 64 * 1024 * 1024;
}  // namespace

void CLoggerComms::ClearHexRecords() {
  protocol_.hexRecords.clear();
  protocol_.hexCursor = 0;
}

bool CLoggerComms::HexEndRecordNext() const {
  const auto& records = protocol_.hexRecords;
  return protocol_.hexCursor + 1 == records.size() && records.back().size() == 11;
}

void CLoggerComms::PrepareKind(KindPreparation what, const TransactionKindRecord& kind) {
  switch (what) {
    case KindPreparation::kHexList: {
      const std::span<const std::uint8_t> data(kind.data, kind.data ? kind.dataLength : 0);
      protocol_.hexRecords = hex::BuildHexRecords(data, kind.addEndRecord == 1, kind.startAddress, kind.extraByte, crMode_ != 0);
      protocol_.hexCursor = 0;
      protocol_.ackedAddress = kind.startAddress;
      if (baud_ > 0) stepTimeoutTicks_ += 946 / baud_;  // slow lines get longer for a record
      return;
    }
    case KindPreparation::kPacket: {
      const auto packet = packets::BuildPacket(std::span(command_.data(), static_cast<std::size_t>(commandLength_)));
      if (!packet) {
        // The size code cannot describe this payload: nothing goes out.
        Note("a packet of " + std::to_string(commandLength_) + " bytes cannot be sent");
        result_ = Result::kCheckError;
        steps_.fill(Step::kEnd);
        commandLength_ = 0;
        return;
      }
      std::copy(packet->begin(), packet->end(), command_.begin());
      commandLength_ = static_cast<int>(packet->size());
      return;
    }
    case KindPreparation::kFrameId:
      protocol_.frameId = kind.extraByte;
      return;
    default:
      return;
  }
}

void CLoggerComms::RunHexStep(int step) {
  switch (step) {
    case Step::kSendHexRecord:
      SendHexRecord();
      return;
    case Step::kWaitHexAck:
      WaitHexAck();
      return;
    case Step::kReceiveHex:
      if (hexAckMode_ != 0) {
        ReceiveHexAcked();
      } else {
        ReceiveHexRaw();
      }
      return;
    default:  // 11 and 12
      ReceiveHexReplies();
      if (step == Step::kHexRepliesResend && stepTicks_ == stepTimeoutTicks_ - 1 &&
          StepAt(scriptIndex_) == Step::kSendHexRecord && retryCount_ < 4) {
        ++retryCount_;
        SendHexRecord();  // the record goes once more before the step times out
      }
      return;
  }
}

void CLoggerComms::RunBlockStep(int step) {
  if (step == Step::kReceiveBlocksAckD) {
    ReceiveBlocksAckD();
  } else {
    ReceiveBlocks();
  }
}

void CLoggerComms::RunPacketStep(int step) {
  if (step == Step::kReceiveLineFrames) {
    ReceiveLineFrames();
  } else {
    ReceivePackets();
  }
}

// A transaction begins (or a delay ends): every receiver starts afresh.
void CLoggerComms::ResetProtocolReceive() {
  ++protocol_.transaction;
  protocol_.replyRecord.Clear();
  protocol_.endMatch = 0;
  protocol_.endNoted = false;
  protocol_.acked.reset();
  protocol_.blocks.reset();
  protocol_.leftover.clear();
  protocol_.timeoutExtended = false;
  protocol_.lastStoredBlockAddress = -1;
  protocol_.packets = packets::PacketScanner{};
  protocol_.frame.reset();
}

bool CLoggerComms::NewReceiveStep() {
  if (protocol_.builtFor == protocol_.transaction && protocol_.builtAt == scriptIndex_) return false;
  protocol_.builtFor = protocol_.transaction;
  protocol_.builtAt = scriptIndex_;
  return true;
}

std::size_t CLoggerComms::ReadForReceiver(std::uint8_t* buffer, bool finished) {
  const std::size_t n = ReadPort(buffer, kMaxRead, false, false);
  if (n == 0) return 0;
  if (PastFourTimeouts()) {
    stepTicks_ = stepTimeoutTicks_ - 1;  // a logger that talks for ever still ends the step
    return 0;
  }
  if (finished) return 0;  // nothing is taken after the last unit
  if (!abortRequested_) stepTicks_ = 0;
  return n;
}

bool CLoggerComms::PastFourTimeouts() const {
  const std::int64_t timeoutSeconds = static_cast<std::int64_t>(tickMs_) * stepTimeoutTicks_ / 1000;
  return SecondsNow() > stepStartTime_ + 4 * timeoutSeconds;
}

void CLoggerComms::StoreRecord(std::span<const std::uint8_t> record) {
  // The answer of this unit does not count against the next one.
  retryCount_ = 0;
  if (!recordsCaptureFile_.Write(record.data(), record.size())) {
    Note("the capture file " + recordsCapturePath_ + " could not be written");
  }
  ProgressStep(kProgressReceived);
}

std::vector<std::uint8_t> CLoggerComms::ReadRawCapture() {
  if (!rawCaptureFile_.IsOpen()) return {};
  rawCaptureFile_.Flush();
  return ReadWholeFile(rawCaptureFile_, kMaxRawCapture).bytes;
}

std::vector<std::uint8_t> CLoggerComms::ReadRecordsFile(const std::string& path) {
  const std::string file = path.empty() ? CloseCaptureFile() : path;
  return ReadWholeFilePlain(file, kMaxRawCapture).bytes;
}

int CLoggerComms::ReadHexCapture(std::span<std::uint8_t> destination, bool requireEnd, const std::string& path) {
  const std::vector<std::uint8_t> file = ReadRecordsFile(path);
  return hex::GatherHexCapture(file, destination, requireEnd);
}

int CLoggerComms::ReadBlockCapture(std::span<std::uint8_t> destination, bool exactCount, const std::string& path,
                                   bool skipHeader, std::span<std::uint8_t> overflow, std::size_t* overflowCount) {
  const std::vector<std::uint8_t> file = ReadRecordsFile(path);
  const blocks::BlockGather g = blocks::GatherBlockCapture(file, destination, exactCount, skipHeader, overflow);
  if (overflowCount) *overflowCount = g.overflowCount;
  return g.result;
}

}  // namespace korv
