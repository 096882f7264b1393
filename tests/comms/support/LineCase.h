#pragma once
// One case of a logger protocol on a pseudo-terminal: how the logger behaves and what the
// receiver is asked to do, then what must cross the line, how the transactions end and how long
// the line was quiet. The protocol tables are lists of these.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "comms/support/PtyEngineRig.h"

namespace korv::test {

// The longest quiet stretch of a case whose answers come at once: the lead delay of the logger
// commands is the longest pause the receiver makes of its own.
inline constexpr std::int64_t kAnsweredAtOnceMs = 2000;

struct LineCase {
  LineCase(std::string caseName, std::function<void(PtyEngineRig&)> begin)
      : name(std::move(caseName)), start(std::move(begin)) {}
  // The results of the transactions, in order.
  LineCase& Ends(std::vector<int> r) {
    results = std::move(r);
    return *this;
  }
  // Everything the receiver sent.
  LineCase& Sends(std::string bytes) {
    sent = std::move(bytes);
    return *this;
  }
  // The longest quiet stretch is a step's wait of `seconds` for bytes that never came (its
  // time-out counts ticks of 100 ms from the last byte).
  LineCase& WaitsSilent(double seconds) {
    quietMinMs = static_cast<std::int64_t>(seconds * 1000) - 100;
    quietMaxMs = quietMinMs + 300;
    return *this;
  }
  // The records capture file.
  LineCase& Captures(std::string bytes) {
    capture = std::move(bytes);
    return *this;
  }
  LineCase& OnDevice(int type) {
    deviceType = type;
    return *this;
  }

  std::string name;
  std::function<void(PtyEngineRig&)> start;  // the logger's rules, then the receiver's command
  std::vector<int> results;
  std::string sent;
  // The longest quiet stretch (no bytes either way, no transaction end) from the start to the
  // last transaction end.
  std::int64_t quietMinMs = 0;
  std::int64_t quietMaxMs = kAnsweredAtOnceMs;
  std::optional<std::string> capture;
  int deviceType = 0;
};

inline void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }
inline std::string CaseName(const testing::TestParamInfo<LineCase>& info) { return info.param.name; }

// Bytes with everything that is not printable as \xNN, for readable differences.
std::string Shown(const std::string& bytes);

// Runs the case on a new rig and checks it; returns the rig for further looks.
std::unique_ptr<PtyEngineRig> RunLineCase(const LineCase& c);

}  // namespace korv::test
