#pragma once
// What a list knows of each site id and channel (or of each whole site): an open-addressing table
// of pointers, at most half full, that holds its keys in its slots. A load looks up every alarm
// in a row; a slot can be fetched from memory a few alarms ahead of its look-up (Prefetch), which
// a table of linked nodes cannot offer. The table points; it owns nothing.

#include <cstddef>
#include <utility>

#include "app/core/AlarmSiteKey.h"
#include "app/core/LargeMemory.h"

namespace korv {

template <typename T>
class CAlarmSiteTable {
 public:
  // None when the key has nothing yet.
  const T* Find(const CAlarmSiteKey& key) const { return slots_.empty() ? nullptr : slots_[SlotOf(key)].value; }
  // The key's value from now on.
  void Set(const CAlarmSiteKey& key, const T* value) {
    if ((size_ + 1) * 2 > slots_.size()) Grow();
    Slot& slot = slots_[SlotOf(key)];
    if (!slot.value) ++size_;
    slot = Slot{key, value};
  }
  // Asks the processor to fetch the key's first slot; nothing else happens.
  void Prefetch(const CAlarmSiteKey& key) const {
    if (!slots_.empty()) __builtin_prefetch(&slots_[Home(key)]);
  }
  void Clear() {
    slots_ = {};
    size_ = 0;
  }

 private:
  static constexpr std::size_t kFirstCapacity = 64;
  struct Slot {
    CAlarmSiteKey key;
    const T* value = nullptr;  // none: an empty slot
  };
  std::size_t Home(const CAlarmSiteKey& key) const { return CAlarmSiteKey::Hash{}(key) & (slots_.size() - 1); }
  // The slot holding or awaiting the key.
  std::size_t SlotOf(const CAlarmSiteKey& key) const {
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = Home(key);
    while (slots_[i].value && !(slots_[i].key == key)) i = (i + 1) & mask;
    return i;
  }
  void Grow() {
    CLargeArray<Slot> old = std::exchange(slots_, CLargeArray<Slot>(slots_.empty() ? kFirstCapacity : slots_.size() * 2));
    for (const Slot& slot : old) {
      if (slot.value) slots_[SlotOf(slot.key)] = slot;
    }
  }

  CLargeArray<Slot> slots_;
  std::size_t size_ = 0;
};

}  // namespace korv
