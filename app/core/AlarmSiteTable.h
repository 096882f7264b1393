#pragma once
// The list's latest site answer for each site id and channel: an open-addressing table, at most
// half full, that holds its keys in its slots. A load looks up every alarm in a row; a slot can
// be fetched from memory a few alarms ahead of its look-up (Prefetch), which a table of linked
// nodes cannot offer.

#include <cstddef>

#include "app/core/AlarmSiteKey.h"
#include "app/core/LargeMemory.h"

namespace korv {

struct AlarmListSite;

class CAlarmSiteTable {
 public:
  // None when the key has no site yet.
  const AlarmListSite* Find(const CAlarmSiteKey& key) const;
  // The key's site from now on.
  void Set(const CAlarmSiteKey& key, const AlarmListSite* site);
  // Asks the processor to fetch the key's first slot; nothing else happens.
  void Prefetch(const CAlarmSiteKey& key) const;
  void Clear();

 private:
  struct Slot {
    CAlarmSiteKey key;
    const AlarmListSite* site = nullptr;  // none: an empty slot
  };
  std::size_t Home(const CAlarmSiteKey& key) const { return CAlarmSiteKey::Hash{}(key) & (slots_.size() - 1); }
  std::size_t SlotOf(const CAlarmSiteKey& key) const;  // the slot holding or awaiting the key
  void Grow();

  CLargeArray<Slot> slots_;
  std::size_t size_ = 0;
};

}  // namespace korv
