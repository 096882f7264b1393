#pragma once
// One record of the exchange file alarm.occ, which the map program reads and through which remote
// instances pass acknowledgements back: a 6-byte header {marker 0, 32-bit length 120, state} and
// a 114-byte body. Offsets in the body are the record offsets less 6.

#include <array>
#include <cstddef>
#include <cstdint>

#include "store/files/ByteIO.h"

namespace korv {

constexpr std::size_t kOccurrenceRecordSize = 120;
constexpr std::size_t kOccurrenceHeaderSize = 6;
constexpr std::size_t kOccurrenceBodySize = kOccurrenceRecordSize - kOccurrenceHeaderSize;
using OccurrenceHeader = std::array<std::uint8_t, kOccurrenceHeaderSize>;
using OccurrenceBody = std::array<std::uint8_t, kOccurrenceBodySize>;

namespace OccurrenceHeaderField {
constexpr std::size_t marker = 0;
constexpr std::size_t recordLength = 1;  // uint32
constexpr std::size_t state = 5;
}  // namespace OccurrenceHeaderField

// Offsets inside the body.
namespace OccurrenceField {
constexpr std::size_t idPart1 = 0;
constexpr std::size_t idPartSize = 8;
constexpr std::size_t channelName = 8;
constexpr std::size_t channelNameSize = 40;
constexpr std::size_t idPart2 = 48;
constexpr std::size_t siteDescription = 56;
constexpr std::size_t siteDescriptionSize = 50;
constexpr std::size_t type = 106;
constexpr std::size_t channel = 107;
constexpr std::size_t stamp = 108;
constexpr std::size_t stampSize = 6;
}  // namespace OccurrenceField

enum OccurrenceState : std::uint8_t {
  kOccurrenceNew = 0,           // a new alarm, written by the normal instance
  kOccurrenceRemoteAcked = 1,   // acknowledged in a remote instance
  kOccurrenceDone = 2,          // done; the slot is free
};

inline OccurrenceHeader MakeOccurrenceHeader(std::uint8_t state) {
  OccurrenceHeader h{};
  WriteU32(h, OccurrenceHeaderField::recordLength, kOccurrenceRecordSize);
  h[OccurrenceHeaderField::state] = state;
  return h;
}

// The same alarm: both id parts equal exactly as texts, type, channel and the six stamp bytes.
bool SameOccurrence(ConstBytes a, ConstBytes b);

}  // namespace korv
