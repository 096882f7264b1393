/*
 * Turns a BlockCommand into its line frames, one call at a time. For a read, each call first
 * consumes the chunk the previous frame asked for, then asks for the next chunk of at most 500
 * bytes. Other commands give one frame and then none.
 */
#include "comms/protocols/LineCommands.h"

#include <algorithm>

#include "comms/protocols/LineFrames.h"

namespace korv::frames {

namespace {
void AppendLe(std::vector<std::uint8_t>& out, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
}  // namespace

std::optional<BlockFrame> NextBlockFrame(BlockCommand& c, int leadDelayMs) {
  BlockFrame f;
  f.first = c.framesSent == 0;
  f.leadDelayMs = leadDelayMs;
  ++c.framesSent;
  std::vector<std::uint8_t> fields;
  if (c.command == '"') {
    if (c.chunk > 0) {
      c.position += c.chunk;
      c.remaining -= c.chunk;
      f.leadDelayMs = 0;
    }
    // Further replies expected are remaining/500 - 1, never below 0, so 1500 bytes give 2.
    if (f.first) f.extraCount = std::max(0, static_cast<int>(c.remaining / kReadChunk) - 1);
    if (c.remaining == 0) return std::nullopt;
    c.chunk = std::min(c.remaining, kReadChunk);
    AppendLe(fields, c.position, 4);
    AppendLe(fields, c.chunk, 2);
  } else {
    // framesSent is counted even for a refused frame, so a non-read command whose first frame was
    // refused gives nothing more.
    if (!f.first) return std::nullopt;
    if (c.command == '#') {
      f.doubleTimeout = true;
      AppendLe(fields, c.position, 4);
    }
    if (c.command == '#' || c.command == '.') {
      if (c.data.size() > 0xFFFF) return std::nullopt;
      AppendLe(fields, static_cast<std::uint32_t>(c.data.size()), 2);
      fields.insert(fields.end(), c.data.begin(), c.data.end());
    }
  }
  f.frame = BuildRequestFrame(c.command, fields);
  if (f.frame.size() > kMaxRequestFrame) return std::nullopt;  // refused: it would be cut
  return f;
}

}  // namespace korv::frames
