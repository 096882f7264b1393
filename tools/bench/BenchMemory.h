#pragma once
// Memory figures for benchmarks: the peak resident size since a reset (the kernel's high-water
// mark, reset through /proc/self/clear_refs) and the bytes the heap holds.

#include <malloc.h>

#include <cstdint>
#include <fstream>
#include <string>

namespace korv::bench {

inline double StatusMiB(const std::string& key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key + ":", 0) == 0) return std::stod(line.substr(key.size() + 1)) / 1024.0;  // kB
  }
  return 0;
}

// Gives freed heap back and starts a new high-water mark at the present resident size.
inline void ResetPeak() {
  malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
}
inline double PeakMiB() { return StatusMiB("VmHWM"); }
inline double ResidentMiB() { return StatusMiB("VmRSS"); }

inline std::int64_t HeapBytes() {
  struct mallinfo2 m = mallinfo2();
  return static_cast<std::int64_t>(m.uordblks + m.hblkhd);
}

}  // namespace korv::bench
