#pragma once
// The record of an outgoing call that the dial and PAD steps of a session script read. Only an
// owner that places calls supplies one; this program answers calls and never does.

#include <cstdint>
#include <string>

namespace korv {

struct CallRecord {
  std::string name;
  std::string number;
  std::uint8_t waitMode = 0;  // 1 or 2 asks for the longer dial wait
  std::string otherNumber;
  std::uint8_t crMode = 0;
  std::uint8_t loggerType = 0;  // a logger type character
  std::int32_t baud = 0;
};

}  // namespace korv
