/*
 * Simulates a Hayes modem that only answers calls. Bytes from the program are handled by mode:
 * collected into AT command lines, or passed to the logger once online while the escape sequence
 * is watched; Poll drives ringing, the handshake delay and the online checks. Two profiles are
 * kept, active_ in use and stored_, written by &W and restored by Z. Results and info lines are
 * framed with registers S3 and S4 under the V, Q and X settings and go through the base queue,
 * either as delayed command replies or as unsolicited codes.
 */
#include "tools/linesim/ModemSim.h"

#include <cctype>
#include <cstdio>

namespace korv::linesim {
namespace {

// The longest command line kept; characters beyond it are dropped until the line ends.
constexpr std::size_t kMaxLine = 255;
// Result takes the word at the code's numeric value, the same value it sends as a digit in numeric
// mode.
constexpr const char* kWords[] = {"OK", "CONNECT", "RING", "NO CARRIER", "ERROR"};

char Upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Spaces drop out and letters go upper case, except inside double quotes.
std::string Normalise(std::string_view body) {
  std::string out;
  bool quoted = false;
  for (char c : body) {
    // Toggling before the test keeps both quotes: the body +csca = "a b" becomes +CSCA="a b".
    if (c == '"') quoted = !quoted;
    if (quoted || c == '"') {
      out += c;
    } else if (c != ' ') {
      out += Upper(c);
    }
  }
  return out;
}

// Reads the digits from i on and leaves i after them; no digits give 0, and values stop at 999 so
// long runs cannot overflow. For "E1V0" from i = 1 it returns 1 with i at 2.
int Number(std::string_view text, std::size_t& i) {
  int value = 0;
  while (i < text.size() && IsDigit(text[i])) {
    value = value * 10 + (text[i++] - '0');
    if (value > 999) value = 999;
  }
  return value;
}

}  // namespace

// S0 holds the rings before answering, and 0 leaves the call to ATA since PollRinging answers only
// when S0 is above 0; S2, S3, S4 and S5 hold the escape, line-end, line-feed and backspace
// characters that the parser and Result read.
HayesProfile ModemSim::FactoryProfile(int answerRings) {
  HayesProfile p;
  p.s[0] = answerRings;
  p.s[2] = '+';
  p.s[3] = '\r';
  p.s[4] = '\n';
  p.s[5] = '\b';
  p.s[6] = 2;
  p.s[7] = 50;
  p.s[8] = 2;
  p.s[9] = 6;
  p.s[10] = 14;
  p.s[11] = 95;
  p.s[12] = 50;
  return p;
}

ModemSim::ModemSim(ModemSettings settings, Faults faults)
    : LineDevice(faults),
      settings_(settings),
      active_(FactoryProfile(settings.answerRings)),
      stored_(active_) {}

void ModemSim::OnDteBytes(std::string_view bytes, Millis now) {
  for (char c : bytes) {
    switch (mode_) {
      case Mode::Command:
      case Mode::OnlineCommand:
        CommandByte(c, now);
        break;
      case Mode::Answering:
        DropCall(now, true);  // a key pressed while answering gives the call up
        break;
      case Mode::Online:
        OnlineByte(c, now);
        break;
    }
  }
}

void ModemSim::Poll(Millis now) {
  switch (mode_) {
    case Mode::Command:
      PollRinging(now);
      break;
    case Mode::Answering:
      if (now < connectAt_) break;
      if (!LoggerCalling()) {
        mode_ = Mode::Command;
        Result(ResultCode::NoCarrier, now, false);
        break;
      }
      mode_ = Mode::Online;
      plusCount_ = 0;
      lastDteAt_ = now;
      Result(ResultCode::Connect, now, false);
      ConnectLogger(now);
      break;
    case Mode::Online:
    case Mode::OnlineCommand:
      PollOnline(now);
      break;
  }
}

void ModemSim::CommandByte(char c, Millis now) {
  // The echo uses Send, not SendReply, so the reply delay does not hold it back, yet the queue
  // still keeps it behind earlier replies.
  if (active_.echo && !faults().silent) Send(std::string(1, c), now);
  const char previous = previous_;
  previous_ = Upper(c);
  // Outside a line only "AT" in either case starts one, and "A/" repeats the last line with no
  // line end; other bytes are dropped but still remembered as the previous byte.
  if (line_.empty()) {
    if (previous == 'A' && Upper(c) == 'T') line_ = "AT";
    if (previous == 'A' && c == '/' && !lastLine_.empty()) ExecuteLine(lastLine_, now);
    return;
  }
  // The previous byte is cleared so that an 'A' ending this line cannot pair with the next 'T'.
  if (c == Reg(3)) {
    const std::string line = line_;
    line_.clear();
    previous_ = 0;
    ExecuteLine(line, now);
  } else if (c == Reg(5)) {
    // Backspace never removes the "AT" itself.
    if (line_.size() > 2) line_.pop_back();
  } else if (static_cast<unsigned char>(c) >= 0x20 && line_.size() < kMaxLine) {
    line_ += c;
  }
}

void ModemSim::OnlineByte(char c, Millis now) {
  const Millis guard = GuardMs();
  // An escape character above 127 turns the escape sequence off.
  const bool escapeChar = active_.s[2] <= 127 && static_cast<unsigned char>(c) == active_.s[2];
  if (!escapeChar) {
    plusCount_ = 0;
  } else if (guard == 0) {
    ++plusCount_;  // no guard time: three in a row are enough
  } else {
    // With a guard time the first escape character must follow a quiet gap and the next two must
    // each come within the guard: with a guard of 1000 and the last byte at 3000, '+' at 5000,
    // 5100 and 5200 count 1, 2, 3, and PollOnline switches at 6200 or later; a fourth '+' at 5300
    // resets the count.
    const bool quietBefore = now - lastDteAt_ >= guard;
    if (quietBefore) {
      plusCount_ = 1;
    } else {
      plusCount_ = (plusCount_ > 0 && plusCount_ < 3) ? plusCount_ + 1 : 0;
    }
  }
  lastDteAt_ = now;
  // The escape characters also reach the logger, as on a real line.
  PassToLogger(std::string_view(&c, 1), now);
  // Without a guard time the switch is immediate; otherwise PollOnline waits for the trailing
  // quiet gap.
  if (guard == 0 && plusCount_ == 3) {
    plusCount_ = 0;
    mode_ = Mode::OnlineCommand;
    Result(ResultCode::Ok, now, true);
  }
}

void ModemSim::PollRinging(Millis now) {
  if (!ringing_) {
    if (!LoggerCalling()) return;
    ringing_ = true;
    // The first RING goes out at once, and S1 counts rings from zero.
    nextRingAt_ = now;
    active_.s[1] = 0;
  }
  // The caller gave up: the ring count is cleared and no more rings go out.
  if (!LoggerCalling()) {
    ringing_ = false;
    active_.s[1] = 0;
    return;
  }
  if (now < nextRingAt_) return;
  Result(ResultCode::Ring, now, false);
  ++active_.s[1];
  nextRingAt_ += settings_.ringPeriodMs;
  // With S0 at 2 and a ring period of 6000 ms, RINGs go at t and t+6000 and the modem answers at
  // t+6000.
  if (active_.s[0] > 0 && active_.s[1] >= active_.s[0]) Answer(now);
}

void ModemSim::PollOnline(Millis now) {
  // Forwarding before the hang-up check lets the logger's last bytes reach the program ahead of NO
  // CARRIER.
  ForwardLoggerData(now, mode_ == Mode::Online);  // what the logger sent before it hung up
  if (LoggerWantsHangUp()) {
    DropCall(now, true);
    return;
  }
  if (mode_ == Mode::Online && plusCount_ == 3 && now - lastDteAt_ >= GuardMs()) {
    plusCount_ = 0;
    mode_ = Mode::OnlineCommand;
    Result(ResultCode::Ok, now, true);
  }
}

void ModemSim::Answer(Millis now) {
  if (!ringing_) {
    Result(ResultCode::NoCarrier, now, true);
    return;
  }
  ringing_ = false;
  active_.s[1] = 0;
  mode_ = Mode::Answering;
  // Poll waits until connectAt_, then gives CONNECT or NO CARRIER depending on whether the logger
  // is still calling.
  connectAt_ = now + settings_.handshakeMs;
}

void ModemSim::DropCall(Millis now, bool reportNoCarrier) {
  // Any mode but Command counts as a call, answering included, and only then is the logger told.
  const bool connected = mode_ != Mode::Command;
  mode_ = Mode::Command;
  plusCount_ = 0;
  if (!connected) return;
  DisconnectLogger(now);
  if (reportNoCarrier) Result(ResultCode::NoCarrier, now, false);
}

void ModemSim::ExecuteLine(const std::string& line, Millis now) {
  // Kept even when refused, so that A/ repeats it.
  lastLine_ = line;
  if (faults().errorReplies) {
    Result(ResultCode::Error, now, true);
    return;
  }
  const std::string body = Normalise(std::string_view(line).substr(2));
  std::string info;
  bool finalSent = false;
  std::size_t i = 0;
  // Commands run left to right; A, D and O send their own final result and end the line, and the
  // first refused command answers ERROR while settings changed before it stay, so "ATE0X9" turns
  // the echo off and still answers ERROR.
  while (i < body.size() && !finalSent) {
    if (!ExecuteOne(body, i, info, finalSent, now)) {
      Result(ResultCode::Error, now, true);
      return;
    }
  }
  // The gathered info lines go before OK; an empty info string queues nothing.
  if (finalSent) return;
  SendReply(info, now);
  Result(ResultCode::Ok, now, true);
}

bool ModemSim::ExecuteOne(std::string_view body, std::size_t& i, std::string& info,
                          bool& finalSent, Millis now) {
  const char c = body[i++];
  switch (c) {
    case 'E': case 'V': case 'Q': case 'X': {
      const int v = Number(body, i);
      // E, V and Q take 0 or 1 and X takes 0 to 4; a missing digit reads as 0, so "ATE" turns the
      // echo off.
      if (v > (c == 'X' ? 4 : 1)) return false;
      if (c == 'E') active_.echo = v == 1;
      if (c == 'V') active_.verbose = v == 1;
      if (c == 'Q') active_.quiet = v == 1;
      if (c == 'X') active_.resultSet = v;
      return true;
    }
    // Accepted with any number and otherwise ignored.
    case 'L': case 'M': case 'B': case 'P': case 'T':
      Number(body, i);
      return true;
    case 'I':
      Number(body, i);
      info += InfoLine("LINESIM");
      return true;
    case 'Z':
      // The rest of the line is skipped, since the profile is replaced.
      i = body.size();
      DropCall(now, false);
      active_ = stored_;
      return true;
    case 'H': {
      const int v = Number(body, i);
      if (v > 1) return false;
      // H1 is accepted with no effect.
      if (v == 0) DropCall(now, false);
      return true;
    }
    case 'A':
      i = body.size();
      finalSent = true;
      Answer(now);
      return true;
    case 'D':
      i = body.size();
      finalSent = true;
      Result(ResultCode::NoCarrier, now, true);  // nobody to dial on this line
      return true;
    case 'O':
      Number(body, i);
      finalSent = true;
      // O returns online only from online command mode; elsewhere it answers NO CARRIER.
      if (mode_ == Mode::OnlineCommand) {
        mode_ = Mode::Online;
        lastDteAt_ = now;
        Result(ResultCode::Connect, now, true);
      } else {
        Result(ResultCode::NoCarrier, now, true);
      }
      return true;
    case 'S':
      return SetRegister(body, i, info);
    case '&':
      return Ampersand(body, i);
    case '+': {
      // The command runs to the next semicolon outside quotes and includes its '+':
      // "+CSCA=\"a;b\";E0" passes +CSCA="a;b" and goes on with E0.
      std::size_t end = i;
      bool quoted = false;
      while (end < body.size() && (quoted || body[end] != ';')) {
        if (body[end] == '"') quoted = !quoted;
        ++end;
      }
      const std::string_view command = body.substr(i - 1, end - i + 1);
      i = end < body.size() ? end + 1 : end;
      return ExtendedCommand(command, info);
    }
    default:
      return false;
  }
}

bool ModemSim::SetRegister(std::string_view body, std::size_t& i, std::string& info) {
  // "Sn=v" sets a register, "Sn?" reports it in three digits (S0 of 2 reads "002"), and a bare
  // "Sn" is accepted with no effect.
  if (i >= body.size() || !IsDigit(body[i])) return false;
  const int n = Number(body, i);
  if (n >= static_cast<int>(active_.s.size())) return false;
  if (i < body.size() && body[i] == '=') {
    ++i;
    const int value = Number(body, i);
    if (value > 255) return false;
    active_.s[n] = value;
  } else if (i < body.size() && body[i] == '?') {
    ++i;
    char text[8];
    std::snprintf(text, sizeof text, "%03d", active_.s[n]);
    info += InfoLine(text);
  }
  return true;
}

bool ModemSim::Ampersand(std::string_view body, std::size_t& i) {
  if (i >= body.size()) return false;
  const char c = body[i++];
  // A digit after the letter is read and ignored; &F resets the active profile only, leaving the
  // stored one as it was.
  Number(body, i);
  switch (c) {
    case 'W':
      stored_ = active_;
      return true;
    case 'F':
      active_ = FactoryProfile(settings_.answerRings);
      return true;
    case 'C': case 'D': case 'K': case 'S': case 'Q':
      return true;
    default:
      return false;
  }
}

// The plain modem knows no extended commands, so each "+" command answers ERROR.
bool ModemSim::ExtendedCommand(std::string_view, std::string&) { return false; }

void ModemSim::Result(ResultCode code, Millis now, bool reply) {
  // Quiet suppresses every result code, NO CARRIER included.
  if (active_.quiet) return;
  const int n = static_cast<int>(code);
  std::string text;
  if (active_.verbose) {
    std::string word = kWords[n];
    if (code == ResultCode::Connect && active_.resultSet > 0) {
      word += " " + std::to_string(settings_.connectBaud);
    }
    // Verbose results are framed on both sides, as "<CR><LF>OK<CR><LF>" with factory registers;
    // numeric ones are a digit and S3, as "0<CR>".
    text = std::string{Reg(3), Reg(4)} + word + std::string{Reg(3), Reg(4)};
  } else {
    text = std::string{static_cast<char>('0' + n), Reg(3)};
  }
  // Replies go through SendReply and so take the fault delay; unsolicited codes go at once but are
  // still dropped when silent.
  if (reply) {
    SendReply(text, now);
  } else if (!faults().silent) {
    Send(text, now);
  }
}

std::string ModemSim::InfoLine(const std::string& text) const {
  const std::string end{Reg(3), Reg(4)};
  // Verbose info lines are framed on both sides, numeric ones only end with S3 and S4.
  return active_.verbose ? end + text + end : text + end;
}

}  // namespace korv::linesim
