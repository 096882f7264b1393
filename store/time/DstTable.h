#pragma once
// The daylight-saving changes from which the settings defaults fill their daylight-saving
// periods: 144 slots {day, month, year, offsetMinutes}, "from that day on local time is
// offsetMinutes ahead of standard time". The built-in European rule for 1971..2037 fills the
// first 134 slots; the local zone's own changes (found by walking every day of those years at
// 01:00) then replace them from slot 0 on, so a zone without daylight saving keeps the rule.

#include <array>
#include <cstddef>

namespace korv {

struct DstChange {
  int day = 0;
  int month = 0;           // 1..12
  int year = 0;            // four digits
  int offsetMinutes = 0;   // 60 when daylight saving begins, 0 when it ends

  bool operator==(const DstChange&) const = default;
};

inline constexpr std::size_t kDstSlots = 144;
inline constexpr std::size_t kDstBuiltInChanges = 134;  // 1971..2037, two a year
inline constexpr int kDstFirstYear = 1971;
inline constexpr int kDstLastYear = 2037;

using DstChangeTable = std::array<DstChange, kDstSlots>;

class CDstTable {
 public:
  // Built-in rule, then the zone of the process (TZ) walked from 1 January 1971.
  CDstTable();

  const DstChangeTable& Changes() const { return changes_; }
  const DstChange& operator[](std::size_t i) const { return changes_[i]; }
  // How many slots the local zone's own changes filled (0 in a zone without daylight saving).
  std::size_t ZoneChangeCount() const { return zoneChanges_; }

  // The built-in rule alone: {the day after the last Sunday of March, 60} and {the day after the
  // last Sunday of October, 0} of every year 1971..2037, as real calendar dates.
  static DstChangeTable BuiltInTable();

 private:
  void ApplyLocalZone();

  DstChangeTable changes_{};
  std::size_t zoneChanges_ = 0;
};

}  // namespace korv
