#pragma once
// CLoggerComms: the engine with the port's device type and the reply and command time-outs that
// the device type sets. The modem, GSM and PAD command builders, the logger command frames and
// the logger identification are added here by their own files.

#include "comms/SerialComms.h"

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

  // The time-outs by device type (run at construction and when baud probing ends).
  void SetCommandTimeouts();

  // Identification, probing and block-command continuations are never started in this program,
  // so every end goes straight to OnTransactionFinished.
  void OnTransactionEnd() override;

 protected:
  int deviceType_;
  int callStart_ = 0;  // program seconds of the last dial command
  int replyTimeout_ = 5;
  int loggerCommandTimeout_ = 5;
  int modemCommandTimeout_ = 8;
  int blockTimeout_ = 10;
  bool identifying_ = false;
  bool probing_ = false;
};

}  // namespace korv
