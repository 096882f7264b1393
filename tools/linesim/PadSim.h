// An X.28 PAD of the packet-radio network: it announces an incoming call with "COM", passes data
// while the call is up, goes to command mode on DLE, clears with "CLR" ("CLR CONF") and reports a
// call that the far end cleared ("CLR DTE 00").
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "tools/linesim/LineDevice.h"

namespace korv::linesim {

struct PadSettings {
  Millis connectMs = 500;  // from the incoming call to "COM"
};

class PadSim : public LineDevice {
 public:
  enum class Mode { Idle, Data, CallCommand };

  PadSim(PadSettings settings, Faults faults);

  void OnDteBytes(std::string_view bytes, Millis now) override;
  void Poll(Millis now) override;

  Mode GetMode() const { return mode_; }
  // X.3 parameter values as set with SET (0 when never set).
  int Parameter(int n) const;

  static constexpr char kDle = 0x10;

 private:
  void CommandByte(char c, Millis now);
  void ExecuteLine(const std::string& line, Millis now);
  bool SetParameters(std::string_view list);
  void Signal(const std::string& text, Millis now, bool reply);
  void ClearCall(Millis now);

  PadSettings settings_;
  Mode mode_ = Mode::Idle;
  bool incoming_ = false;
  Millis connectAt_ = 0;
  std::string line_;
  std::map<int, int> parameters_;
};

}  // namespace korv::linesim
