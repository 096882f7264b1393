// The record chain of a tagged file that failed its checks. The checksum tells that a file is
// damaged, not where; what can still be trusted is the chain itself: records that follow one
// another from the header on, and behind the damage a chain that ends exactly where the file ends
// (a chain taken up at a wrong place runs into payload bytes and almost never lands there).

#include <cstdint>
#include <vector>

#include "store/files/TaggedFile.h"

namespace korv {
namespace {

constexpr std::size_t kFirstRecord = 4;  // the header record
constexpr std::size_t kRecordHeader = 4;

// Where the record at `at` ends, or 0 when none stands there: its header must lie in the file,
// its length hold a payload, and its end lie inside the file.
std::size_t RecordEnd(ConstBytes bytes, std::size_t at) {
  if (!FitsIn(bytes, at, kRecordHeader)) return 0;
  const std::size_t length = ReadU16(bytes, at + 2);
  return length > kRecordHeader && length <= bytes.size() - at ? at + length : 0;
}

// For each place, how many records the chain from there holds when it ends exactly at the file's
// end (0: it does not). The file's end itself holds none.
std::vector<std::int32_t> RecordsToTheEnd(ConstBytes bytes) {
  const std::size_t end = bytes.size();
  std::vector<std::int32_t> toEnd(end + 1, 0);
  for (std::size_t at = end; at-- > kFirstRecord;) {
    const std::size_t next = RecordEnd(bytes, at);
    if (next == end) {
      toEnd[at] = 1;
    } else if (next != 0 && toEnd[next] > 0) {
      toEnd[at] = toEnd[next] + 1;
    }
  }
  return toEnd;
}

}  // namespace

bool RecordChainReachesTheEnd(ConstBytes bytes) {
  std::size_t at = kFirstRecord;
  while (at < bytes.size()) {
    at = RecordEnd(bytes, at);
    if (at == 0) return false;
  }
  return at == bytes.size();
}

std::vector<std::size_t> ReadableRecordStarts(ConstBytes bytes) {
  if (bytes.size() <= kFirstRecord) return {};
  const std::vector<std::int32_t> toEnd = RecordsToTheEnd(bytes);
  std::vector<std::size_t> walk;
  for (std::size_t at = kFirstRecord; RecordEnd(bytes, at) != 0; at = RecordEnd(bytes, at)) walk.push_back(at);

  // The place to take the chain up at; the file's end stands for taking none up.
  const std::size_t end = bytes.size();
  std::size_t best = end;
  std::size_t bestWalk = 0;   // records of the walk that end before it
  std::int64_t bestHeld = -1;
  std::size_t walkBefore = 0;
  for (std::size_t at = kFirstRecord; at <= end; ++at) {
    while (walkBefore < walk.size() && RecordEnd(bytes, walk[walkBefore]) <= at) ++walkBefore;
    if (at != end && toEnd[at] == 0) continue;
    const std::int64_t held = static_cast<std::int64_t>(walkBefore) + toEnd[at];
    if (held >= bestHeld) {
      best = at;
      bestWalk = walkBefore;
      bestHeld = held;
    }
  }
  std::vector<std::size_t> starts(walk.begin(), walk.begin() + static_cast<std::ptrdiff_t>(bestWalk));
  for (std::size_t at = best; at != end; at = RecordEnd(bytes, at)) starts.push_back(at);
  return starts;
}

}  // namespace korv
