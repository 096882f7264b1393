// The modem, GSM and PAD command builders of the engine: each fills a text and starts one fixed
// script (modem command, PAD command, captured AT reply) or a plain transaction.
#include <algorithm>
#include <array>
#include <cstdio>

#include "comms/LoggerComms.h"

namespace korv {

namespace {
constexpr int kShortReplySeconds = 4;
constexpr int kDleSeconds = 2;
constexpr int kLongDialWaitMs = 4000;
constexpr int kResetPacingMs = 10;
constexpr int kResetSettleMs = 1000;
constexpr std::uint8_t kDle = 0x10;
constexpr std::string_view kReset = "ATZ\r";
}  // namespace

// Every modem builder below goes through this one call, so the timeout and extra delay it receives
// are the only per-command differences between them.
void CLoggerComms::ModemCommand(std::string_view text, int timeoutSeconds, int extraDelayMs) {
  SendModemCommand(text, timeoutSeconds, extraDelayMs);
}

void CLoggerComms::ModemReset() { ModemCommand("ATZ", modemCommandTimeout_); }

// Only the value 1 turns auto-answer on; any other value, such as 0, 2 or -1, sends S0=0.
void CLoggerComms::ModemSetAutoAnswer(int on) {
  ModemCommand(on == 1 ? "ATE0V0S0=1" : "ATE0V0S0=0", modemCommandTimeout_);
}

void CLoggerComms::ModemStore() { ModemCommand("AT&W", modemCommandTimeout_); }

void CLoggerComms::ModemSetCarrierWait(int seconds) {
  char text[64];
  // The seconds value is written into S7, so 30 gives "ATS0=0S7=30V0E0Q0X0"; any int fits easily
  // in the 64-byte buffer.
  std::snprintf(text, sizeof text, "ATS0=0S7=%dV0E0Q0X0", seconds);
  ModemCommand(text, modemCommandTimeout_);
}

void CLoggerComms::ModemSendAt(std::string_view text) { ModemCommand("AT" + std::string(text), modemCommandTimeout_); }

void CLoggerComms::ModemHangUp() { ModemCommand("ATH0", modemCommandTimeout_); }

// With a non-empty prefix that the number already starts with: mode 0 strips it and any other mode
// keeps it. Without it: a nonzero mode adds it. For example, prefix "9" and number "90123" in mode
// 0 with tone dialling give "ATDT0123", while number "0123" in mode 1 gives "ATDT90123".
std::string CLoggerComms::DialText(std::string_view number, std::string_view prefix, bool pulse, int prefixMode) {
  const bool present = !prefix.empty() && number.starts_with(prefix);
  std::string text = pulse ? "ATDP" : "ATDT";
  if (prefixMode != 0) {
    if (!present) text += prefix;
  } else if (present) {
    number.remove_prefix(prefix.size());
  }
  text += number;
  return text;
}

void CLoggerComms::Dial(std::string_view number, std::string_view prefix, bool pulse, int prefixMode,
                        std::int64_t startTime, int timeoutSeconds, bool longWait) {
  // The dial time is stored before the command starts, so the wait steps that follow can measure
  // the time elapsed since the dial.
  callStart_ = startTime;
  // The reply timeout gets 10 seconds on top of the given one, and a long wait adds 4000 ms of
  // extra delay.
  ModemCommand(DialText(number, prefix, pulse, prefixMode), timeoutSeconds + 10, longWait ? kLongDialWaitMs : 0);
}

void CLoggerComms::ModemVerboseOn() { ModemCommand("ATV1", kShortReplySeconds); }

void CLoggerComms::SmsSetFormat(int pdu) { ModemCommand(pdu ? "AT+CMGF=0" : "AT+CMGF=1", kShortReplySeconds); }

// The reply is captured rather than only checked, because the session later reads the service
// centre number out of the capture file.
void CLoggerComms::SmsQueryCentre() { SendAtCapture("AT+CSCA?", kShortReplySeconds, 0); }

void CLoggerComms::QueryModel() { SendAtCapture("AT+CGMM", kShortReplySeconds, 0); }

void CLoggerComms::PadSendText(std::string_view text, int seconds) { SendPadCommand(text, seconds, 1); }

void CLoggerComms::PadSendDle() {
  // The single DLE byte is passed as a one-byte view of a local, which stays valid for the length
  // of the call.
  const char dle = static_cast<char>(kDle);
  SendPadCommand(std::string_view(&dle, 1), kDleSeconds, 0);
}

void CLoggerComms::PadClear() { SendPadCommand("CLR", modemCommandTimeout_, 1); }

// A transaction of its own (not a fixed script): no acknowledgements, pacing changes at 1000.
void CLoggerComms::PlainTransaction(int kind, std::string_view command, int timeoutSeconds, int leadDelayMs,
                                    int expectedBytes, int pacingMs, bool withoutCr, std::uint8_t expectedChar) {
  // t.kind points to a local record and t.command points into the caller's text, and both of these
  // end when this function returns.
  TransactionKindRecord kindRecord;
  kindRecord.kind = static_cast<std::uint8_t>(kind);
  kindRecord.expectedChar = expectedChar;
  TransactionRecord t;
  t.command = reinterpret_cast<const std::uint8_t*>(command.data());
  t.commandLength = static_cast<int>(command.size());
  t.kind = &kindRecord;
  t.stepTimeoutSeconds = timeoutSeconds;
  t.expectedBytes = expectedBytes;
  t.pacingMs = pacingMs;
  t.leadDelayMs = leadDelayMs;
  t.pacingChangeIndex = 1000;
  t.laterPacingMs = 1500;
  // The CR mode is saved and restored around the start, so withoutCr affects only this transaction
  // and later commands keep their CR.
  const int crMode = crMode_;
  if (withoutCr) crMode_ = 0;
  StartTransaction(t);
  crMode_ = crMode;
}

void CLoggerComms::PadSetParameters(int profile) {
  // The profile is compared with the character '7'; any other value, including the 1 used when
  // there is no call record, sends "SET 3:2".
  PlainTransaction(5, profile == '7' ? "SET 3:34,4:10,1:1" : "SET 3:2", modemCommandTimeout_, 0, 0, 0, false, '\r');
}

void CLoggerComms::SendTab() { PlainTransaction(5, "\t", loggerCommandTimeout_, 1500, 0, 0, true); }

// The wait is a kind-15 transaction with no command; its lead delay is at least 1 ms, so Wait(0)
// or a negative time waits 1 ms.
void CLoggerComms::Wait(int ms) { PlainTransaction(15, {}, loggerCommandTimeout_, std::max(ms, 1), 0, 0); }

void CLoggerComms::SendHangUpText() { PlainTransaction(5, "BYEBYE-BYE", 2, 1500, 10, 250); }

void CLoggerComms::SendNulBlock() {
  static constexpr std::array<char, 128> kNuls{};
  PlainTransaction(5, std::string_view(kNuls.data(), kNuls.size()), loggerCommandTimeout_, 1500, 0, 0, true);
}

void CLoggerComms::SendAT() {
  static constexpr std::string_view kAt = "AT\r";
  std::size_t sent = 0;
  // Each try writes only the bytes still unsent, and the loop stops once all three are written or
  // after three tries; the port is drained in either case.
  for (int tries = 0; sent < kAt.size() && tries < 3; ++tries) {
    sent += WritePort(reinterpret_cast<const std::uint8_t*>(kAt.data()) + sent, kAt.size() - sent, false, kWriteWaitMs);
  }
  DrainPort();
}

void CLoggerComms::ResetModemOnClose() {
  // A single engine wraps itself in a one-element span so that it shares the group reset path.
  CLoggerComms* self = this;
  ResetModemsOnClose(std::span<CLoggerComms* const>(&self, 1));
}

void CLoggerComms::ResetModemsOnClose(std::span<CLoggerComms* const> engines) {
  CLoggerComms* first = nullptr;
  for (CLoggerComms* e : engines) {
    // The first eligible engine is used only as the clock for the pauses; if no engine is
    // eligible, nothing is written and nothing waits.
    if (e && !e->modemResetDone_ && e->IsPortOpen()) first = first ? first : e;
  }
  if (!first) return;
  // Each of the four characters of "ATZ\r" goes to every eligible port before a 10 ms pause, so
  // the writes take about 40 ms of pacing, followed by a 1000 ms settle.
  for (char c : kReset) {
    for (CLoggerComms* e : engines) {
      if (!e || e->modemResetDone_ || !e->IsPortOpen()) continue;
      e->WritePort(reinterpret_cast<const std::uint8_t*>(&c), 1, false, kWriteWaitMs);
    }
    first->Pause(kResetPacingMs);
  }
  first->Pause(kResetSettleMs);
  for (CLoggerComms* e : engines) {
    if (!e || e->modemResetDone_ || !e->IsPortOpen()) continue;
    e->DrainPort();
    // Marking the engine as done makes the destructor's own reset skip it; an engine whose port is
    // closed is passed over and keeps its flag clear.
    e->modemResetDone_ = true;
  }
}

}  // namespace korv
