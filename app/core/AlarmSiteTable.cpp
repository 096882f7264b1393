/*
 * Open addressing with linear probing over a power-of-two slot array. Each lookup and insert walks
 * from the key's home slot to the key or to the first empty slot.
 */
#include "app/core/AlarmSiteTable.h"

#include <utility>

namespace korv {
namespace {

constexpr std::size_t kFirstCapacity = 64;

}  // namespace

std::size_t CAlarmSiteTable::SlotOf(const CAlarmSiteKey& key) const {
  const std::size_t mask = slots_.size() - 1;
  std::size_t i = Home(key);
  while (slots_[i].site && !(slots_[i].key == key)) i = (i + 1) & mask;
  return i;
}

const AlarmListSite* CAlarmSiteTable::Find(const CAlarmSiteKey& key) const {
  return slots_.empty() ? nullptr : slots_[SlotOf(key)].site;
}

void CAlarmSiteTable::Set(const CAlarmSiteKey& key, const AlarmListSite* site) {
  // With 64 slots the 32nd key still fits, since (31 + 1) * 2 = 64. The 33rd key doubles the array
  // to 128. At least one slot always stays empty, so every probe ends.
  if ((size_ + 1) * 2 > slots_.size()) Grow();
  Slot& slot = slots_[SlotOf(key)];
  if (!slot.site) ++size_;
  slot = Slot{key, site};
}

void CAlarmSiteTable::Prefetch(const CAlarmSiteKey& key) const {
  if (!slots_.empty()) __builtin_prefetch(&slots_[Home(key)]);
}

void CAlarmSiteTable::Clear() {
  slots_ = {};
  size_ = 0;
}

void CAlarmSiteTable::Grow() {
  CLargeArray<Slot> old = std::exchange(slots_, CLargeArray<Slot>(slots_.empty() ? kFirstCapacity : slots_.size() * 2));
  for (const Slot& slot : old) {
    if (slot.site) slots_[SlotOf(slot.key)] = slot;
  }
}

}  // namespace korv
