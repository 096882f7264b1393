#pragma once
// Site and alarm counts of a benchmark run: the built-in pairs, or the ones given in the
// environment (KORV_BENCH_SITES and KORV_BENCH_ALARMS, each a comma-separated list; every site
// count is run with every alarm count).

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace korv::bench {

inline std::vector<std::int64_t> CountsFrom(const char* variable, std::vector<std::int64_t> fallback) {
  const char* text = std::getenv(variable);
  if (!text || !*text) return fallback;
  std::vector<std::int64_t> counts;
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) counts.push_back(std::stoll(item));
  return counts;
}

// Pairs {sites, alarms}: given ones cross every site count with every alarm count.
inline std::vector<std::pair<std::int64_t, std::int64_t>> SiteAlarmPairs(
    std::vector<std::pair<std::int64_t, std::int64_t>> builtIn) {
  if (!std::getenv("KORV_BENCH_SITES") && !std::getenv("KORV_BENCH_ALARMS")) return builtIn;
  std::vector<std::pair<std::int64_t, std::int64_t>> pairs;
  for (std::int64_t sites : CountsFrom("KORV_BENCH_SITES", {builtIn.front().first})) {
    for (std::int64_t alarms : CountsFrom("KORV_BENCH_ALARMS", {builtIn.front().second})) pairs.push_back({sites, alarms});
  }
  return pairs;
}

}  // namespace korv::bench
