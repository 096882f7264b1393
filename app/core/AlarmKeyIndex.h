#pragma once
// The listed alarms by their duplicate key (site id without regard to case, stamp, type and
// channel): an open-addressing table of list positions, four bytes a slot, so that the check of
// a new alarm costs one look-up however long the list is. For each key it answers the first
// position added, as a pass from the head of the list would.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "store/files/ByteIO.h"

namespace korv {

class CAlarmKeyIndex {
 public:
  // alarmAt gives the 36-byte alarm at a list position.
  explicit CAlarmKeyIndex(std::function<ConstBytes(std::size_t)> alarmAt) : alarmAt_(std::move(alarmAt)) {}

  void Clear();
  void Reserve(std::size_t count);
  // The alarm at position joins, unless an alarm with the same key is already indexed.
  void Add(std::size_t position);
  // The first indexed position whose alarm has the key of alarm.
  std::optional<std::size_t> Find(ConstBytes alarm) const;
  std::size_t Size() const { return size_; }

 private:
  static std::uint64_t KeyHash(ConstBytes alarm);
  static bool SameKey(ConstBytes a, ConstBytes b);
  std::size_t SlotOf(ConstBytes alarm, std::uint64_t hash) const;  // the slot holding or awaiting it
  void Grow();

  std::function<ConstBytes(std::size_t)> alarmAt_;
  std::vector<std::uint32_t> slots_;  // position + 1; 0 is an empty slot
  std::size_t size_ = 0;
};

}  // namespace korv
