// The smaller steps that the logger protocols combine: stored data in pieces, an acknowledgement
// byte, one expected character, an expected reply text, raw bytes and received lines passed to
// the owner; and the command lists run one node at a time.
#include <algorithm>

#include "comms/LoggerComms.h"
#include "store/files/OpenCFile.h"

namespace korv {

namespace {
constexpr std::size_t kChunk = 20;
constexpr int kMaxReadsPerCall = 64;  // a line that floods cannot hold the tick
constexpr std::size_t kLinesLimit = 16384;
constexpr std::size_t kLinesEmptyAt = 12288;
constexpr int kListLeadPauseMs = 750;
constexpr int kEscapePauseMs = 100;

bool CollectedInText(std::uint8_t b) {
  switch (b) {
    case 2: case 3: case 4: case 6: case 13: case 21: case 27: case 30: return true;
    default: return b >= 32 && b <= 127;
  }
}
}  // namespace

CommandListNode& AppendCommandNode(std::unique_ptr<CommandListNode>& head, std::string command,
                                   std::optional<std::string> expectedReply, int retries, int timeoutSeconds) {
  std::unique_ptr<CommandListNode>* at = &head;
  while (*at) at = &(*at)->next;
  *at = std::make_unique<CommandListNode>();
  (*at)->command = std::move(command);
  (*at)->expectedReply = std::move(expectedReply);
  (*at)->retriesLeft = retries;
  (*at)->timeoutSeconds = timeoutSeconds;
  return **at;
}

void CLoggerComms::RunSimpleStep(int step) {
  switch (step) {
    case Step::kSendStored:
    case Step::kSendStoredThenAck:
      SendStoredChunk();
      return;
    case Step::kWaitAckNak:
      WaitAckNak();
      return;
    case Step::kWaitChar:
    case Step::kWaitCharBeforeData:
      WaitForChar();
      return;
    case Step::kWaitText:
      WaitForText();
      return;
    case Step::kReceiveLines:
      ReceiveLines();
      return;
    case Step::kForwardRawBytes:
      ForwardRawBytes();
      return;
    default:
      return;
  }
}

// Steps 8 and 22: one piece of at most 20 bytes a tick; step 22 then waits for the
// acknowledgement in the same script slot.
void CLoggerComms::SendStoredChunk() {
  stepTicks_ = 0;
  const std::size_t total = storedData_.size();
  const auto sent = static_cast<std::size_t>(storedSentIndex_);
  if (sent < total) {
    const std::size_t n = std::min(total - sent, kChunk);
    storedSentIndex_ += static_cast<int>(WritePort(storedData_.data() + sent, n, true, kWriteWaitMs));
  }
  if (static_cast<std::size_t>(storedSentIndex_) < total) return;
  if (currentStep_ == Step::kSendStoredThenAck) {
    currentStep_ = Step::kWaitAckNak;
  } else {
    NextStep();
  }
}

void CLoggerComms::WaitAckNak() {
  enum class Outcome { kNone, kAck, kNak } outcome = Outcome::kNone;
  for (int reads = 0; reads < kMaxReadsPerCall; ++reads) {
    const std::size_t n = ReadPort(receiveBuffer_.data(), kMaxRead, false, false);
    if (n == 0) break;
    for (std::size_t i = 0; i < n; ++i) {
      if (receiveBuffer_[i] == ack_[0]) outcome = Outcome::kAck;
      if (receiveBuffer_[i] == nak_[0]) outcome = Outcome::kNak;
    }
  }
  if (outcome == Outcome::kNone) return;
  stepTicks_ = 0;
  if (outcome == Outcome::kAck) {
    result_ = Result::kSuccess;
    NextStep();
  } else {
    result_ = Result::kNakReceived;
  }
}

void CLoggerComms::WaitForChar() {
  enum class Outcome { kNone, kNotSeen, kSeen } outcome = Outcome::kNone;
  for (int reads = 0; reads < kMaxReadsPerCall; ++reads) {
    const std::size_t n = ReadPort(receiveBuffer_.data(), kMaxRead, false, false);
    if (outcome == Outcome::kSeen || n == 0) break;  // the read after the character is dropped
    stepTicks_ = 0;
    const auto end = receiveBuffer_.begin() + static_cast<std::ptrdiff_t>(n);
    outcome = std::find(receiveBuffer_.begin(), end, kindRecord_.expectedChar) != end ? Outcome::kSeen
                                                                                       : Outcome::kNotSeen;
  }
  if (outcome == Outcome::kSeen) {
    ProgressStep(kProgressReceived);
    result_ = Result::kSuccess;
    NextStep();
  } else if (outcome == Outcome::kNotSeen) {
    result_ = Result::kUnexpectedChar;
  }
}

void CLoggerComms::WaitForText() {
  const std::string expected =
      commandNode_ && commandNode_->expectedReply ? *commandNode_->expectedReply : std::string();
  bool found = false;
  for (int reads = 0; reads < kMaxReadsPerCall && !expected.empty(); ++reads) {
    const std::size_t n = ReadPort(receiveBuffer_.data(), kMaxRead, false, false);
    if (found || n == 0) break;  // after the text, one further read is dropped
    for (std::size_t i = 0; i < n && !found; ++i) {
      const std::uint8_t b = receiveBuffer_[i];
      if (replyLength_ == -1 && b == static_cast<std::uint8_t>(expected.front())) replyLength_ = 0;
      if (replyLength_ < 0 || replyLength_ >= static_cast<int>(replyBuffer_.size()) - 1) continue;
      ProgressStep(kProgressReceived);
      if (!CollectedInText(b)) continue;
      replyBuffer_[static_cast<std::size_t>(replyLength_++)] = static_cast<char>(b);
      replyBuffer_[static_cast<std::size_t>(replyLength_)] = '\0';
      if (std::string_view(replyBuffer_.data(), static_cast<std::size_t>(replyLength_)).find(expected) !=
          std::string_view::npos) {
        replyCode_ = 0;
        found = true;
      }
    }
  }
  if (replyCode_ == 0) {
    DrainPort();
    result_ = Result::kSuccess;
    stepTicks_ = 0;
    NextStep();
  } else if (abortRequested_) {
    stepTicks_ = stepTimeoutTicks_ - 1;
  }
}

void CLoggerComms::ForwardRawBytes() {
  for (int reads = 0; reads < kMaxReadsPerCall; ++reads) {
    const std::size_t n = ReadPort(receiveBuffer_.data(), kMaxRead, false, false);
    if (n == 0) break;
    stepTicks_ = 0;
    OnBytesReceived(receiveBuffer_.data(), n);
  }
}

// Passes the buffer from its start to the owner at every CR among the n new bytes at from.
void CLoggerComms::PassLines(std::size_t from, std::size_t n) {
  for (std::size_t i = from; i < from + n; ++i) {
    if (receiveBuffer_[i] != '\r') continue;
    stepTicks_ = 0;
    const std::string_view text(reinterpret_cast<const char*>(receiveBuffer_.data()), from + n);
    if (OnLineReceived(text)) {
      linesLength_ = 0;  // consumed: the rest of this read is dropped
      return;
    }
  }
  linesLength_ = from + n;
  if (linesLength_ > kLinesEmptyAt) linesLength_ = 0;
}

void CLoggerComms::ReceiveLines() {
  for (int reads = 0; reads < kMaxReadsPerCall; ++reads) {
    const std::size_t room = kLinesLimit - std::min(linesLength_, kLinesLimit);
    const std::size_t n = room ? ReadPort(receiveBuffer_.data() + linesLength_, room, false, true) : 0;
    if (n == 0) break;
    PassLines(linesLength_, n);
  }
  if (abortRequested_) {
    stepTicks_ = stepTimeoutTicks_ - 1;
    SendEscapes();
  }
}

// Four ESC bytes a tenth of a second apart (only after an abort request of a line step).
void CLoggerComms::SendEscapes() {
  const std::uint8_t esc = 0x1B;
  for (int i = 0; i < 4; ++i) {
    if (i > 0) Pause(kEscapePauseMs);
    WritePort(&esc, 1, true, kWriteWaitMs);
  }
}

// ---- command lists ----

void CLoggerComms::RunCommandList(CommandListNode* node) {
  if (!node) return;
  commandNode_ = node;
  --node->retriesLeft;
  progressOn_ = true;
  const int replyLength = node->expectedReply ? static_cast<int>(node->expectedReply->size()) : 0;
  ProgressReset(static_cast<int>(node->command.size()) + replyLength);
  failedWrites_ = 0;
  stepTicks_ = 0;
  stepTimeoutTicks_ = (1000 / tickMs_) * node->timeoutSeconds;
  retryCount_ = 0;
  ClearReceiveState();
  DrainPort();
  result_ = Result::kSuccess;
  FreeHexRecords();
  ResetAckChars();
  CloseCaptureFile();
  rawCaptureFile_.Close();
  ResetScript();
  storedData_.clear();
  SetStep(0, Step::kSendListCommand);
  if (node->expectedReply) SetStep(1, Step::kWaitText);
  scriptIndex_ = 0;
  currentStep_ = Step::kSendListCommand;
  hexAckMode_ = 0;
  blockAckMode_ = 0;
  idle_ = false;
  EnableTicks();
  const std::size_t length = std::min(node->command.size(), static_cast<std::size_t>(kMaxCommandLength));
  std::copy_n(node->command.begin(), length, command_.begin());
  commandLength_ = static_cast<int>(length);
  replyLength_ = -1;
  replyCode_ = 255;
  sentIndex_ = 0;
  ArmSendPause(kListLeadPauseMs);  // the pause before the command runs on the port's timer
  SendCommand();
}

// After a node: a time-out with retries left sends it again; a success goes on with the next.
bool CLoggerComms::ContinueCommandList() {
  if (!commandNode_) return false;
  if ((result_ == Result::kStepTimeout || result_ == Result::kNoModemReply) && commandNode_->retriesLeft > 0) {
    RunCommandList(commandNode_);
    return true;
  }
  if (result_ == Result::kSuccess && commandNode_->next) {
    RunCommandList(commandNode_->next.get());
    return true;
  }
  return false;
}

int CLoggerComms::ReadCaptureBytes(std::uint8_t* buffer, std::size_t count, const std::string& path) {
  const std::string file = path.empty() ? CloseCaptureFile() : path;
  CFilePtr f = OpenCFile(file, "rb");
  if (!f) return 255;
  return std::fread(buffer, 1, count, f.get()) == count ? 0 : 255;
}

}  // namespace korv
