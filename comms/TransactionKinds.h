#pragma once
// The transaction kinds 0 to 24: each kind's script, the capture files it makes and what the
// engine prepares for it before the first step.

#include <array>
#include <cstdint>

namespace korv {

enum class CaptureFiles : std::uint8_t {
  kNoCapture,
  kBoth,         // records and raw file, binary, for reading and writing
  kRecordsText,  // the records file alone, text mode, for writing
};

enum class KindPreparation : std::uint8_t {
  kNothing,
  kHexList,     // the HEX record list is built from the kind record's data
  kStoredData,  // the kind record's data is copied to be sent in pieces
  kPacket,      // the command becomes one 0x01 packet
  kFrameId,     // the kind record's extraByte becomes the frame id
};

struct KindStep {
  std::int8_t step;
  std::int16_t delayMs;  // only for delay steps
};

struct KindScript {
  std::array<KindStep, 4> steps;
  std::uint8_t count;
  CaptureFiles capture;
  KindPreparation preparation;
};

// The script of a kind. blockAckMode matters to kind 4 only (step 9 follows when it is 1).
// A kind above 24 (and kind 15) has no steps.
KindScript ScriptOfKind(int kind, int blockAckMode);

}  // namespace korv
