/*
 * Simulates a PAD between the program under test and a simulated logger. Bytes from the program go
 * to a line editor in the two command modes; in Data mode they pass to the logger, and DLE
 * switches to command mode while keeping the call. Poll drives the call itself: once the logger
 * calls, it waits connectMs, announces "COM" and connects. It then forwards logger data and clears
 * the call when the logger hangs up. Completed command lines are tidied, then run as CLR, SET,
 * STAT, PAR or a dial attempt.
 */
#include "tools/linesim/PadSim.h"

#include <cctype>

namespace korv::linesim {
namespace {

// Characters past this length are dropped without notice; the shortened line still runs on CR.
constexpr std::size_t kMaxLine = 128;

// Upper-cases the line and trims spaces at both ends only, e.g. " set 1:1 " becomes "SET 1:1". A
// line of only spaces becomes empty.
std::string Tidy(const std::string& line) {
  std::string out;
  for (char c : line) out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const auto first = out.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  const auto last = out.find_last_not_of(' ');
  return out.substr(first, last - first + 1);
}

// Empty text counts as not numeric, so "SET 1:" is refused.
bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

PadSim::PadSim(PadSettings settings, Faults faults) : LineDevice(faults), settings_(settings) {}

int PadSim::Parameter(int n) const {
  const auto it = parameters_.find(n);
  return it == parameters_.end() ? 0 : it->second;
}

// Command modes strip the high bit. Data mode passes bytes unchanged, except DLE, which is never
// passed to the logger.
void PadSim::OnDteBytes(std::string_view bytes, Millis now) {
  for (char c : bytes) {
    if (mode_ != Mode::Data) {
      CommandByte(static_cast<char>(c & 0x7F), now);
    } else if (c == kDle) {
      mode_ = Mode::CallCommand;  // the recall character: to command mode, call kept
      line_.clear();
      Signal("*", now, true);
    } else {
      PassToLogger(std::string_view(&c, 1), now);
    }
  }
}

// `incoming_` marks a running connect timer. If the logger stops calling before `connectAt_`, the
// timer resets and the next call waits the full connectMs again. Example: a call first seen at
// 1000 with connectMs 500 gets "COM" at the first poll at or after 1500.
void PadSim::Poll(Millis now) {
  if (mode_ == Mode::Idle) {
    if (!LoggerCalling()) {
      incoming_ = false;
      return;
    }
    if (!incoming_) {
      incoming_ = true;
      connectAt_ = now + settings_.connectMs;
    }
    if (now < connectAt_) return;
    incoming_ = false;
    mode_ = Mode::Data;
    Signal("COM", now, false);
    ConnectLogger(now);
    return;
  }
  ForwardLoggerData(now, mode_ == Mode::Data);  // what the logger sent before it hung up
  // This also covers CallCommand mode. The notice is not a reply, so the silent fault suppresses
  // it.
  if (LoggerWantsHangUp()) {
    mode_ = Mode::Idle;
    DisconnectLogger(now);
    Signal("CLR DTE 00", now, false);
  }
}

// CR runs the line, while LF and other control bytes are ignored. DLE in command mode throws away
// the typed text and answers "*".
void PadSim::CommandByte(char c, Millis now) {
  if (c == '\r') {
    // The copy lets `line_` be emptied before the line runs.
    const std::string line = line_;
    line_.clear();
    ExecuteLine(line, now);
  } else if (c == kDle) {
    line_.clear();
    Signal("*", now, true);
  } else if (static_cast<unsigned char>(c) >= 0x20 && line_.size() < kMaxLine) {
    line_ += c;
  }
}

void PadSim::ExecuteLine(const std::string& raw, Millis now) {
  const std::string line = Tidy(raw);
  // This is checked before the error fault, so an empty line still resumes a call under --errors.
  if (line.empty()) {
    if (mode_ == Mode::CallCommand) mode_ = Mode::Data;  // an empty line resumes the call
    return;
  }
  if (faults().errorReplies) {
    Signal("ERR", now, true);
    return;
  }
  if (line == "CLR") {
    if (mode_ == Mode::Idle) {
      Signal("ERR", now, true);
    } else {
      ClearCall(now);
    }
  } else if (line.starts_with("SET") && line.size() > 3) {
    if (!SetParameters(std::string_view(line).substr(3))) Signal("ERR", now, true);
  } else if (line == "STAT") {
    Signal(mode_ == Mode::Idle ? "FREE" : "ENGAGED", now, true);
  } else if (line == "PAR?" || line == "PAR") {
    std::string text = "PAR";
    char sep = ' ';
    for (const auto& [n, v] : parameters_) {
      text += sep + std::to_string(n) + ":" + std::to_string(v);
      sep = ',';
    }
    Signal(text, now, true);
  } else if (AllDigits(line) && mode_ == Mode::Idle) {
    Signal("CLR NP 13", now, true);  // nobody to call on this line
  } else {
    Signal("ERR", now, true);
  }
}

// Applies all items or none: they are parsed into a temporary map and copied only when every item
// is valid. Each item is number:value with one to three digits on each side, e.g. "2:0,4:20"; a
// repeated number keeps its last value.
bool PadSim::SetParameters(std::string_view list) {
  while (!list.empty() && list.front() == ' ') list.remove_prefix(1);
  std::map<int, int> parsed;
  while (!list.empty()) {
    const std::size_t comma = list.find(',');
    const std::string_view item = list.substr(0, comma);
    const std::size_t colon = item.find(':');
    if (colon == std::string_view::npos || !AllDigits(item.substr(0, colon)) ||
        !AllDigits(item.substr(colon + 1)) || colon > 3 || item.size() - colon > 4) {
      return false;
    }
    parsed[std::stoi(std::string(item.substr(0, colon)))] =
        std::stoi(std::string(item.substr(colon + 1)));
    list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
  }
  for (const auto& [n, v] : parsed) parameters_[n] = v;
  return !parsed.empty();
}

// Wraps the text in CRLF on both sides. Replies go through SendReply, while unsolicited notices
// such as "COM" are dropped under the silent fault.
void PadSim::Signal(const std::string& text, Millis now, bool reply) {
  const std::string framed = "\r\n" + text + "\r\n";
  if (reply) {
    SendReply(framed, now);
  } else if (!faults().silent) {
    Send(framed, now);
  }
}

// The mode goes to Idle before the logger is disconnected, so later polls treat the line as free.
void PadSim::ClearCall(Millis now) {
  mode_ = Mode::Idle;
  DisconnectLogger(now);
  Signal("CLR CONF", now, true);
}

}  // namespace korv::linesim
