// The data logger behind the modem or PAD: it calls in, announces itself with "RU", "RS" or five
// stars, waits for the receiver's "U" or "S", sends its report (or alarm lines) and waits for the
// receiver to hang up. It knows nothing of modems: the equipment tells it when the call is
// connected or lost and carries its bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "tools/linesim/LineDevice.h"

namespace korv::linesim {

enum class CallMode { ReportU, LinesS, Stars };

struct LoggerSettings {
  CallMode mode = CallMode::ReportU;
  std::string report;            // bytes sent once the receiver answered
  Millis firstCallMs = 2000;     // first call this long after the start
  Millis everyMs = 0;            // next call this long after a call ended; 0 calls once
  int maxCalls = 0;              // with everyMs: stop after this many calls; 0 never stops
  Millis announceDelayMs = 1000; // from the connection to the first announcement
  Millis answerWaitMs = 5000;    // waits this long for "U"/"S" before announcing again
  int announceTries = 3;         // announcements before giving up the call
  Millis starsLeadMs = 500;      // from "*****" to the report
  std::size_t chunkBytes = 64;   // the report goes out in chunks (0: all at once)
  Millis chunkGapMs = 50;
  long hangUpAfterBytes = -1;    // fault: drops the line after this many report bytes
  Millis ringTimeoutMs = 60000;  // gives up a call that nobody answers
  Millis lingerMs = 60000;       // hangs up itself when the receiver has not after this long
};

class LoggerSim {
 public:
  enum class State { Idle, Calling, Announcing, Reporting, Lingering };

  LoggerSim(LoggerSettings settings, Millis start);

  void Poll(Millis now);
  void OnConnected(Millis now);
  void OnData(std::string_view bytes, Millis now);
  void OnDisconnected(Millis now);

  bool WantsCall() const { return state_ == State::Calling; }
  bool WantsHangUp() const { return hangUp_; }
  std::string TakeOutput();

  State GetState() const { return state_; }
  int CallsDone() const { return callsDone_; }
  // No call is under way and none is planned.
  bool Finished() const { return state_ == State::Idle && nextCallAt_ < 0; }
  // What the receiver sent during the calls, for tests and the trace.
  const std::string& Received() const { return received_; }

 private:
  void Announce(Millis now);
  void SendChunk(Millis now);
  void EndCall(Millis now);
  char AnswerExpected() const;

  LoggerSettings settings_;
  State state_ = State::Idle;
  Millis nextCallAt_;
  Millis callStartedAt_ = 0;
  Millis nextActionAt_ = 0;
  int triesLeft_ = 0;
  std::size_t reportSent_ = 0;
  bool hangUp_ = false;
  int callsDone_ = 0;
  std::string output_;
  std::string received_;
};

// A short printed report of the kind the receiver decodes, for runs without a report file.
std::string SampleReport();

}  // namespace korv::linesim
