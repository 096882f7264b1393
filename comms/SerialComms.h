#pragma once
// CSerialComms: the comms engine of one COM port. It has no thread and never waits for data:
// everything it does is a transaction, a script of at most ten step codes that the owner's
// timer tick (OnCommsTick, every 100 ms; 50 ms during delay steps) runs one step at a time. A
// step sends (paced), reads what the port holds at that moment and decides whether to move on,
// or waits a fixed time. A transaction ends with a result code (comms/CommsTypes.h) and the
// owner hears of it through OnTransactionEnd.
//
// Step handlers. The core runs steps 0 and 21 (paced send), 4 (end), 10 (listen), 16 (line
// capture into the records capture file) and 20 (delay). Every other step belongs to a family
// (StepFamily) whose handlers live in the derived engine (CLoggerComms, comms/protocols/steps):
// the family's hook (RunReplyStep, RunSimpleStep, RunHexStep, RunBlockStep or RunPacketStep)
// receives the step code (the drained variants 7, 8, 14, 22 included) and runs one call of that
// step's handler, using the protected primitives below (ReadPort, WritePort, DrainPort,
// NextStep, the fields) and the handler conventions: data seen -> stepTicks_ = 0; failure ->
// result_ set and either leave the step to its time-out or set currentStep_ = Step::kEnd; done
// -> NextStep(). PrepareKind (HEX list, packet, frame id), ClearReceiveState, ClearHexRecords,
// HexEndRecordNext, OnHexReceiveTimeout and ContinueCommandList are the families' other hooks.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "comms/CommsEnvironment.h"
#include "comms/CommsTypes.h"
#include "comms/TransactionKinds.h"
#include "platform/SerialPort.h"
#include "store/files/SafeStdioFile.h"

namespace korv {

enum class StepFamily : std::uint8_t {
  kCore,        // 0, 4, 10, 16, 20, 21 and codes without a handler (they only drain)
  kReplies,     // 6, 7, 13, 14, 23, 24: modem, PAD, captured AT and signal-quality replies
  kSimple,      // 2, 8, 9, 15, 19, 22, 25, 28: stored data, characters, texts, lines, raw bytes
  kHexRecords,  // 1, 3, 5, 11, 12
  kBlocks,      // 18, 27
  kPackets,     // 17, 29: packets and line frames
};

StepFamily FamilyOfStep(int step);

class CSerialComms {
 public:
  static constexpr int kTickMs = 100;
  static constexpr int kDelayTickMs = 50;
  static constexpr std::size_t kReceiveBufferSize = 32768;
  static constexpr std::size_t kMaxRead = 16384;
  static constexpr int kMaxFailedWrites = 50;
  static constexpr int kWriteWaitMs = 5;  // the longest one write attempt waits for the line
  static constexpr int kWriteAttemptsPerTick = 10;  // write attempts of an unpaced send per tick

  explicit CSerialComms(int overallLimitSeconds, const CommsEnvironment& env = DefaultCommsEnvironment());
  virtual ~CSerialComms();
  CSerialComms(const CSerialComms&) = delete;
  CSerialComms& operator=(const CSerialComms&) = delete;

  // ---- The owner's side (the engine window fills the timer and progress operations) ----
  virtual int StartTimer(int /*ms*/) { return 0; }
  virtual bool StopTimer() { return true; }
  virtual void EnableTicks() {}
  virtual void DisableTicks() {}
  virtual void SetTickInterval(int /*ms*/) {}
  virtual void* GetWindowHandle() const { return nullptr; }
  virtual void OnTimeLeft(int /*seconds*/) {}
  virtual void ProgressReset(int /*cells*/) {}
  virtual void ProgressStep(int /*colour*/) {}
  virtual int ProgressPosition() const { return 1; }
  virtual int ProgressCapacity() const { return 1; }
  virtual void OnBaudChanged(int /*baud*/) {}
  virtual void OnCommsTick();
  virtual void OnTransactionEnd();
  virtual int OnTransactionFinished();
  virtual void OnTextReceived(std::string_view /*text*/) {}
  virtual void OnBytesReceived(const std::uint8_t* /*bytes*/, std::size_t /*length*/) {}
  virtual void OnListenStep();
  virtual void Abort();
  virtual bool OnLineReceived(std::string_view /*line*/) { return false; }
  // A short text for the port's status line (a capture file that could not be made, a packet
  // that cannot be sent). Also kept for LastStatusNote.
  virtual void OnStatusNote(const std::string& /*text*/) {}

