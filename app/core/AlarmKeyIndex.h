#pragma once
// The listed alarms by their duplicate key (site id without regard to case, stamp, type and
// channel): open-addressing tables of list positions, so that the check of a new alarm costs one
// look-up however long the list is. For each key it answers the first position added, as a pass
// from the head of the list would. Each slot holds 32 bits of its key's hash beside the position:
// a probe compares alarms only when those agree, and growing never reads an alarm, so a load of a
// million alarms does not wander through the list's memory.
// The keys lie in kParts tables, chosen by the top bits of the hash. A load fills the tables side
// by side, each on its own thread and each in order of position, so the first position of a key
// stays the one answered.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "app/core/LargeMemory.h"
#include "store/files/ByteIO.h"

namespace korv {

class CAlarmKeyIndex {
 public:
  static constexpr unsigned kParts = 8;

  // alarmAt gives the 36-byte alarm at a list position.
  explicit CAlarmKeyIndex(std::function<ConstBytes(std::size_t)> alarmAt);

  void Clear();
  // Room for count keys spread over the parts.
  void Reserve(std::size_t count);
  // The alarm at position joins, unless an alarm with the same key is already indexed.
  void Add(std::size_t position);
  // The same for the positions first to end in order.
  void AddRange(std::size_t first, std::size_t end);
  // The same for the positions first + i whose key's hash hashes[i] falls in part: the load hashes
  // its alarms as it makes their nodes, then adds each part on a thread of its own. Calls for
  // different parts may run side by side; nothing else may meanwhile.
  void AddHashed(unsigned part, std::size_t first, std::span<const std::uint32_t> hashes);
  // The first indexed position whose alarm has the key of alarm.
  std::optional<std::size_t> Find(ConstBytes alarm) const;
  std::size_t Size() const;
  std::uint32_t KeyHash(ConstBytes alarm) const;
  // Whether two alarms have the same key.
  bool SameKey(ConstBytes a, ConstBytes b) const;

 private:
  struct Part {
    CLargeArray<std::uint64_t> cells;  // hash << 32 | position + 1; 0 is an empty slot
    std::size_t size = 0;
  };
  static unsigned PartOf(std::uint32_t hash) { return hash >> 29; }
  static_assert(kParts == 8, "PartOf takes the top three bits");
  std::size_t SlotOf(const Part& part, ConstBytes alarm, std::uint32_t hash) const;  // holding or awaiting it
  void Insert(Part& part, std::size_t position, std::uint32_t hash);
  static void Reserve(Part& part, std::size_t count);

  std::function<ConstBytes(std::size_t)> alarmAt_;
  std::array<std::uint8_t, 256> fold_{};  // each byte as the list's comparison folds it
  std::array<Part, kParts> parts_;
};

}  // namespace korv
