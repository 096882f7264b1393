/*
 * Builds the script table for transaction kinds 0 to kLastKind at compile time and hands out
 * copies by kind number. K fills each script's four step slots, pads the unused ones with end
 * steps, and records the capture files and preparation. ScriptOfKind copies an entry and, for kind
 * 4 with acknowledgements on, appends the wait-for-acknowledgement step.
 */
#include "comms/TransactionKinds.h"

#include "comms/CommsTypes.h"

namespace korv {

namespace {

using enum CaptureFiles;
using enum KindPreparation;

// The delay defaults to zero; only kinds 14 and 16 set one, 200 ms on step 20.
constexpr KindStep S(int step, int delayMs = 0) {
  return {static_cast<std::int8_t>(step), static_cast<std::int16_t>(delayMs)};
}

constexpr KindScript K(std::initializer_list<KindStep> steps, CaptureFiles capture,
                       KindPreparation preparation = kNothing) {
  // Slots past count stay kEnd, and the given steps fill from slot 0, so at most four steps fit.
  KindScript k{{S(Step::kEnd), S(Step::kEnd), S(Step::kEnd), S(Step::kEnd)}, 0, capture, preparation};
  for (const KindStep& s : steps) k.steps[k.count++] = s;
  return k;
}

constexpr std::array<KindScript, kLastKind + 1> kKinds = {
    K({S(0), S(3)}, kBoth),                           // 0
    K({S(0), S(2), S(1)}, kNoCapture, kHexList),           // 1
    K({S(0), S(2), S(1), S(3)}, kBoth, kHexList),     // 2
    K({S(0), S(6)}, kNoCapture),                           // 3
    K({S(0), S(2), S(8)}, kNoCapture, kStoredData),        // 4 (+ 9 with blockAckMode 1)
    K({S(0)}, kNoCapture),                                 // 5
    K({S(1), S(12)}, kBoth, kHexList),                // 6
    K({S(1), S(3)}, kBoth, kHexList),                 // 7
    K({S(1), S(12)}, kBoth, kHexList),                // 8
    K({S(0), S(13)}, kNoCapture),                          // 9
    K({S(0), S(16)}, kRecordsText),                   // 10
    K({S(0), S(17)}, kBoth, kPacket),                 // 11
    K({S(0), S(18)}, kBoth),                          // 12
    K({S(0), S(2)}, kNoCapture),                           // 13
    K({S(0), S(19), S(20, 200), S(8)}, kNoCapture, kStoredData),   // 14
    K({}, kNoCapture),                                     // 15
    K({S(0), S(19), S(20, 200), S(22)}, kNoCapture, kStoredData),  // 16
    K({S(0), S(24)}, kRecordsText),                   // 17
    K({S(25)}, kNoCapture),                                // 18
    K({S(0), S(25)}, kNoCapture),                          // 19
    K({S(0), S(27), S(18)}, kBoth),                   // 20
    K({S(16)}, kRecordsText),                         // 21
    K({S(28)}, kNoCapture),                                // 22
    K({S(0), S(29)}, kBoth, kFrameId),                // 23
    K({S(2)}, kNoCapture),                                 // 24
};

}  // namespace

KindScript ScriptOfKind(int kind, int blockAckMode) {
  // A kind outside the table gets an empty script with no capture and no preparation, the same as
  // kind 15.
  if (kind < 0 || kind > kLastKind) return K({}, kNoCapture);
  KindScript k = kKinds[static_cast<std::size_t>(kind)];
  // Kind 4 has three steps, so the appended step takes the fourth and last slot. Because k is a
  // copy, the table itself is never changed.
  if (kind == 4 && blockAckMode == 1) k.steps[k.count++] = S(Step::kWaitAckNak);
  return k;
}

}  // namespace korv
