#pragma once
// The listed alarms by their duplicate key (site id without regard to case, stamp, type and
// channel): an open-addressing table of list positions, so that the check of a new alarm costs one
// look-up however long the list is. For each key it answers the first position added, as a pass
// from the head of the list would. Each slot holds 32 bits of its key's hash beside the position:
// a probe compares alarms only when those agree, and growing never reads an alarm, so a load of a
// million alarms does not wander through the list's memory.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "app/core/LargeMemory.h"
#include "store/files/ByteIO.h"

namespace korv {

class CAlarmKeyIndex {
 public:
  // alarmAt gives the 36-byte alarm at a list position.
  explicit CAlarmKeyIndex(std::function<ConstBytes(std::size_t)> alarmAt);

  void Clear();
  void Reserve(std::size_t count);
  // The alarm at position joins, unless an alarm with the same key is already indexed.
  void Add(std::size_t position);
  // The same for the positions first to end in order, each slot fetched a few positions ahead:
  // a load adds a million in a row.
  void AddRange(std::size_t first, std::size_t end);
  // The first indexed position whose alarm has the key of alarm.
  std::optional<std::size_t> Find(ConstBytes alarm) const;
  std::size_t Size() const { return size_; }

 private:
  std::uint32_t KeyHash(ConstBytes alarm) const;
  bool SameKey(ConstBytes a, ConstBytes b) const;
  std::size_t SlotOf(ConstBytes alarm, std::uint32_t hash) const;  // the slot holding or awaiting it
  void Insert(std::size_t position, std::uint32_t hash);
  void Grow();

  std::function<ConstBytes(std::size_t)> alarmAt_;
  std::array<std::uint8_t, 256> fold_{};  // each byte as the list's comparison folds it
  CLargeArray<std::uint64_t> slots_;  // hash << 32 | position + 1; 0 is an empty slot
  std::size_t size_ = 0;
};

}  // namespace korv
