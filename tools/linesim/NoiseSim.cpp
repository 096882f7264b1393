/*
 * Produces line noise on a fixed schedule: each due period adds one burst of 1 to 8 random bytes,
 * skipping the call-announcing bytes.
 */
#include "tools/linesim/NoiseSim.h"

namespace korv::linesim {

NoiseSim::NoiseSim(Millis periodMs, std::uint32_t seed, Millis start)
    : periodMs_(periodMs > 0 ? periodMs : 1), nextAt_(start + periodMs_), random_(seed) {}

std::string NoiseSim::Poll(Millis now) {
  std::string burst;
  // A late poll catches up on every missed period, so several bursts can come back joined.
  while (now >= nextAt_) {
    nextAt_ += periodMs_;
    const int length = 1 + static_cast<int>(random_() % 8);
    for (int i = 0; i < length; ++i) {
      char c = 0;
      do {
        c = static_cast<char>(random_() % 256);
      } while (c == 'R' || c == 'U' || c == 'S' || c == '*');
      burst += c;
    }
  }
  return burst;
}

}  // namespace korv::linesim
