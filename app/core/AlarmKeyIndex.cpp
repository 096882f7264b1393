#include "app/core/AlarmKeyIndex.h"

#include <array>
#include <cctype>
#include <cstring>
#include <utility>

#include "app/core/AlarmRecord.h"

namespace korv {
namespace {

constexpr std::size_t kFirstCapacity = 64;

std::uint32_t SlotHash(std::uint64_t slot) { return static_cast<std::uint32_t>(slot >> 32); }
std::size_t SlotPosition(std::uint64_t slot) { return static_cast<std::uint32_t>(slot) - std::size_t{1}; }

std::size_t SiteIdLength(ConstBytes alarm) {
  return strnlen(reinterpret_cast<const char*>(alarm.data() + AlarmField::siteId), AlarmField::siteIdSize);
}

}  // namespace

// Letters fold as the list's own comparison of site ids folds them (the C library's, in the
// locale of the index's making), looked up rather than asked for each byte of a million ids.
CAlarmKeyIndex::CAlarmKeyIndex(std::function<ConstBytes(std::size_t)> alarmAt) : alarmAt_(std::move(alarmAt)) {
  for (int c = 0; c < 256; ++c) fold_[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(std::tolower(c));
}

// The folded id (zero after its end) and the stamp, type and channel as four words, each mixed in
// with one multiplication: a load hashes a million keys.
std::uint32_t CAlarmKeyIndex::KeyHash(ConstBytes alarm) const {
  std::array<std::uint8_t, AlarmField::siteIdSize + 8> key{};
  const std::size_t idLength = SiteIdLength(alarm);
  for (std::size_t i = 0; i < idLength; ++i) key[i] = fold_[alarm[AlarmField::siteId + i]];
  std::copy(alarm.begin() + AlarmField::stamp, alarm.begin() + AlarmField::fromMessage, key.begin() + AlarmField::siteIdSize);
  std::uint64_t h = 0;
  for (std::size_t at = 0; at < key.size(); at += 8) {
    std::uint64_t word;
    std::memcpy(&word, key.data() + at, sizeof word);
    h = (h ^ word) * 0x9E3779B97F4A7C15ULL;
  }
  return static_cast<std::uint32_t>(h ^ (h >> 29));
}

bool CAlarmKeyIndex::SameKey(ConstBytes a, ConstBytes b) const {
  if (!SameAlarmMoment(a, b)) return false;
  const std::size_t length = SiteIdLength(a);
  if (SiteIdLength(b) != length) return false;
  for (std::size_t i = 0; i < length; ++i) {
    if (fold_[a[AlarmField::siteId + i]] != fold_[b[AlarmField::siteId + i]]) return false;
  }
  return true;
}

void CAlarmKeyIndex::Clear() {
  slots_ = {};
  size_ = 0;
}

void CAlarmKeyIndex::Reserve(std::size_t count) {
  std::size_t capacity = kFirstCapacity;
  while (capacity * 3 < count * 4) capacity *= 2;  // at most three quarters full
  if (capacity <= slots_.size()) return;
  CLargeArray<std::uint64_t> old = std::exchange(slots_, CLargeArray<std::uint64_t>(capacity));
  const std::size_t mask = capacity - 1;
  for (std::uint64_t slot : old) {
    if (slot == 0) continue;
    std::size_t i = SlotHash(slot) & mask;  // every key is in once: the first empty slot is its own
    while (slots_[i] != 0) i = (i + 1) & mask;
    slots_[i] = slot;
  }
}

void CAlarmKeyIndex::Grow() { Reserve(slots_.empty() ? kFirstCapacity / 2 : slots_.size()); }

std::size_t CAlarmKeyIndex::SlotOf(ConstBytes alarm, std::uint32_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    const std::uint64_t slot = slots_[i];
    if (slot == 0 || (SlotHash(slot) == hash && SameKey(alarmAt_(SlotPosition(slot)), alarm))) return i;
  }
}

void CAlarmKeyIndex::Insert(std::size_t position, std::uint32_t hash) {
  std::uint64_t& slot = slots_[SlotOf(alarmAt_(position), hash)];
  if (slot != 0) return;  // the first alarm of the key stays
  slot = std::uint64_t{hash} << 32 | static_cast<std::uint32_t>(position + 1);
  ++size_;
}

void CAlarmKeyIndex::Add(std::size_t position) {
  if ((size_ + 1) * 4 > slots_.size() * 3) Grow();
  Insert(position, KeyHash(alarmAt_(position)));
}

void CAlarmKeyIndex::AddRange(std::size_t first, std::size_t end) {
  if (first >= end) return;
  Reserve(size_ + (end - first));
  constexpr std::size_t kAhead = 16;
  std::array<std::uint32_t, kAhead> hashes{};
  const std::size_t mask = slots_.size() - 1;
  // Position p's hash waits in hashes[p % kAhead] until p is inserted, kAhead positions later.
  for (std::size_t p = first; p < end + kAhead; ++p) {
    if (p >= first + kAhead) Insert(p - kAhead, hashes[p % kAhead]);
    if (p < end) {
      hashes[p % kAhead] = KeyHash(alarmAt_(p));
      __builtin_prefetch(&slots_[hashes[p % kAhead] & mask]);
    }
  }
}

std::optional<std::size_t> CAlarmKeyIndex::Find(ConstBytes alarm) const {
  if (slots_.empty()) return std::nullopt;
  const std::uint64_t slot = slots_[SlotOf(alarm, KeyHash(alarm))];
  if (slot == 0) return std::nullopt;
  return SlotPosition(slot);
}

}  // namespace korv
