// The port session: construction, start, the step interpreter, the end of each transaction,
// abort and the modem reset on close.
#include "comms/PortSession.h"

#include <algorithm>

#include "store/tables/BaudCodes.h"
#include "store/text/LanguageTable.h"
#include "store/files/OpenCFile.h"

namespace korv {

namespace {
constexpr std::size_t kStatusTextSize = 200;
constexpr std::size_t kMaxSmscScan = 65536;  // a capture file is read this far for the number
}  // namespace

// Device types 10 and 22 become line type 0, and 16 becomes 9. Device type 10, for example, is
// therefore reset on close and gets the modem hang-up steps.
int CPortSession::LineTypeOf(int deviceType) {
  if (deviceType == 10 || deviceType == 22) return 0;
  if (deviceType == 16) return 9;
  return deviceType;
}

CPortSession::CPortSession(int portIndex, int deviceType, int baud, bool pulseDial, std::string initText,
                           std::string /*unusedText*/, int autoAnswer, SessionContext context, QObject* parent)
    : CSerialCommsWnd(portIndex, deviceType, context.comms, parent),
      lineType_(LineTypeOf(deviceType)),
      sessionBaud_(baud),
      pulseDial_(pulseDial),
      autoAnswer_(autoAnswer),
      initText_(std::move(initText)),
      context_(std::move(context)) {
  const SettingsRecord& r = Settings();
  modemBaud_ = BaudFromCode(SettingU8(r, SettingsField::modemBaudCode));
  modemInitText_ = ModemInitText(r, portIndex);
  const int format = SettingU8(r, SettingsField::modemLineFormat);
  // A format code above 5 falls back to 0.
  modemLineFormat_ = format <= 5 ? format : 0;
  const std::string sessionText = SettingText(r, SettingsField::modemSessionText);
  // An empty session text leaves modemSessionText_ without a value.
  if (!sessionText.empty()) modemSessionText_ = sessionText;
  // Filling with step 3 means that running past the last set step finishes the call.
  script_.fill(SessionStep::kCallFinished);
}

// A modem line is reset before the port closes (unless that was done for all lines together).
CPortSession::~CPortSession() {
  // ResetModemOnClose does nothing when ResetModemLinesOnClose has already reset this line.
  if (lineType_ == 0 || lineType_ == 17) ResetModemOnClose();
}

void ResetModemLinesOnClose(const std::vector<CPortSession*>& sessions) {
  std::vector<CLoggerComms*> modems;
  for (CPortSession* s : sessions) {
    // Null sessions and non-modem lines are left out before the group reset.
    if (s && (s->LineType() == 0 || s->LineType() == 17)) modems.push_back(s);
  }
  CLoggerComms::ResetModemsOnClose(modems);
}

const SettingsRecord& CPortSession::Settings() const {
  // The settings pointer is dereferenced without a check, so the context must supply it.
  return *context_.settings;
}

const std::string& CPortSession::Text(int n) const {
  return context_.texts->GetText(n);
}

std::int64_t CPortSession::ProgramNow() const {
  return context_.programSeconds();
}

void CPortSession::ShowStatus(const std::string& text) {
  // At most 199 characters are kept, so a 250-character text is stored and shown as its first 199.
  statusText_ = text.substr(0, kStatusTextSize - 1);
  SetStatusText(statusText_);
}

void CPortSession::SetLine(int baud, int crMode, int lineFormat, int dtrPulse) {
  SetLineSettings(baud, crMode, lineFormat, dtrPulse);
  SetBaud(baud);
}

int CPortSession::PortRecordByte(std::size_t at) const {
  return SettingU8(Settings(), ByteWithin(PortRecordField(PortIndex()), at));
}

void CPortSession::ResetScriptToIdle() {
  script_.fill(SessionStep::kCallFinished);
  // An index of -1 lets the pre-increment in RunScript land on step 0.
  sessionIndex_ = -1;
}

void CPortSession::ClearScript() { ResetScriptToIdle(); }

bool CPortSession::ScriptHolds(int step) const {
  // The search covers all 150 slots, including the filler 3s, so ScriptHolds(3) is true unless
  // every slot holds another code.
  return std::find(script_.begin(), script_.end(), step) != script_.end();
}

bool CPortSession::HasReportMarker() const {
  return ScriptHolds(SessionStep::kAnswerU) || ScriptHolds(SessionStep::kCaptureOnly);
}

int CPortSession::CurrentSessionStep() const {
  // Any index outside 0..149, including the -1 before the first step, reads as the call-finished
  // step.
  return sessionIndex_ >= 0 && sessionIndex_ < kSessionScriptLength ? script_[static_cast<std::size_t>(sessionIndex_)]
                                                                     : SessionStep::kCallFinished;
}

void CPortSession::Start() {
  state_ = SessionState::kStarting;
  callRecord_.reset();
  ResetScriptToIdle();
  // Line types 11 to 13 therefore always end in kFailed and never get a start script.
  if (lineType_ >= 11 && lineType_ <= 13) {
    openResult_ = -1;  // these lines are not opened by the receiver
  } else {
    openResult_ = OpenPort(PortIndex(), sessionBaud_, 0, 0, 0);
  }
  if (openResult_ != 0) {
    state_ = SessionState::kFailed;
    return;
  }
  using namespace SessionStep;
  int at = 0;
  const auto put = [&](std::initializer_list<int> codes) {
    // put writes from `at` onward without a bounds check; the start scripts here use at most 9 of
    // the 150 slots.
    for (int c : codes) script_[static_cast<std::size_t>(at++)] = static_cast<std::int8_t>(c);
  };
  // The choice is made on deviceType_, not lineType_. Device 10 has line type 0, yet it gets its
  // own script with the verbose and service centre steps.
  switch (deviceType_) {
    case 0: case 17:
      put({kEscape, kReset, kAutoAnswer, kStore, kReady});
      break;
    case 9: case 20:
      put({kVerboseOn});
      // When the port supplies the number, nothing is added, and the next codes follow straight
      // on.
      at = AppendSmscQuery(at);
      put({kSetFormatPdu, kStore, kReady});
      break;
    case 10:
      put({kEscape, kReset, kAutoAnswer, kVerboseOn});
      at = AppendSmscQuery(at);
      put({kSetFormatPdu, kStore, kReady});
      break;
    default:
      state_ = SessionState::kReady;  // nothing to set up on this line
      return;
  }
  RunScript();
}

// With the port's text flag set, the port text is the service centre number and the modem is
// not asked.
int CPortSession::AppendSmscQuery(int position) {
  const SettingsRecord& r = Settings();
  if (PortTextFlag(r, PortIndex()) != 0) {
    // A number that is already held is kept rather than replaced with the port text.
    if (!smscNumber_) smscNumber_ = PortTextOf(r, PortIndex());
    return position;
  }
  // A position outside the script is returned unchanged and nothing is written.
  if (position >= 0 && position < kSessionScriptLength) script_[static_cast<std::size_t>(position++)] = SessionStep::kQueryCentre;
  return position;
}

// Line types without hang-up steps add nothing. Writes past slot 149 are dropped, so the returned
// position never exceeds 150.
int CPortSession::AppendHangUpSteps(int position) {
  using namespace SessionStep;
  std::vector<int> steps;
  switch (lineType_) {
    case 0: case 17: steps = {kEscape, kHangUp, kAutoAnswer}; break;
    case 8: steps = {kLinePad, kPadDle, kPadClear, kLineBack}; break;
    case 11: case 12: case 13: steps = {kNothing34}; break;
    default: break;
  }
  for (int s : steps) {
    if (position >= 0 && position < kSessionScriptLength) script_[static_cast<std::size_t>(position++)] = static_cast<std::int8_t>(s);
  }
  return position;
}

void CPortSession::RunScript() {
  // Steps run in a loop for as long as each one says the next follows at once. A step that starts
  // a transaction returns false, and the script resumes from OnTransactionFinished.
  BeforeSteps();
  bool continueAtOnce = true;
  while (continueAtOnce) {
    // Passing slot 149 resets the script and runs slot 0, which is now step 3 and finishes the
    // call.
    if (++sessionIndex_ < 0 || sessionIndex_ >= kSessionScriptLength) {
      ResetScriptToIdle();
      sessionIndex_ = 0;  // the first step of a reset script: a 3, which stops
    }
    const int step = script_[static_cast<std::size_t>(sessionIndex_)];
    continueAtOnce = false;
    // A subclass that handles a step returns true and sets continueAtOnce itself; the default
    // handles nothing, so the step table runs every code.
    if (!OnStep(step, continueAtOnce)) continueAtOnce = RunSessionStep(step);
  }
}

bool CPortSession::OnStep(int /*step*/, bool& continueAtOnce) {
  continueAtOnce = false;
  return false;
}

int CPortSession::OnTransactionFinished() {
  if (IsIdle()) return 1;
  FinishTransaction();
  const int result = GetReceiveBuffer(nullptr);
  const bool go = AcceptResult(result);
  // The step is read before RunScript advances the index, so it is the step whose transaction just
  // ended.
  const int step = CurrentSessionStep();
  // The number is read only when the query succeeded, whereas DTR is pulsed after the hang-up text
  // whatever the result.
  if (result == Result::kSuccess && step == SessionStep::kQueryCentre) TakeSmscNumber();
  if (step == SessionStep::kHangUpText) PulseDtr();
  if (go) RunScript();
  return 1;
}

// The service centre number is the text between the first two '"' of the captured reply.
void CPortSession::TakeSmscNumber() {
  // The old number is dropped first, so a missing file or reply leaves no number at all.
  smscNumber_.reset();
  CFilePtr f = OpenCFile(CloseCaptureFile(), "rb");
  if (!f) return;
  std::string number;
  int quotes = 0;
  // For example, a reply of +CSCA: "+123",145 yields "+123". Reaching EOF before the second quote,
  // or finding nothing between the quotes, leaves no number.
  for (std::size_t i = 0; i < kMaxSmscScan && quotes < 2; ++i) {
    const int c = std::fgetc(f.get());
    if (c == EOF) return;
    if (c == '"') {
      ++quotes;
    } else if (quotes == 1) {
      number += static_cast<char>(c);
    }
  }
  if (quotes == 2 && !number.empty()) smscNumber_ = number;
}

void CPortSession::Abort() {
  // The script and its index are not reset here, only the call state and the call record.
  CSerialCommsWnd::Abort();
  callState_ = CallState::kIdle;
  callRecord_.reset();
}

}  // namespace korv
