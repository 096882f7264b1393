#pragma once
// The receive and command state that the logger protocols keep in an engine between ticks.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "comms/protocols/BlockFrames.h"
#include "comms/protocols/CrcPackets.h"
#include "comms/protocols/HexRecords.h"
#include "comms/protocols/LineCommands.h"
#include "comms/protocols/LineFrames.h"

namespace korv {

struct ProtocolState {
  // Which step the receivers below belong to: they are made new when a step begins.
  std::uint32_t transaction = 0;
  std::uint32_t builtFor = 0xFFFFFFFF;
  int builtAt = -2;

  // HEX records: the records to send and the cursor, the reply and raw receivers.
  std::vector<std::string> hexRecords;
  std::size_t hexCursor = 0;
  std::uint16_t ackedAddress = 0;
  hex::RecordAssembler replyRecord;
  int endMatch = 0;
  bool endNoted = false;
  std::optional<hex::AckedReceiver> acked;

  // SYN/DLE blocks; bytes read but not yet taken (one block per tick when acknowledging).
  std::optional<blocks::BlockReceiver> blocks;
  std::vector<std::uint8_t> leftover;
  bool blocksRunning = false;
  bool timeoutExtended = false;
  int savedTimeoutTicks = 0;
  std::uint32_t announcedValue = 0;
  std::int32_t lastStoredBlockAddress = -1;

  // Packets and line frames.
  packets::PacketScanner packets;
  std::uint8_t frameId = 0;
  std::optional<frames::ReplyReceiver> frame;
  bool framesRunning = false;
  frames::BlockCommand blockCommand;

  // Identification and baud probing.
  int attempt = -1;
  int probe = -1;
  int loggerType = 255;
  bool alternate = false;
};

}  // namespace korv
