#pragma once
// CLoggerComms: the engine with the port's device type and the reply and command time-outs that
// the device type sets. The modem, GSM and PAD command builders, the logger command frames and
// the logger identification are added here by their own files.

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "comms/CommandList.h"
#include "comms/SerialComms.h"
#include "comms/protocols/BinaryCommands.h"
#include "comms/protocols/TextCommands.h"
#include "comms/protocols/steps/ProtocolState.h"

namespace korv {

class CLoggerComms : public CSerialComms {
 public:
  // Device type 1 gets an overall limit of a day per transaction, every other type an hour.
  explicit CLoggerComms(int deviceType, const CommsEnvironment& env = DefaultCommsEnvironment());

  int DeviceType() const { return deviceType_; }
  int ReplyTimeout() const { return replyTimeout_; }
  int LoggerCommandTimeout() const { return loggerCommandTimeout_; }
  int ModemCommandTimeout() const { return modemCommandTimeout_; }
  int BlockTimeout() const { return blockTimeout_; }

  // The time-outs by device type (run at construction and when a walk starts or ends).
  void SetCommandTimeouts();

  // Identification and baud probing go on to their next attempt, a line-frame command to its
  // next frame; every other end goes straight to OnTransactionFinished.
  void OnTransactionEnd() override;
  // Also ends a running identification or baud probing walk.
  void Abort() override;

  // ---- Modem, GSM and PAD commands (each starts one transaction) ----
  void ModemReset();                        // "ATZ"
  void ModemSetAutoAnswer(int on);          // "ATE0V0S0=1" when on is 1, else "ATE0V0S0=0"
  void ModemStore();                        // "AT&W"
  void ModemSetCarrierWait(int seconds);    // "ATS0=0S7=<seconds>V0E0Q0X0"
  void ModemSendAt(std::string_view text);  // "AT" + text
  void ModemHangUp();                       // "ATH0"
  // "ATDP"/"ATDT", the prefix as prefixMode says, the number; startTime becomes the call start.
  void Dial(std::string_view number, std::string_view prefix, bool pulse, int prefixMode,
            std::int64_t startTime, int timeoutSeconds, bool longWait);
  // The text that Dial sends.
  static std::string DialText(std::string_view number, std::string_view prefix, bool pulse, int prefixMode);
  void ModemVerboseOn();                    // "ATV1"
  void SmsSetFormat(int pdu);               // "AT+CMGF=0" when pdu, else "AT+CMGF=1"
  void SmsQueryCentre();                    // "AT+CSCA?", reply captured
  void QueryModel();                        // "AT+CGMM", reply captured
  void PadSendText(std::string_view text, int seconds);
  void PadSendDle();
  void PadClear();
  void PadSetParameters(int profile);       // profile '7': "SET 3:34,4:10,1:1", else "SET 3:2"
  void SendTab();
  void Wait(int ms);
  void SendHangUpText();                    // "BYEBYE-BYE", paced
  void SendNulBlock();                      // 128 NUL bytes
  // "AT" and CR written at once, outside any transaction.
  void SendAT();
  // "ATZ" and CR a byte at a time, then the modem's second to reset. Done once per engine.
  void ResetModemOnClose();
  // The same for several modem lines together: each byte goes to every line, then one wait for
  // all, so closing many ports costs one second, not one a port.
  static void ResetModemsOnClose(std::span<CLoggerComms* const> engines);
  bool ModemResetDone() const { return modemResetDone_; }
  std::int64_t CallStart() const { return callStart_; }

  // ---- Command lists ----
  // Runs one node: its command (no CR added) and, when it has one, the wait for its reply text.
  void RunCommandList(CommandListNode* node);
  CommandListNode* CurrentCommandNode() const { return commandNode_; }
  // Reads count bytes of a capture file (no path: the records capture file, closed first).
  // 0 when all were read, 255 otherwise.
  int ReadCaptureBytes(std::uint8_t* buffer, std::size_t count, const std::string& path = {});

  // ---- Logger text command frames (each starts one transaction; false: nothing was sent) ----
  using SetupRecord = commands::SetupRecord;
  using Data = std::span<const std::uint8_t>;
  bool SendCommand10(char letter, int digit, Data data, int typeArgument, SetupRecord setup);
  bool SendCommand20(char letter, int digit, Data data, SetupRecord setup);
  bool SendCommand1x(char letter, int digit, Data data, int index, SetupRecord setup);
  bool SendCommand50(char letter, Data data, SetupRecord setup, int leadDelayMs);
  bool SendCommand40(char letter, Data data, SetupRecord setup, int leadDelayMs);
  // Line-frame commands: a read ('"') goes on frame by frame from the transaction end.
  bool StartBlockCommand(std::uint8_t command, Data data, std::uint32_t position, std::uint32_t remaining,
                         int leadDelayMs);
  bool SendBlockCommand(int leadDelayMs);
  // ---- Logger binary command frames, one per logger family ----
  using BinaryArgs = commands::BinaryArgs;
  bool SendBinaryCommand(char letter, const BinaryArgs& args, SetupRecord setup);
  bool SendBinaryCommandB(char letter, const BinaryArgs& args, SetupRecord setup);
  bool SendBinaryCommandC(char letter, const BinaryArgs& args, SetupRecord setup);
  bool SendBinaryCommandD(char letter, const BinaryArgs& args, SetupRecord setup);
  bool SendBinaryCommandE(char letter, const BinaryArgs& args, SetupRecord setup);
  bool SendBinaryCommandF(char letter, const BinaryArgs& args, SetupRecord setup);
  // ---- Readers of the records capture file (no path: the engine's own, closed first) ----
  // 0 when destination was filled (and, with requireEnd, the transfer ended), else 255.
  int ReadHexCapture(std::span<std::uint8_t> destination, bool requireEnd, const std::string& path = {});
  int ReadBlockCapture(std::span<std::uint8_t> destination, bool exactCount, const std::string& path,
                       bool skipHeader, std::span<std::uint8_t> overflow = {}, std::size_t* overflowCount = nullptr);

