#pragma once
// Many alarms of one site for the tests that enter them in numbers: alarm i of a run is of site
// AB12345, one a minute from 1 February 2024 00:00, as a stored message or a coded alarm line.

#include <cstdio>
#include <string>
#include <vector>

#include "app/support/AlarmWorld.h"

namespace korv::test {

inline PayloadTime MinuteTimeOf(int i) { return {i % 60, (i / 60) % 24, 1 + i / 1440, 2, 24}; }

inline std::vector<std::uint8_t> MinuteMessageOf(int i) {
  const PayloadTime t = MinuteTimeOf(i);
  char hhmm[8];
  std::snprintf(hhmm, sizeof hhmm, "%02d:%02d ", t.hour, t.minute);
  return MessageRecord("+440000000000", hhmm + PayloadText(PayloadBytes("AB12345", 1, 4, t, 0)));
}

inline std::string MinuteLineOf(int i) { return "ALARM " + PayloadText(PayloadBytes("AB12345", 1, 4, MinuteTimeOf(i), 0)); }

}  // namespace korv::test
