// A Hayes-style modem: AT command mode with echo, numeric or verbal result codes, S-registers and
// a stored profile; RING and CONNECT when the logger calls; the "+++" escape with its guard times
// back to command mode; NO CARRIER when the call drops.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "tools/linesim/LineDevice.h"

namespace korv::linesim {

enum class ResultCode { Ok = 0, Connect = 1, Ring = 2, NoCarrier = 3, Error = 4 };

// The settings that ATZ restores and AT&W stores.
struct HayesProfile {
  bool echo = true;
  bool verbose = true;
  bool quiet = false;
  int resultSet = 4;            // X
  std::array<int, 38> s{};      // S-registers
};

struct ModemSettings {
  int answerRings = 0;          // factory S0: rings before answering by itself (0: never)
  Millis ringPeriodMs = 6000;   // one RING this often while a call waits
  Millis handshakeMs = 1000;    // from going off hook to CONNECT
  int connectBaud = 9600;       // shown in a verbal CONNECT when X is above 0
};

class ModemSim : public LineDevice {
 public:
  enum class Mode { Command, Answering, Online, OnlineCommand };

  ModemSim(ModemSettings settings, Faults faults);

  void OnDteBytes(std::string_view bytes, Millis now) override;
  void Poll(Millis now) override;

  Mode GetMode() const { return mode_; }
  const HayesProfile& Profile() const { return active_; }
  int Register(int n) const { return active_.s.at(n); }
  // The escape guard time (S12, in fiftieths of a second).
  Millis GuardMs() const { return Millis{active_.s[12]} * 20; }

  static HayesProfile FactoryProfile(int answerRings);

 protected:
  // Extended ("+") commands; the plain modem knows none. `command` is upper-cased outside
  // quotes and starts with '+'. Returns false to refuse it with ERROR; `info` gets its lines.
  virtual bool ExtendedCommand(std::string_view command, std::string& info);
  // One line of information text in the present result format.
  std::string InfoLine(const std::string& text) const;

 private:
  void CommandByte(char c, Millis now);
  void OnlineByte(char c, Millis now);
  void ExecuteLine(const std::string& line, Millis now);
  bool ExecuteOne(std::string_view line, std::size_t& i, std::string& info, bool& finalSent,
                  Millis now);
  bool SetRegister(std::string_view line, std::size_t& i, std::string& info);
  bool Ampersand(std::string_view line, std::size_t& i);
  void PollRinging(Millis now);
  void PollOnline(Millis now);
  void Answer(Millis now);
  void DropCall(Millis now, bool reportNoCarrier);
  void Result(ResultCode code, Millis now, bool reply);
  char Reg(int n) const { return static_cast<char>(active_.s[n]); }

  ModemSettings settings_;
  HayesProfile active_;
  HayesProfile stored_;
  Mode mode_ = Mode::Command;
  std::string line_;
  std::string lastLine_;
  char previous_ = 0;
  bool ringing_ = false;
  Millis nextRingAt_ = 0;
  Millis connectAt_ = 0;
  int plusCount_ = 0;
  Millis lastDteAt_ = 0;
};

}  // namespace korv::linesim
