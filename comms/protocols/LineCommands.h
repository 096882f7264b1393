#pragma once
// Line-frame commands: a read ('"') goes out as one frame per chunk of at most 500 bytes, a
// write ('#'), a '.' command or any other command as one frame. The command keeps its state
// from frame to frame; each call gives the next frame or none when the command is done.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace korv::frames {

// The longest frame a command may become (the engine's command buffer).
inline constexpr std::size_t kMaxRequestFrame = 1000;
inline constexpr std::uint32_t kReadChunk = 500;

struct BlockCommand {
  std::uint8_t command = 0;
  std::vector<std::uint8_t> data;
  std::uint32_t position = 0;
  std::uint32_t remaining = 0;
  std::uint32_t chunk = 0;  // of the last read frame
  int framesSent = 0;
};

struct BlockFrame {
  std::vector<std::uint8_t> frame;
  int leadDelayMs = 0;
  bool first = false;
  int extraCount = 0;          // further replies the progress strip expects (reads)
  bool doubleTimeout = false;  // writes wait twice as long for their reply
};

// The next frame of the command; nullopt when it is done or its frame would not fit.
std::optional<BlockFrame> NextBlockFrame(BlockCommand& c, int leadDelayMs);

}  // namespace korv::frames