  // ---- Port ----
  // Opens COM(portIndex + 1) through the port map; one of the SerialOpen results.
  int OpenPort(int portIndex, int baud, int crMode, int alreadySetUp, int noSettleDelay);
  // 0, or -3 when the line refused the settings (or the port is not open).
  int SetLineSettings(int baud, int crMode, int lineFormat, int dtrPulse);
  int PulseDtr() { return SetLineSettings(baud_, crMode_, 0, 1); }
  // One edge of the DTR line, for owners that pulse several lines together with one wait.
  DtrResult SetDtrLevel(bool on) { return IsPortOpen() ? port_->SetDtr(on) : DtrResult::kFailed; }
  bool IsPortOpen() const { return port_ && port_->IsOpen(); }

  // ---- Transactions ----
  void StartTransaction(const TransactionRecord& record);
  void SendModemCommand(std::string_view command, int timeoutSeconds, int extraDelayMs);
  void SendEscapeSequence(int fast);
  void SendPadCommand(std::string_view command, int timeoutSeconds, int addCr);
  void SendAtCapture(std::string_view command, int timeoutSeconds, int leadDelayMs);
  void Listen(int seconds);
  int RequestAbort();
  int GetReceiveBuffer(const std::uint8_t** buffer) const;
  std::string CloseCaptureFile();
  int GetModemNoReplyCount() const { return modemNoReplyCount_; }

  // ---- State, for owners and tests ----
  bool IsIdle() const { return idle_; }
  int ResultCode() const { return result_; }
  int CurrentStep() const { return currentStep_; }
  int ScriptIndex() const { return scriptIndex_; }
  int StepAt(int index) const;
  int PortIndex() const { return portIndex_; }
  int Baud() const { return baud_; }
  int CrMode() const { return crMode_; }
  int LineFormat() const { return lineFormat_; }
  int FailedWrites() const { return failedWrites_; }
  const std::string& PortName() const { return portName_; }
  const std::string& RecordsCapturePath() const { return recordsCapturePath_; }
  const std::string& RawCapturePath() const { return rawCapturePath_; }
  const std::string& LastStatusNote() const { return lastStatusNote_; }

 protected:
  // ---- Step machine ----
  void NextStep();
  void RunStep();
  bool ContinueStep();
  void StartDelay(int ms);
  void RestartScript();
  void ResetScript();
  void ResetAckChars();
  void FinishTransaction();
  void FreeHexRecords();
  void SendCommand();
  // A pause of ms before the next character of the paced send, on the port's timer.
  void ArmSendPause(int ms);
  // Ends a pause of the paced send; the tick goes back to tickMs when the pause had changed it.
  void EndSendPause();
  void CaptureLines();
  // idle := 0, scriptIndex := -1, ticks on, first step started.
  void BeginScript();
  void SetStep(int index, int step, int delayMs = 0);

  // ---- Port primitives ----
  std::size_t WritePort(const std::uint8_t* bytes, std::size_t length, bool progress, int waitMs = 0);
  std::size_t ReadPort(std::uint8_t* buffer, std::size_t length, bool progress, bool stripNuls);
  void DrainPort();
  void PurgePort();

  // ---- Step family hooks (see the header comment) ----
  virtual void RunReplyStep(int step) = 0;
  virtual void RunSimpleStep(int step) = 0;
  virtual void RunHexStep(int step) = 0;
  virtual void RunBlockStep(int step) = 0;
  virtual void RunPacketStep(int step) = 0;
  virtual void PrepareKind(KindPreparation /*what*/, const TransactionKindRecord& /*kind*/) {}
  virtual void ClearReceiveState() {}
  virtual void ClearHexRecords() {}
  virtual bool HexEndRecordNext() const { return false; }
  virtual bool OnHexReceiveTimeout() { return false; }
  virtual bool ContinueCommandList() { return false; }

