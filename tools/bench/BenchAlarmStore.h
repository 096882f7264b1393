#pragma once
// An alarm store for benchmarks: count records in arrival order, cycling over the sites of a
// bench world (see SiteIdOf), the types and four channels, one second apart.

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "app/core/AlarmRecord.h"
#include "tools/bench/BenchSiteWorld.h"

namespace korv::bench {

struct BenchStoreShape {
  int count;
  int sites;
  int perGroup;
  int year;                // two digits
  bool acknowledgeThirds;  // every third alarm acknowledged
};

inline void WriteBenchAlarmStore(const std::string& path, const BenchStoreShape& shape) {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(shape.count) * kAlarmStoreRecordSize, 0);
  for (int i = 0; i < shape.count; ++i) {
    AlarmFields f;
    f.siteId = SiteIdOf(i % shape.sites, shape.perGroup);
    f.stamp = {static_cast<std::uint8_t>(i % 60), static_cast<std::uint8_t>(i / 60 % 60), 10,
               static_cast<std::uint8_t>(1 + i / 3600 % 28), 11, static_cast<std::uint8_t>(shape.year)};
    f.type = static_cast<std::uint8_t>(1 + i % 71);
    f.channel = static_cast<std::uint8_t>(i % 4);
    f.acknowledged = shape.acknowledgeThirds && i % 3 == 0;
    AlarmRecord a = MakeAlarmRecord(f);
    std::copy(a.begin(), a.end(), bytes.begin() + static_cast<std::ptrdiff_t>(i * kAlarmStoreRecordSize + 1));
  }
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace korv::bench
