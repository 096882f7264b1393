#pragma once
// What the shared files of the alarm road hold, read byte by byte from their stored layouts:
// the alarm store's alarms, the exchange file's alarms, the request file's records and the
// forwarded files, so that a test can count every step of every alarm.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/core/OccurrenceFile.h"
#include "store/files/FixedText.h"
#include "store/support/ByteFiles.h"

namespace korv::test {

// The bodies of the active records of a record file, or a failure when any record is torn or the
// chain does not end exactly at the file's end.
inline ::testing::AssertionResult QueueBodies(const std::string& path, std::vector<std::vector<std::uint8_t>>& bodies) {
  const auto bytes = ReadBytes(path);
  std::size_t at = 0;
  while (at < bytes.size()) {
    if (at + 6 > bytes.size()) return ::testing::AssertionFailure() << path << ": part header at " << at;
    const std::size_t length = ReadU32(ConstBytes(bytes), at + 2);
    if (at + 6 + length > bytes.size()) return ::testing::AssertionFailure() << path << ": part record at " << at;
    if (bytes[at] == 0) bodies.emplace_back(bytes.begin() + at + 6, bytes.begin() + at + 6 + length);
    at += 6 + length;
  }
  return ::testing::AssertionSuccess();
}

// The active requests of one kind in remoterequest.001.
inline std::vector<std::vector<std::uint8_t>> RequestsOfKind(const std::string& path, char kind) {
  std::vector<std::vector<std::uint8_t>> bodies;
  EXPECT_TRUE(QueueBodies(path, bodies));
  std::erase_if(bodies, [kind](const std::vector<std::uint8_t>& b) { return b.empty() || b[0] != static_cast<std::uint8_t>(kind); });
  return bodies;
}

// The call program's jobs of the road's alarms: each SMS and archive download request in
// remoterequest.001 by its kind, site, number and text (the first 205 bytes).
inline std::multiset<std::string> CallJobs(const std::string& path) {
  std::multiset<std::string> jobs;
  for (char kind : {'T', 'A'}) {
    for (const auto& r : RequestsOfKind(path, kind)) jobs.emplace(r.begin(), r.begin() + 205);
  }
  return jobs;
}

// Site id, stamp, type and channel (the first 32 bytes) of each alarm in the store.
inline std::multiset<std::string> StoredAlarmKeys(const std::string& storePath) {
  const auto bytes = ReadBytes(storePath);
  std::multiset<std::string> keys;
  for (std::size_t at = 0; at + 37 <= bytes.size(); at += 37) keys.emplace(bytes.begin() + at + 1, bytes.begin() + at + 33);
  return keys;
}

// Id parts, type, channel and stamp of each record of alarm.occ, with its state in front.
inline std::multiset<std::string> ExchangedAlarms(const std::string& exchangePath) {
  std::multiset<std::string> keys;
  ScanOccurrences(ReadBytes(exchangePath), [&](const OccurrenceSlot& slot) {
    namespace F = OccurrenceField;
    keys.insert(std::to_string(slot.state) + ":" + ReadFixedText(slot.body, F::idPart1, F::idPartSize) +
                ReadFixedText(slot.body, F::idPart2, F::idPartSize) + ":" +
                std::string(slot.body.begin() + F::type, slot.body.begin() + F::stamp + F::stampSize));
    return true;
  });
  return keys;
}

inline std::size_t FilesIn(const std::string& folder) {
  std::size_t n = 0;
  std::error_code error;
  for (const auto& e : std::filesystem::directory_iterator(folder, error)) n += e.is_regular_file() ? 1 : 0;
  return n;
}

// Every element once.
template <typename T>
bool EachOnce(const std::multiset<T>& items) {
  return std::set<T>(items.begin(), items.end()).size() == items.size();
}

}  // namespace korv::test
