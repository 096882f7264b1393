/*
 * Runs the logger's calls as states driven by Poll with the time and by the equipment's connect,
 * data and disconnect events: Idle waits for the call time, Calling for a connection, Announcing
 * repeats the announcement, Reporting sends the report in chunks, Lingering waits for the
 * receiver's hang-up. The logger never drops the line itself; it sets a hang-up wish for the
 * equipment to act on, and EndCall, reached through OnDisconnected or the ring timeout, clears the
 * call and plans the next.
 */
#include "tools/linesim/LoggerSim.h"

#include <algorithm>

namespace korv::linesim {

LoggerSim::LoggerSim(LoggerSettings settings, Millis start)
    : settings_(std::move(settings)), nextCallAt_(start + settings_.firstCallMs) {}

void LoggerSim::Poll(Millis now) {
  switch (state_) {
    case State::Idle:
      // A nextCallAt_ of -1 means no call is planned.
      if (nextCallAt_ >= 0 && now >= nextCallAt_) {
        state_ = State::Calling;
        callStartedAt_ = now;
      }
      break;
    case State::Calling:
      // An unanswered call ends after the timeout and still counts in callsDone_.
      if (now - callStartedAt_ >= settings_.ringTimeoutMs) EndCall(now);
      break;
    case State::Announcing:
      if (now >= nextActionAt_) Announce(now);
      break;
    case State::Reporting:
      if (now >= nextActionAt_) SendChunk(now);
      break;
    case State::Lingering:
      if (now >= nextActionAt_) hangUp_ = true;
      break;
  }
}

void LoggerSim::OnConnected(Millis now) {
  if (state_ != State::Calling) return;
  state_ = State::Announcing;
  triesLeft_ = settings_.announceTries;
  reportSent_ = 0;
  nextActionAt_ = now + settings_.announceDelayMs;
}

void LoggerSim::OnData(std::string_view bytes, Millis now) {
  if (state_ == State::Idle || state_ == State::Calling) return;
  // All bytes from the receiver are kept while connected, after the answer too.
  received_.append(bytes);
  // Stars mode never waits for an answer, as Announce moves it straight to Reporting; in the other
  // modes the letter may come anywhere among the bytes, as in "\r\nU\r\n".
  if (state_ == State::Announcing && settings_.mode != CallMode::Stars &&
      bytes.find(AnswerExpected()) != std::string_view::npos) {
    state_ = State::Reporting;
    nextActionAt_ = now;
  }
}

void LoggerSim::OnDisconnected(Millis now) {
  if (state_ != State::Idle) EndCall(now);
}

std::string LoggerSim::TakeOutput() {
  std::string out;
  out.swap(output_);
  return out;
}

void LoggerSim::Announce(Millis now) {
  // With the defaults, announcements go at connect +1000, +6000 and +11000 ms, and the hang-up
  // wish is set at +16000 when no answer came.
  if (triesLeft_ <= 0) {
    hangUp_ = true;  // nobody answered the announcement: give the call up
    return;
  }
  --triesLeft_;
  if (settings_.mode == CallMode::Stars) {
    output_ += "*****";
    state_ = State::Reporting;
    nextActionAt_ = now + settings_.starsLeadMs;
    return;
  }
  output_ += settings_.mode == CallMode::ReportU ? "RU" : "RS";
  nextActionAt_ = now + settings_.answerWaitMs;
}

void LoggerSim::SendChunk(Millis now) {
  const std::string& report = settings_.report;
  std::size_t limit = report.size();
  if (settings_.hangUpAfterBytes >= 0) {
    limit = std::min(limit, static_cast<std::size_t>(settings_.hangUpAfterBytes));
  }
  // The limit is the report size capped by the fault: a 100-byte report with chunkBytes 64 goes as
  // 64 then 36 bytes 50 ms apart before lingering, while hangUpAfterBytes 30 sends 30 bytes and
  // then asks to hang up. An empty report lingers at once.
  std::size_t n = limit - std::min(limit, reportSent_);
  if (settings_.chunkBytes > 0) n = std::min(n, settings_.chunkBytes);
  output_.append(report, reportSent_, n);
  reportSent_ += n;
  nextActionAt_ = now + settings_.chunkGapMs;
  if (reportSent_ < limit) return;
  if (limit < report.size()) {
    hangUp_ = true;  // the early hang-up fault
    return;
  }
  state_ = State::Lingering;
  nextActionAt_ = now + settings_.lingerMs;
}

void LoggerSim::EndCall(Millis now) {
  state_ = State::Idle;
  hangUp_ = false;
  output_.clear();  // nothing of this call may reach the next one
  ++callsDone_;
  // With everyMs 0 the first call is the only one; with maxCalls 2 the second end leaves
  // nextCallAt_ at -1, so Finished becomes true.
  const bool more = settings_.everyMs > 0 &&
                    (settings_.maxCalls == 0 || callsDone_ < settings_.maxCalls);
  nextCallAt_ = more ? now + settings_.everyMs : -1;
}

char LoggerSim::AnswerExpected() const { return settings_.mode == CallMode::ReportU ? 'U' : 'S'; }

std::string SampleReport() {
  return "ZNK1 ALARM REPORT  10:15    14/12/26\r\n"
         "DUAL LOGGER  ENT =0012345\r\n"
         "ALARM = 10:05\r\n"
         "1 LOWER ALARM LEVEL\r\n";
}

}  // namespace korv::linesim
