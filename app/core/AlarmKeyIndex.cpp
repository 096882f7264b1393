#include "app/core/AlarmKeyIndex.h"

#include <array>
#include <cctype>
#include <cstring>
#include <utility>
#include <vector>

#include "app/core/AlarmRecord.h"

namespace korv {
namespace {

constexpr std::size_t kFirstCapacity = 64;
constexpr std::size_t kAhead = 16;  // slots are fetched this many insertions ahead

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
  for (Part& part : parts_) part = {};
}

std::size_t CAlarmKeyIndex::Size() const {
  std::size_t size = 0;
  for (const Part& part : parts_) size += part.size;
  return size;
}

void CAlarmKeyIndex::Reserve(std::size_t count) {
  for (Part& part : parts_) Reserve(part, part.size + count / kParts);
}

// At most three quarters full. A new table is faulted in by the thread that makes it: a load
// reserves before its parts are filled side by side, and huge-page faults of several threads at
// once stall one another (see LargeMemory.h).
void CAlarmKeyIndex::Reserve(Part& part, std::size_t count) {
  std::size_t capacity = kFirstCapacity;
  while (capacity * 3 < count * 4) capacity *= 2;
  if (capacity <= part.cells.size()) return;
  CLargeArray<std::uint64_t> old = std::exchange(part.cells, CLargeArray<std::uint64_t>(capacity));
  part.cells.Touch();
  const std::size_t mask = capacity - 1;
  for (std::uint64_t slot : old) {
    if (slot == 0) continue;
    std::size_t i = SlotHash(slot) & mask;  // every key is in once: the first empty slot is its own
    while (part.cells[i] != 0) i = (i + 1) & mask;
    part.cells[i] = slot;
  }
}

std::size_t CAlarmKeyIndex::SlotOf(const Part& part, ConstBytes alarm, std::uint32_t hash) const {
  const std::size_t mask = part.cells.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    const std::uint64_t slot = part.cells[i];
    if (slot == 0 || (SlotHash(slot) == hash && SameKey(alarmAt_(SlotPosition(slot)), alarm))) return i;
  }
}

void CAlarmKeyIndex::Insert(Part& part, std::size_t position, std::uint32_t hash) {
  std::uint64_t& slot = part.cells[SlotOf(part, alarmAt_(position), hash)];
  if (slot != 0) return;  // the first alarm of the key stays
  slot = std::uint64_t{hash} << 32 | static_cast<std::uint32_t>(position + 1);
  ++part.size;
}

void CAlarmKeyIndex::Add(std::size_t position) {
  const std::uint32_t hash = KeyHash(alarmAt_(position));
  Part& part = parts_[PartOf(hash)];
  Reserve(part, part.size + 1);
  Insert(part, position, hash);
}

void CAlarmKeyIndex::AddRange(std::size_t first, std::size_t end) {
  if (first >= end) return;
  std::vector<std::uint32_t> hashes(end - first);
  for (std::size_t p = first; p < end; ++p) hashes[p - first] = KeyHash(alarmAt_(p));
  for (unsigned part = 0; part < kParts; ++part) AddHashed(part, first, hashes);
}

// The part's positions are gathered first, so its table grows once and each slot can be fetched
// a few insertions ahead of its turn.
void CAlarmKeyIndex::AddHashed(unsigned part, std::size_t first, std::span<const std::uint32_t> hashes) {
  Part& table = parts_[part];
  std::vector<std::uint32_t> mine;
  for (std::size_t i = 0; i < hashes.size(); ++i) {
    if (PartOf(hashes[i]) == part) mine.push_back(static_cast<std::uint32_t>(i));
  }
  if (mine.empty()) return;
  Reserve(table, table.size + mine.size());
  const std::size_t mask = table.cells.size() - 1;
  for (std::size_t k = 0; k < std::min(kAhead, mine.size()); ++k) {
    __builtin_prefetch(&table.cells[hashes[mine[k]] & mask]);
  }
  for (std::size_t k = 0; k < mine.size(); ++k) {
    if (k + kAhead < mine.size()) __builtin_prefetch(&table.cells[hashes[mine[k + kAhead]] & mask]);
    Insert(table, first + mine[k], hashes[mine[k]]);
  }
}

std::optional<std::size_t> CAlarmKeyIndex::Find(ConstBytes alarm) const {
  const std::uint32_t hash = KeyHash(alarm);
  const Part& part = parts_[PartOf(hash)];
  if (part.cells.empty()) return std::nullopt;
  const std::uint64_t slot = part.cells[SlotOf(part, alarm, hash)];
  if (slot == 0) return std::nullopt;
  return SlotPosition(slot);
}

}  // namespace korv
