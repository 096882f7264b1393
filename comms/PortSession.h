#pragma once
// CPortSession: the engine window of one COM port with a session script of up to 150 session
// step codes. Each step starts one engine transaction (mostly a modem, GSM or PAD command) or
// changes the session's state at once; when a transaction ends the next step runs. The start
// script sets up the line equipment when the port opens; the owner reads the two state bytes.
//
// Settings (port records, comms time-outs, modem texts, dial prefix), the language texts and the
// time in program seconds all come from the context given at construction (for the program's
// sessions, SessionContextFromApp).

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "comms/CallRecord.h"
#include "comms/CommandList.h"
#include "comms/SerialCommsWnd.h"
#include "store/settings/SettingsRecord.h"

namespace korv {

class CLanguageTable;

inline constexpr int kSessionScriptLength = 150;
using SessionScript = std::array<std::int8_t, kSessionScriptLength>;

// What a session reads besides its port: the settings record, the texts and the clock; all three
// are required.
struct SessionContext {
  const SettingsRecord* settings = nullptr;
  const CLanguageTable* texts = nullptr;
  std::function<std::int64_t()> programSeconds;
  CommsEnvironment comms;                       // the engine's world (clock, port, files)
};

// Session step codes with a name of their own.
namespace SessionStep {
constexpr int kSetFormatPdu = -17, kQueryCentre = -16, kVerboseOn = -15, kQueryModel = -14;
constexpr int kWaitAfterDial = -13, kSendInitText = -12, kDialModem = -11, kWaitForLine = -10;
constexpr int kCarrierWait = -9, kDialOther = -8, kHangUp = -7, kEscape = -6, kReady = -5;
constexpr int kSendPortInit = -4, kCarrierWaitByLine = -3, kAutoAnswer = -2, kReset = -1;
constexpr int kDial = 0, kCallFinished = 3, kHangUpText = 10, kLinePad = 20, kPadCall = 21;
constexpr int kLineBack = 22, kPadDle = 23, kPadClear = 24, kCommandList = 25, kNulBlock = 27;
constexpr int kPadParameters = 29, kTab = 30, kNothing31 = 31, kCommandListQuiet = 32;
constexpr int kNothing33 = 33, kNothing34 = 34, kStore = 35;
constexpr int kAnswerU = 36, kAnswerS = 37, kCaptureOnly = 38;
}  // namespace SessionStep

namespace SessionState {
constexpr int kNew = 0, kStarting = 1, kReady = 3, kFailed = 255;
}
namespace CallState {
constexpr int kIdle = 0, kAnswering = 2, kFinished = 3, kTakenOver = 4, kDetected = 5;
}

class CPortSession : public CSerialCommsWnd {
 public:
  CPortSession(int portIndex, int deviceType, int baud, bool pulseDial, std::string initText,
               std::string unusedText, int autoAnswer, SessionContext context, QObject* parent = nullptr);
  ~CPortSession() override;

  // Opens the port and runs the start script of the device type.
  virtual void Start();
  virtual void SetStatusText(const std::string& /*text*/) {}
  virtual void SetBaud(int /*baud*/) {}
  const std::optional<CallRecord>& GetCallRecord() const { return callRecord_; }
  void SetCallRecord(std::optional<CallRecord> record) { callRecord_ = std::move(record); }
  void SetCommandList(std::unique_ptr<CommandListNode> list) { commandList_ = std::move(list); }

  void ClearScript();
  bool HasReportMarker() const;
  bool ScriptHolds(int step) const;
  void RunScript();
  int AppendHangUpSteps(int position);
  int AppendSmscQuery(int position);

  int OnTransactionFinished() override;
  void OnListenStep() override {}
  void Abort() override;

  // ---- state for the owner ----
  int State() const { return state_; }
  int GetCallState() const { return callState_; }
  void SetCallState(int state) { callState_ = static_cast<std::uint8_t>(state); }
  int OpenResult() const { return openResult_; }
  int LineType() const { return lineType_; }
  int SessionBaud() const { return sessionBaud_; }
  int SessionCrMode() const { return sessionCrMode_; }
  const std::string& StatusText() const { return statusText_; }
  const std::optional<std::string>& SmscNumber() const { return smscNumber_; }
  const SessionScript& Script() const { return script_; }
  int SessionScriptIndex() const { return sessionIndex_; }
  static int LineTypeOf(int deviceType);

 protected:
  virtual bool OnStep(int step, bool& continueAtOnce);
  virtual bool AcceptResult(int /*result*/) { return true; }
  virtual void BeforeSteps() {}

  // Stores the text (cut to the 200-byte field) and shows it.
  void ShowStatus(const std::string& text);
  const std::string& Text(int n) const;
  const SettingsRecord& Settings() const;
  std::int64_t ProgramNow() const;
  void SetLine(int baud, int crMode, int lineFormat, int dtrPulse);
  int CurrentSessionStep() const;
  void ResetScriptToIdle();

  int lineType_;  // the device type (CLoggerComms) chooses the start script
  int sessionBaud_;
  bool pulseDial_;
  std::optional<CallRecord> callRecord_;
  int openResult_ = -1;
  std::uint8_t state_ = SessionState::kNew;
  std::uint8_t callState_ = CallState::kIdle;
  int sessionCrMode_ = 0;
  std::string statusText_;
  int autoAnswer_;
  std::string initText_;
  int modemBaud_;
  std::string modemInitText_;
  int modemLineFormat_;
  std::optional<std::string> modemSessionText_;
  SessionScript script_{};
  int sessionIndex_ = -1;
  std::unique_ptr<CommandListNode> commandList_;
  std::optional<std::string> smscNumber_;

 private:
  bool RunSessionStep(int step);
  bool RunModemStep(int step);
  bool RunCallStep(int step);
  bool RunLineStep(int step);
  void WaitByRule(int t1, int t2);
  void TakeSmscNumber();
  bool LongDialWait() const;
  int PortRecordByte(std::size_t at) const;

  SessionContext context_;
};

// Sends the modem reset to every modem line (line types 0 and 17) of the sessions together and
// waits once; the sessions' destructors then skip their own reset.
void ResetModemLinesOnClose(const std::vector<CPortSession*>& sessions);

}  // namespace korv