  // ---- Identification and baud probing ----
  // Starts a walk (nothing in this program starts one); true while an attempt runs.
  bool StartIdentification();
  bool StartBaudProbing();
  bool IdentifyLogger(int flag);
  int SendIdentify(int loggerType, SetupRecord setup, bool deviceTypeIsOne, int delayMs, int option);
  bool NextBaudProbe(int flag);
  void ProbeAt9600();
  bool ProbeDot();
  int LoggerTypeFromIdent(std::span<const std::uint8_t> record);
  bool Identifying() const { return identifying_; }
  bool Probing() const { return probing_; }
  int LoggerType() const { return protocol_.loggerType; }
  std::uint32_t AnnouncedValue() const { return protocol_.announcedValue; }

 protected:
  // ---- Step families carried here ----
  void RunReplyStep(int step) override;
  void RunSimpleStep(int step) override;
  void ClearReceiveState() override;
  bool ContinueCommandList() override;
  void RunHexStep(int step) override;
  void RunBlockStep(int step) override;
  void RunPacketStep(int step) override;
  void PrepareKind(KindPreparation what, const TransactionKindRecord& kind) override;
  void ClearHexRecords() override;
  bool HexEndRecordNext() const override;
  bool OnHexReceiveTimeout() override;

  // HEX record steps.
  void SendHexRecord();
  void WaitHexAck();
  void ReceiveHexReplies();
  void SendHexAck(std::uint16_t address);
  void ReceiveHexRaw();
  void ReceiveHexRecords();
  void ReceiveHexAcked();
  // SYN/DLE block steps.
  void ReceiveBlocks();
  void ReceiveBlocksAckD();
  void SendBlockReply(std::uint8_t code, std::uint32_t address);
  void SendBlockAckD(std::uint8_t code);
  // Packets and line frames.
  void ReceivePackets();
  void ParsePackets();
  void ReceiveLineFrames();

  // Reply steps.
  void WaitModemReply();
  void WaitPadReply();
  void WaitAtReply();
  void WaitSignalQuality();
  // Simple steps.
  void SendStoredChunk();
  void WaitAckNak();
  void WaitForChar();
  void WaitForText();
  void ForwardRawBytes();
  void ReceiveLines();
  void SendEscapes();

 private:
  void ModemCommand(std::string_view text, int timeoutSeconds, int extraDelayMs = 0);
  void PlainTransaction(int kind, std::string_view command, int timeoutSeconds, int leadDelayMs,
                        int expectedBytes, int pacingMs, bool withoutCr = false,
                        std::uint8_t expectedChar = 0);
  void GatherModemReply(const std::uint8_t* bytes, std::size_t n);
  void JudgeReplyCode(int code);
  void JudgePadLine();
  bool ReadPadLine();
  void WriteCapture(const std::uint8_t* bytes, std::size_t n);
  void PassLines(std::size_t from, std::size_t n);
  // Protocol helpers.
  void ResetProtocolReceive();
  bool NewReceiveStep();
  bool PastFourTimeouts() const;
  // One read of a receive step: 0 when the line is empty, the step has run four time-outs long
  // (it ends at the next tick) or the transfer is finished; data arrived otherwise.
  std::size_t ReadForReceiver(std::uint8_t* buffer, bool finished);
  void StoreRecord(std::span<const std::uint8_t> record);
  std::vector<std::uint8_t> ReadRawCapture();
  std::vector<std::uint8_t> ReadRecordsFile(const std::string& path);
  bool StartPlanned(const commands::CommandPlan& plan, Data data, int continuation = 0, bool keepCapture = false);
  commands::CommandTimeouts Timeouts() const;
  void FeedBlocks(std::span<const std::uint8_t> bytes, int& checked, int limit);
  void EndIdentifyTransaction();
  bool EvaluateIdentification();
  void EndProbeTransaction();
  void EndWalk(bool& flag);
  void WriteAckSequence(bool ack);

  CommandListNode* commandNode_ = nullptr;
  std::size_t atFilled_ = 0;          // bytes of the captured AT reply gathered so far
  std::size_t qualityFill_ = 0;       // fill position of the signal-quality reply
  std::int64_t qualityDueMs_ = -1;    // the pause after "CSQ:" runs until then
  std::size_t linesLength_ = 0;       // receive length of the line step
  bool modemResetDone_ = false;

 protected:
  int deviceType_;
  std::int64_t callStart_ = 0;  // program seconds of the last dial command
  int replyTimeout_ = 5;
  int loggerCommandTimeout_ = 5;
  int modemCommandTimeout_ = 8;
  int blockTimeout_ = 10;
  bool identifying_ = false;
  bool probing_ = false;
  ProtocolState protocol_;
};

}  // namespace korv
