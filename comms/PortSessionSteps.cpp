// The session step table: what each session step code starts or changes. A step returns true
// when the next step follows at once, false when it waits for its transaction (or stops).
#include <algorithm>
#include <string>

#include "comms/PortSession.h"
#include "store/text/SafeFormat.h"

namespace korv {

namespace {
constexpr int kTextDialling = 469, kTextWaitLine = 470, kTextCommandList = 472, kTextWaitModem = 473;
constexpr int kTextCalling = 482, kTextReset = 486, kTextHangUp = 487, kTextInit = 488, kTextSetUp = 466;
constexpr int kTextEndCall = 597, kTextModel = 609, kTextVerbose = 610, kTextCentre = 611, kTextFormat = 612;
constexpr int kTextList = 897;
constexpr std::size_t kFastEscapeByte = 40;
constexpr std::size_t kPrefixModeByte = 41;
constexpr int kLine7E1 = 1;
}  // namespace

bool CPortSession::LongDialWait() const {
  // With no call record the wait is short. Wait mode 1 or 2 always makes it long; otherwise the
  // logger type is looked up in the fixed set of type codes.
  if (!callRecord_) return false;
  if (callRecord_->waitMode == 1 || callRecord_->waitMode == 2) return true;
  static constexpr std::string_view kLongTypes("\x0a\x0c\x0d" "23<>ACDEHR");
  return kLongTypes.find(static_cast<char>(callRecord_->loggerType)) != std::string_view::npos;
}

// The wait after a dial: T2 less the time since the dial, less once more what passed beyond T1.
void CPortSession::WaitByRule(int t1, int t2) {
  // For example, with T1=30, T2=60 and 40 s elapsed, the wait is 60-40-10 = 20-10 = 10 s, so
  // Wait(10000). With 70 s elapsed the value is negative and is clamped to 0, which Wait turns
  // into 1 ms. The cap of 86400 s keeps the product within int.
  const std::int64_t elapsed = ProgramNow() - callStart_;
  std::int64_t seconds = t2 - elapsed;
  if (elapsed > t1) seconds -= elapsed - t1;
  Wait(static_cast<int>(std::clamp<std::int64_t>(seconds, 0, 86400) * 1000));
}

bool CPortSession::RunSessionStep(int step) {
  // Negative codes are modem steps, and 0, 21, 22 and 29 read the call record; every other code,
  // including 3, goes to the line steps.
  if (step < 0) return RunModemStep(step);
  if (step == SessionStep::kDial || step == SessionStep::kPadCall || step == SessionStep::kPadParameters ||
      step == SessionStep::kLineBack) {
    return RunCallStep(step);
  }
  return RunLineStep(step);
}

bool CPortSession::RunModemStep(int step) {
  using namespace SessionStep;
  const SettingsRecord& r = Settings();
  // The prefix and prefix mode are read for every modem step, but only the two dial steps use
  // them.
  const std::string prefix = SettingText(r, SettingsField::dialPrefix);
  const int prefixMode = PortRecordByte(kPrefixModeByte);
  switch (step) {
    case kSetFormatPdu: ShowStatus(Text(kTextFormat)); SmsSetFormat(1); return false;
    case kQueryCentre: ShowStatus(Text(kTextCentre)); SmsQueryCentre(); return false;
    case kVerboseOn: ShowStatus(Text(kTextVerbose)); ModemVerboseOn(); return false;
    case kQueryModel: ShowStatus(Text(kTextModel)); QueryModel(); return false;
    case kWaitAfterDial:
      if (!callRecord_) return true;  // nothing was dialled: nothing to wait for
      ShowStatus(Text(kTextWaitModem));
      // The line takes the record's baud and CR mode; a DTR pulse of 1 is passed only for logger
      // type '7'.
      SetLine(callRecord_->baud, callRecord_->crMode, 0, callRecord_->loggerType == '7' ? 1 : 0);
      WaitByRule(ModemWaitSeconds(r, 0), ModemWaitSeconds(r, 1));
      return false;
    case kSendInitText: ShowStatus(Text(kTextInit)); ModemSendAt(modemInitText_); return false;
    case kDialModem: {
      const std::string number = SettingText(r, SettingsField::modemNumberText);
      ShowStatus(Text(kTextDialling) + " : " + number);
      // The modem's own baud and line format are set before dialling the modem number, and the
      // first modem wait value serves as the dial timeout.
      SetLine(modemBaud_, 0, modemLineFormat_, 0);
      Dial(number, prefix, pulseDial_, prefixMode, ProgramNow(), ModemWaitSeconds(r, 0), false);
      return false;
    }
    case kWaitForLine:
      ShowStatus(Text(kTextWaitLine));
      WaitByRule(CommsTimeout(r, 0), CommsTimeout(r, 2));
      return false;
    case kCarrierWait: ShowStatus(Text(kTextInit)); ModemSetCarrierWait(CommsTimeout(r, 0)); return false;
    case kDialOther:
      if (!callRecord_) return true;
      ShowStatus(Text(kTextDialling) + " : " + callRecord_->otherNumber);
      Dial(callRecord_->otherNumber, prefix, pulseDial_, prefixMode, ProgramNow(), CommsTimeout(r, 0), false);
      return false;
    case kHangUp: ShowStatus(Text(kTextHangUp)); ModemHangUp(); return false;
    case kEscape: SendEscapeSequence(PortRecordByte(kFastEscapeByte)); return false;
    // No transaction is started and false is returned, so the loop in RunScript stops at this
    // step.
    case kReady: state_ = SessionState::kReady; return false;
    case kSendPortInit: ShowStatus(Text(kTextInit)); ModemSendAt(initText_); return false;
    case kCarrierWaitByLine:
      ShowStatus(Text(kTextInit));
      // Line type 17 uses comms timeout slot 3, and every other line uses slot 0, in the same way
      // as the kDial step.
      ModemSetCarrierWait(CommsTimeout(r, lineType_ == 17 ? 3 : 0));
      return false;
    case kAutoAnswer: ShowStatus(Text(kTextSetUp)); ModemSetAutoAnswer(autoAnswer_); return false;
    case kReset: ShowStatus(Text(kTextReset)); ModemReset(); return false;
    // A negative code without a name here is treated as step 3 and finishes the call.
    default: return RunLineStep(kCallFinished);
  }
}

// The steps that read the call record. Without one (every call this program answers) a dial
// step is passed over, and the line goes back to the session's own baud.
bool CPortSession::RunCallStep(int step) {
  using namespace SessionStep;
  const SettingsRecord& r = Settings();
  switch (step) {
    case kDial:
      if (!callRecord_) return true;
      ShowStatus(SafeFormat(Text(kTextCalling), {callRecord_->name, callRecord_->number}));
      Dial(callRecord_->number, SettingText(r, SettingsField::dialPrefix), pulseDial_, PortRecordByte(kPrefixModeByte),
           ProgramNow(), CommsTimeout(r, lineType_ == 17 ? 3 : 0), LongDialWait());
      return false;
    case kPadCall:
      if (!callRecord_) return true;
      ShowStatus(SafeFormat(Text(kTextCalling), {callRecord_->name, callRecord_->number}));
      PadSendText(callRecord_->number, CommsTimeout(r, 1));
      return false;
    case kPadParameters:
      ShowStatus("Configuring Paknet Pad");
      // Without a call record, 1 is passed, which is not '7', so the short parameter set is sent.
      PadSetParameters(callRecord_ ? callRecord_->loggerType : 1);
      return false;
    case kLineBack:
      // The baud is restored with CR mode 1; since no transaction starts, the next step follows at
      // once.
      SetLine(callRecord_ ? callRecord_->baud : sessionBaud_, 1, 0, 0);
      return true;
    default:
      return false;
  }
}

bool CPortSession::RunLineStep(int step) {
  using namespace SessionStep;
  switch (step) {
    case kHangUpText: ShowStatus(Text(kTextEndCall)); SendHangUpText(); return false;
    // The PAD line is switched to 7E1 at the session baud without a transaction, so the script
    // continues at once.
    case kLinePad: SetLine(sessionBaud_, 1, kLine7E1, 0); return true;
    case kPadDle: PadSendDle(); return false;
    case kPadClear: PadClear(); return false;
    case kCommandList:
    case kCommandListQuiet:
      if (!commandList_) return true;  // no list was given: nothing to send
      ShowStatus(Text(step == kCommandList ? kTextList : kTextCommandList));
      RunCommandList(commandList_.get());
      return false;
    case kNulBlock: SendNulBlock(); return false;
    case kTab: SendTab(); return false;
    case kNothing31: case kNothing33: case kNothing34: return true;
    case kStore: ShowStatus(Text(kTextSetUp)); ModemStore(); return false;
    default:  // 3 and every code without a meaning here: the call is finished
      // The status is cleared without calling SetStatusText, and false stops the script with no
      // transaction pending.
      callState_ = CallState::kFinished;
      statusText_.clear();
      return false;
  }
}

}  // namespace korv
