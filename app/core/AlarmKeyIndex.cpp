#include "app/core/AlarmKeyIndex.h"

#include <cctype>
#include <cstring>

#include "app/core/AlarmRecord.h"

namespace korv {
namespace {

constexpr std::size_t kFirstCapacity = 64;

std::size_t SiteIdLength(ConstBytes alarm) {
  return strnlen(reinterpret_cast<const char*>(alarm.data() + AlarmField::siteId), AlarmField::siteIdSize);
}

// Letters fold as the list's own comparison of site ids folds them.
unsigned char Fold(std::uint8_t c) { return static_cast<unsigned char>(std::tolower(c)); }

}  // namespace

std::uint64_t CAlarmKeyIndex::KeyHash(ConstBytes alarm) {
  std::uint64_t h = 14695981039346656037ULL;
  auto mix = [&h](std::uint8_t b) { h = (h ^ b) * 1099511628211ULL; };
  const std::size_t idLength = SiteIdLength(alarm);
  for (std::size_t i = 0; i < idLength; ++i) mix(Fold(alarm[AlarmField::siteId + i]));
  for (std::size_t i = AlarmField::stamp; i < AlarmField::fromMessage; ++i) mix(alarm[i]);
  return h ^ (h >> 29);
}

bool CAlarmKeyIndex::SameKey(ConstBytes a, ConstBytes b) {
  if (!SameAlarmMoment(a, b)) return false;
  const std::size_t length = SiteIdLength(a);
  if (SiteIdLength(b) != length) return false;
  for (std::size_t i = 0; i < length; ++i) {
    if (Fold(a[AlarmField::siteId + i]) != Fold(b[AlarmField::siteId + i])) return false;
  }
  return true;
}

void CAlarmKeyIndex::Clear() {
  slots_.clear();
  slots_.shrink_to_fit();
  size_ = 0;
}

void CAlarmKeyIndex::Reserve(std::size_t count) {
  std::size_t capacity = kFirstCapacity;
  while (capacity * 3 < count * 4) capacity *= 2;  // at most three quarters full
  if (capacity <= slots_.size()) return;
  std::vector<std::uint32_t> old;
  old.swap(slots_);
  slots_.assign(capacity, 0);
  for (std::uint32_t slot : old) {
    if (slot != 0) slots_[SlotOf(alarmAt_(slot - 1), KeyHash(alarmAt_(slot - 1)))] = slot;
  }
}

void CAlarmKeyIndex::Grow() { Reserve(slots_.empty() ? kFirstCapacity / 2 : slots_.size()); }

std::size_t CAlarmKeyIndex::SlotOf(ConstBytes alarm, std::uint64_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = static_cast<std::size_t>(hash) & mask;; i = (i + 1) & mask) {
    if (slots_[i] == 0 || SameKey(alarmAt_(slots_[i] - 1), alarm)) return i;
  }
}

void CAlarmKeyIndex::Add(std::size_t position) {
  if ((size_ + 1) * 4 > slots_.size() * 3) Grow();
  ConstBytes alarm = alarmAt_(position);
  std::uint32_t& slot = slots_[SlotOf(alarm, KeyHash(alarm))];
  if (slot != 0) return;  // the first alarm of the key stays
  slot = static_cast<std::uint32_t>(position + 1);
  ++size_;
}

std::optional<std::size_t> CAlarmKeyIndex::Find(ConstBytes alarm) const {
  if (slots_.empty()) return std::nullopt;
  std::uint32_t slot = slots_[SlotOf(alarm, KeyHash(alarm))];
  if (slot == 0) return std::nullopt;
  return slot - 1;
}

}  // namespace korv
