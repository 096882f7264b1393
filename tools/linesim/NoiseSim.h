// Line noise: short bursts of random bytes towards the program. The bytes that announce a
// logger's call ('R', 'U', 'S', '*') never occur, so noise alone can never look like a call.
#pragma once

#include <cstdint>
#include <random>
#include <string>

#include "tools/linesim/LineDevice.h"

namespace korv::linesim {

class NoiseSim {
 public:
  NoiseSim(Millis periodMs, std::uint32_t seed, Millis start);

  // The burst due by `now`, or nothing.
  std::string Poll(Millis now);

 private:
  Millis periodMs_;
  Millis nextAt_;
  std::mt19937 random_;
};

}  // namespace korv::linesim