  // ---- Clock ----
  std::int64_t NowMs() const;
  std::int64_t SecondsNow() const { return NowMs() / 1000; }
  void Pause(int ms) const;

  void SetPortIndex(int portIndex);
  void Note(const std::string& text);

  // ---- Fields used by the step handlers ----
  const int tickMs_ = kTickMs;
  std::int64_t stepStartTime_ = 0;  // seconds clock
  bool progressOn_ = false;
  int continuation_ = 0;
  bool modemRetryDone_ = false;
  std::int64_t delayDeadlineMs_ = 0;
  bool delayDone_ = true;
  std::vector<std::uint8_t> receiveBuffer_;
  int currentStep_ = Step::kEnd;
  bool idle_ = true;
  int baud_ = 0;
  int lineFormat_ = 0;
  int crMode_ = 0;
  int stepTimeoutTicks_ = 0;
  int stepTicks_ = 0;
  int overallLimitTicks_ = 0;
  int overallTicks_ = 0;
  std::int64_t stepFirstSecond_ = -1;
  std::int64_t lastTickSecond_ = -1;
  int result_ = 0;
  std::array<int, kScriptLength> steps_{};
  std::array<int, kScriptLength> stepDelays_{};
  int scriptIndex_ = -1;
  bool abortRequested_ = false;
  int failedWrites_ = 0;
  int portIndex_ = 0;
  int alreadySetUp_ = 0;
  int blockAckMode_ = 1;
  int hexAckMode_ = 1;
  std::array<std::uint8_t, 2> ack_{};
  int ackLength_ = 1;
  std::array<std::uint8_t, 2> nak_{};
  int nakLength_ = 1;
  std::int16_t expectedFirstAddress_ = 0;
  TransactionKindRecord kindRecord_{};
  std::vector<std::uint8_t> storedData_;
  int storedSentIndex_ = 0;
  std::array<std::uint8_t, kMaxCommandLength + 1> command_{};
  int commandLength_ = 0;
  int sentIndex_ = 0;
  std::array<char, 4097> replyBuffer_{};
  int replyLength_ = -1;
  int replyCode_ = 255;
  int retryCount_ = 0;
  int pacingMs_ = 0;
  int laterPacingMs_ = 0;
  int pacingChangeIndex_ = 0;
  std::int64_t sendPauseDueMs_ = -1;  // end of the running pause of the paced send; -1 none
  bool sendPauseOnTimer_ = false;     // the tick follows a pause and goes back after the send
  int pausedIndex_ = -1;              // the sent index whose pause on the timer has been waited
  std::string portName_;
  int modemNoReplyCount_ = 0;
  CSafeStdioFile recordsCaptureFile_;
  CSafeStdioFile rawCaptureFile_;
  std::string recordsCapturePath_;
  std::string rawCapturePath_;

 private:
  void RunFamilyStep(int step);
  bool SendPauseOver();
  bool LongPauseTaken();
  bool DrainSkippedBeforeStep() const;
  void ReportTimeLeft();
  bool StepTimedOut() const;
  void HandleTimeOut();
  void EndTransaction();
  bool ScriptHolds(int step) const;
  void LoadCommand(const std::uint8_t* bytes, int length, bool addCr);
  void PrepareFixedScript(int timeoutSeconds);
  void PrepareModemScript(std::string_view command, int timeoutSeconds);
  void SetCommandScript(int leadDelayMs, std::string_view command, bool addCr, int replyStep);
  bool OpenCaptureFiles(CaptureFiles mode);
  bool CreateCaptureFile(CSafeStdioFile& file, const std::string& path, unsigned flags);
  void CloseCaptureFiles();
  bool PulseDtrLine();
  std::string DeviceForCom(int comNumber) const;

  CommsEnvironment env_;
  std::unique_ptr<ISerialPort> port_;
  bool dtrUnsupportedLogged_ = false;
  bool captureWriteFailed_ = false;
  std::string lastStatusNote_;
};

}  // namespace korv
