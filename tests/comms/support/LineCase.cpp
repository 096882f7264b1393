/*
 * Runs one protocol case on a fresh pseudo-terminal rig and checks its results, its bytes and its
 * longest quiet stretch, showing byte strings in escaped form so that a failed comparison reads as
 * text.
 */
#include "comms/support/LineCase.h"

#include <cstdio>

namespace korv::test {

std::string Shown(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    // The backslash is escaped too, so a shown \xNN is always an escaped byte and never literal
    // text.
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

std::unique_ptr<PtyEngineRig> RunLineCase(const LineCase& c) {
  auto rig = std::make_unique<PtyEngineRig>(c.deviceType);
  EXPECT_TRUE(rig->opened);
  if (!rig->opened) return rig;
  const std::int64_t start = rig->clock.NowMs();
  c.start(*rig);
  rig->Run();
  EXPECT_EQ(rig->engine->endResults, c.results);
  EXPECT_EQ(Shown(rig->Sent()), Shown(c.sent));
  if (c.capture) {
    EXPECT_EQ(Shown(rig->Capture()), Shown(*c.capture));
  }
  // Without any end there is no last end time to measure the quiet up to.
  if (rig->engine->endTimes.empty()) {
    ADD_FAILURE() << "no transaction ended";
    return rig;
  }
  const std::int64_t quiet = rig->LongestQuietMs(start, rig->engine->endTimes.back());
  EXPECT_GE(quiet, c.quietMinMs) << "the longest quiet on the line";
  EXPECT_LE(quiet, c.quietMaxMs) << "the longest quiet on the line";
  return rig;
}

}  // namespace korv::test
