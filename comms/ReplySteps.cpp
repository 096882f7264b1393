// The reply steps of the modem, GSM and PAD dialogue: the modem's result code (numeric or
// verbal), one PAD reply line, the captured reply of an AT command and the signal-quality
// reply. Each call reads what the line holds now and never waits for more.
#include <cstdio>
#include <cstring>
#include <string_view>

#include "comms/LoggerComms.h"

namespace korv {

namespace {

constexpr std::array<std::string_view, 5> kReplyWords = {"OK", "CONNECT", "RING", "NO CARRIER", "ERROR"};
constexpr std::array<std::string_view, 5> kAtReplies = {"\r\nOK\r\n", "\r\nCONNECT\r\n", "\r\nRING\r\n",
                                                        "\r\nNO CARRIER\r\n", "\r\nERROR\r\n"};
constexpr int kNoCode = 255;
constexpr std::size_t kReplyKeep = 4096;
constexpr std::size_t kAtGatherLimit = 1000;
constexpr std::size_t kAtKeepTail = 100;
constexpr std::size_t kQualityWrap = 12288;
constexpr int kQualityPauseMs = 500;
constexpr int kMaxReadsPerCall = 64;  // a line that floods cannot hold the tick

bool StartsReplyWord(std::uint8_t byte) {
  for (std::string_view w : kReplyWords) {
    if (w.front() == byte) return true;
  }
  return false;
}

}  // namespace


void CLoggerComms::RunReplyStep(int step) {
  switch (step) {
    case Step::kModemReply:
    case Step::kModemReplyDrained:
      WaitModemReply();
      return;
    case Step::kPadReply:
    case Step::kPadReplyDrained:
      WaitPadReply();
      return;
    case Step::kAtReply:
      WaitAtReply();
      return;
    case Step::kSignalQuality:
      WaitSignalQuality();
      return;
    default:
      return;
  }
}

void CLoggerComms::ClearReceiveState() {
  atFilled_ = 0;
  qualityFill_ = 0;
  qualityDueMs_ = -1;
  linesLength_ = 0;
  ResetProtocolReceive();
}

// ---- modem reply (steps 6 and 7) ----

void CLoggerComms::GatherModemReply(const std::uint8_t* bytes, std::size_t n) {
  for (std::size_t i = 0; i < n && replyCode_ == kNoCode; ++i) {
    const std::uint8_t b = bytes[i];
    if (b == '\r') {
      replyLength_ = -1;  // a new reply line begins
      continue;
    }
    if (replyLength_ == -1) {
      if (b >= '0' && b <= '8') {
        replyCode_ = b - '0';
        continue;
      }
      if (!StartsReplyWord(b)) continue;
      replyLength_ = 0;
    }
    if (replyLength_ < 0 || replyLength_ >= static_cast<int>(kReplyKeep)) continue;
    if ((b >= 'A' && b <= 'Z') || b == ' ') {
      replyBuffer_[static_cast<std::size_t>(replyLength_++)] = static_cast<char>(b);
      replyBuffer_[static_cast<std::size_t>(replyLength_)] = '\0';
    }
    const std::string_view gathered(replyBuffer_.data(), static_cast<std::size_t>(replyLength_));
    for (std::size_t w = 0; w < kReplyWords.size(); ++w) {
      if (gathered.find(kReplyWords[w]) != std::string_view::npos) replyCode_ = static_cast<int>(w);
    }
  }
}

// Codes 0 and 1 succeed; RING, NO CARRIER (and 6 to 8) and ERROR end the step at the next tick
// with their result; 5 or no code leaves the step waiting.
void CLoggerComms::JudgeReplyCode(int code) {
  switch (code) {
    case 0:
    case 1:
      DrainPort();
      result_ = Result::kSuccess;
      stepTicks_ = 0;
      NextStep();
      return;
    case 2:
      result_ = Result::kRing;
      break;
    case 3: case 6: case 7: case 8:
      result_ = Result::kNoCarrier;
      break;
    case 4:
      result_ = Result::kModemError;
      break;
    default:
      if (abortRequested_) stepTicks_ = stepTimeoutTicks_ - 1;
      return;
  }
  stepTicks_ = stepTimeoutTicks_ - 1;
}

void CLoggerComms::WaitModemReply() {
  for (int reads = 0; reads < kMaxReadsPerCall && replyCode_ == kNoCode; ++reads) {
    const std::size_t n = ReadPort(receiveBuffer_.data(), kMaxRead, false, true);
    if (n == 0) break;
    GatherModemReply(receiveBuffer_.data(), n);
  }
  // After a hang-up command any reply counts as OK (a modem often says NO CARRIER to it).
  const std::string_view sent(reinterpret_cast<const char*>(command_.data()), static_cast<std::size_t>(commandLength_));
  if (replyCode_ != kNoCode && replyCode_ > 0 && sent.find("H0") != std::string_view::npos) replyCode_ = 0;
  if (replyCode_ != kNoCode) modemNoReplyCount_ = 0;
  JudgeReplyCode(replyCode_ == 5 ? kNoCode : replyCode_);
}

// ---- PAD reply (steps 13 and 14) ----

// Gathers bytes up to a line end; true when a line is complete in this call.
bool CLoggerComms::ReadPadLine() {
  for (int reads = 0; reads < kMaxReadsPerCall; ++reads) {
    const std::size_t n = ReadPort(receiveBuffer_.data(), kMaxRead, false, false);
    if (n == 0) return false;
    for (std::size_t i = 0; i < n; ++i) {
      const char c = static_cast<char>(receiveBuffer_[i] & 0x7F);
      if (c == '\r' || c == '\n') {
        if (replyLength_ > 0) return true;  // the rest of this read is not part of the line
        continue;
      }
      if (replyLength_ < 0) replyLength_ = 0;
      if (replyLength_ < static_cast<int>(kReplyKeep)) {
        replyBuffer_[static_cast<std::size_t>(replyLength_++)] = c;
        replyBuffer_[static_cast<std::size_t>(replyLength_)] = '\0';
      }
    }
  }
  return false;
}

void CLoggerComms::JudgePadLine() {
  const std::string_view line(replyBuffer_.data(), static_cast<std::size_t>(std::max(replyLength_, 0)));
  const auto has = [&line](std::string_view t) { return line.find(t) != std::string_view::npos; };
  if (has("ERR")) {
    result_ = Result::kPadError;
    stepTicks_ = stepTimeoutTicks_ - 1;
  } else if (has("COM") || has("CLR CONF")) {
    DrainPort();
    result_ = Result::kSuccess;
    NextStep();
  } else if (const std::size_t at = line.find("CLR "); at != std::string_view::npos) {
    result_ = Result::kPadError;
    const std::string rest(line.substr(at + 4));
    const std::size_t digit = rest.find_first_of("0123456789");
    int cause = -1;
    if (digit != std::string::npos && std::sscanf(rest.c_str() + digit, "%d", &cause) == 1 && cause >= 0 &&
        cause <= 255) {
      result_ = Result::kPadClearBase + cause;
    }
    stepTicks_ = stepTimeoutTicks_ - 1;
  } else if (has("CLR") || has("*")) {
    DrainPort();
    result_ = Result::kSuccess;
    NextStep();
  }
}

void CLoggerComms::WaitPadReply() {
  if (ReadPadLine()) {
    JudgePadLine();
  } else if (abortRequested_) {
    stepTicks_ = stepTimeoutTicks_ - 1;
  }
}

// ---- captured AT reply (step 23) ----

void CLoggerComms::WriteCapture(const std::uint8_t* bytes, std::size_t n) {
  if (n > 0) recordsCaptureFile_.Write(bytes, n);
}

// One read a call: the tick (100 ms) is the pause between two reads.
void CLoggerComms::WaitAtReply() {
  constexpr std::size_t kLimit = kMaxRead - 1;
  if (atFilled_ >= kLimit) atFilled_ = 0;
  const std::size_t n = ReadPort(receiveBuffer_.data() + atFilled_, kLimit - atFilled_, false, true);
  if (n == 0) return;
  WriteCapture(receiveBuffer_.data() + atFilled_, n);
  atFilled_ += n;
  const std::string_view text(reinterpret_cast<const char*>(receiveBuffer_.data()), atFilled_);
  for (std::size_t code = 0; code < kAtReplies.size(); ++code) {
    if (text.find(kAtReplies[code]) != std::string_view::npos) {
      JudgeReplyCode(static_cast<int>(code));
      return;
    }
  }
  if (atFilled_ > kAtGatherLimit) {
    std::memmove(receiveBuffer_.data(), receiveBuffer_.data() + atFilled_ - kAtKeepTail, kAtKeepTail);
    atFilled_ = kAtKeepTail;
  }
}

// ---- signal quality (step 24) ----

// After "CSQ:" the rest of the reply gets half a second, on the port's timer.
void CLoggerComms::WaitSignalQuality() {
  if (qualityDueMs_ >= 0) {
    if (NowMs() < qualityDueMs_) return;
    const std::size_t n = ReadPort(receiveBuffer_.data(), kMaxRead, false, true);
    WriteCapture(receiveBuffer_.data(), n);
    qualityDueMs_ = -1;
    DrainPort();
    result_ = Result::kSuccess;
    stepTicks_ = 0;
    NextStep();
    return;
  }
  for (int reads = 0; reads < kMaxReadsPerCall; ++reads) {
    const std::size_t n = ReadPort(receiveBuffer_.data() + qualityFill_, kMaxRead, false, true);
    if (n == 0) break;
    WriteCapture(receiveBuffer_.data() + qualityFill_, n);
    qualityFill_ += n;
    const std::string_view text(reinterpret_cast<const char*>(receiveBuffer_.data()), qualityFill_);
    if (text.find("CSQ:") != std::string_view::npos) {
      qualityDueMs_ = NowMs() + kQualityPauseMs;
      stepTicks_ = 0;
      return;
    }
    if (qualityFill_ > kQualityWrap) qualityFill_ = 0;
  }
  if (abortRequested_) stepTicks_ = stepTimeoutTicks_ - 1;
}

}  // namespace korv
