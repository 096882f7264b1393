#pragma once
// A listed alarm's site id and channel as a fixed-size key: the id's bytes up to its terminator,
// zero after it (a stored record may hold anything there), and the channel. A load meets each
// site and channel many times; a key built from the record's bytes costs no text and no
// allocation, and its hash reads four words.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "app/core/AlarmRecord.h"

namespace korv {

class CAlarmSiteKey {
 public:
  CAlarmSiteKey() = default;  // no key: all zero
  // The key of the alarm's site whatever its channel.
  static CAlarmSiteKey WholeSite(ConstBytes alarm) {
    CAlarmSiteKey key(alarm);
    key.words_[3] = kWholeSite;
    return key;
  }
  explicit CAlarmSiteKey(ConstBytes alarm) {
    static_assert(AlarmField::siteIdSize == 3 * sizeof(std::uint64_t));
    char id[AlarmField::siteIdSize] = {};
    const char* stored = reinterpret_cast<const char*>(alarm.data() + AlarmField::siteId);
    std::copy_n(stored, strnlen(stored, AlarmField::siteIdSize), id);
    std::memcpy(words_.data(), id, sizeof id);
    words_[3] = AlarmChannel(alarm);
  }
  // Word by word: a load compares a key for each of a million alarms.
  bool operator==(const CAlarmSiteKey& other) const {
    return words_[0] == other.words_[0] && words_[1] == other.words_[1] && words_[2] == other.words_[2] &&
           words_[3] == other.words_[3];
  }

  struct Hash {
    std::size_t operator()(const CAlarmSiteKey& key) const {
      std::uint64_t h = 0;
      for (std::uint64_t word : key.words_) h = (h ^ word) * 0x9E3779B97F4A7C15ULL;
      return static_cast<std::size_t>(h ^ (h >> 31));
    }
  };

 private:
  static constexpr std::uint64_t kWholeSite = 0x100;  // above every channel byte
  std::array<std::uint64_t, 4> words_{};
};

}  // namespace korv
