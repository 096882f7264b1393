#pragma once
// Alarm records and alarm store records built byte by byte from the stored layout, so that the
// tests compare files with what sibling programs expect rather than with the code under test.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "app/core/AlarmRecord.h"

namespace korv::test {

using StampBytes = std::array<std::uint8_t, 6>;  // second, minute, hour, day, month, year % 100

inline AlarmRecord Alarm(const std::string& site, StampBytes stamp, std::uint8_t type, std::uint8_t channel,
                         std::uint8_t acknowledged = 0, std::uint8_t fromMessage = 0) {
  AlarmRecord a{};
  std::copy(site.begin(), site.end(), a.begin());
  std::copy(stamp.begin(), stamp.end(), a.begin() + 24);
  a[30] = type;
  a[31] = channel;
  a[32] = fromMessage;
  a[33] = acknowledged;
  return a;
}

inline std::vector<std::uint8_t> StoreRecord(const AlarmRecord& alarm, std::uint8_t deleted = 0) {
  std::vector<std::uint8_t> r{deleted};
  r.insert(r.end(), alarm.begin(), alarm.end());
  return r;
}

inline std::vector<std::uint8_t> StoreFile(std::initializer_list<std::vector<std::uint8_t>> records) {
  std::vector<std::uint8_t> out;
  for (const auto& r : records) out.insert(out.end(), r.begin(), r.end());
  return out;
}

}  // namespace korv::test
