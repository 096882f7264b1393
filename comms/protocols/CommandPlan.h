#pragma once
// What a logger command builder decides before the engine starts its transaction: the frame,
// the transaction kind and its prompt, the acknowledgement modes, the first address, the time-out,
// the pacing and the number of replies the progress strip expects. Builders are pure functions
// of their arguments and the logger setup record, so they are tested and fuzzed without a line.

#include <cstdint>
#include <span>
#include <vector>

namespace korv::commands {

// The logger setup record the caller passes (7,926 bytes; empty when none). Fields outside a
// short record read 0.
inline constexpr std::size_t kSetupRecordSize = 7926;
using SetupRecord = std::span<const std::uint8_t>;

// The time-outs of the engine's device type.
struct CommandTimeouts {
  int deviceType = 0;
  int loggerCommand = 5;
  int reply = 5;
  int block = 10;
};

struct CommandPlan {
  std::vector<std::uint8_t> frame;  // empty: the letter makes no command; nothing is sent
  int kind = 0;
  std::uint8_t prompt = 0;
  std::uint8_t addEndRecord = 0;
  std::uint32_t expectedTotal = 0;
  std::uint8_t hexAckMode = 1;
  std::uint8_t blockAckMode = 1;
  std::int16_t expectedFirstAddress = 0;
  int count = 0;  // replies expected
  int timeoutSeconds = 0;
  int pacingMs = 250;
  int pacingChangeIndex = 1000;
  int laterPacingMs = 1500;
  int leadDelayMs = 1500;

  bool Valid() const { return !frame.empty(); }
  int ProgressCells() const { return static_cast<int>(frame.size()) + count - 1; }
};

}  // namespace korv::commands
