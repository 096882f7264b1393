#pragma once
// Alarms of finished calls that could not be stored yet (the store was held by a peer or the
// disk was full). They wait here, in arrival order, and are entered again at the next second
// that the store opens, so a capture file can be reused by the next call without an alarm being
// lost. A copy is kept in a file of this instance (a plain sequence of 36-byte alarm records),
// so the wait also outlives the program; the list in memory stays the authority when that file
// cannot be written either.

#include <cstdint>
#include <deque>
#include <string>

#include "app/core/AlarmRecord.h"

namespace korv {

constexpr const char* kPendingAlarmsFileName = "alarmin.pnd";

class CPendingAlarms {
 public:
  // Takes over what an earlier run left in folder/alarmin.pnd (folder empty: the current one).
  explicit CPendingAlarms(const std::string& folder);

  void Add(const AlarmRecord& alarm);
  // Everything waiting, oldest first; the list is empty afterwards until Add or Keep.
  std::deque<AlarmRecord> TakeAll();
  // Puts back what still could not be stored, ahead of anything added meanwhile.
  void Keep(std::deque<AlarmRecord> alarms);

  std::size_t Count() const { return alarms_.size(); }
  const std::string& FilePath() const { return path_; }

 private:
  void Save();

  std::string path_;
  std::deque<AlarmRecord> alarms_;
  bool saveFailed_ = false;  // logged once until a save works again
};

}  // namespace korv
