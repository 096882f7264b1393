#pragma once
// What other instances on the same data folder appended to the alarm store since a list last
// read it. A list knows the store up to where its load read it and its own appends wrote; two
// receivers that take the same stored message (or a peer's alarm the list has not reloaded yet)
// would otherwise both enter it. Under the store's exclusive lock, before an append, the records
// beyond that point are read (only those: the work stays bounded by what the peers wrote) and
// their duplicate keys kept, so the next append does not read them again.

#include <cstdint>
#include <vector>

#include "app/core/AlarmKeyIndex.h"
#include "app/core/AlarmRecord.h"

namespace korv {

class CAlarmStoreFile;

class CPeerAppends {
 public:
  // known: the store's length the list stands for (whole records).
  explicit CPeerAppends(std::int64_t known = 0);
  CPeerAppends(const CPeerAppends&) = delete;
  CPeerAppends& operator=(const CPeerAppends&) = delete;

  // A load read the store up to known: nothing before it is a peer's any more.
  void Reset(std::int64_t known);
  // Reads the records between the known length and the store's end (the store is held
  // exclusively) and keeps their keys. False when they cannot be read.
  bool CatchUp(CAlarmStoreFile& store);
  // Whether a record caught up with has the alarm's duplicate key.
  bool Hold(const AlarmRecord& alarm) const { return keys_.Find(alarm).has_value(); }
  // The list's own record went in at offset, just after the records caught up with.
  void Appended(std::int64_t offset);

  std::int64_t Known() const { return known_; }
  std::size_t Count() const { return alarms_.size(); }

 private:
  std::int64_t known_;
  std::vector<AlarmRecord> alarms_;
  CAlarmKeyIndex keys_;
};

// The length of the whole records of the store at path; 0 when it is missing.
std::int64_t AlarmStoreWholeLength(const std::string& path);

}  // namespace korv
