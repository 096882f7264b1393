#include "store/time/LocalDays.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

namespace korv {
namespace {

constexpr std::time_t kLastSecondOfDay = 86399;
constexpr auto kKeptFor = std::chrono::seconds(1);

// A day as mktime gave its midnight, when the whole day has that midnight's offset.
struct DayAnswer {
  bool uniform = false;
  std::tm midnight{};
};

class CLocalDays {
 public:
  const DayAnswer& Day(int year, int month, int day) {
    Forget();
    const int key = (year * 16 + month) * 32 + day;
    auto [it, added] = days_.try_emplace(key);
    if (added) it->second = Ask(year, month, day);
    return it->second;
  }

 private:
  // Whatever the zone was is forgotten once a second and when TZ changes.
  void Forget() {
    const auto now = std::chrono::steady_clock::now();
    const char* tz = std::getenv("TZ");
    const bool tzSame = (tz != nullptr) == tzSet_ && (!tz || tz_ == tz);
    if (tzSame && now - since_ < kKeptFor) return;
    days_.clear();
    since_ = now;
    tzSet_ = tz != nullptr;
    tz_ = tz ? tz : "";
  }

  // Uniform: midnight exists as itself, and the day's last second is 23:59:59 of the same day
  // with the same offset, daylight-saving flag and zone name.
  static DayAnswer Ask(int year, int month, int day) {
    DayAnswer answer;
    std::tm& m = answer.midnight;
    m.tm_year = year;
    m.tm_mon = month;
    m.tm_mday = day;
    m.tm_isdst = -1;
    const std::time_t start = std::mktime(&m);
    if (start == static_cast<std::time_t>(-1) || m.tm_year != year || m.tm_mon != month || m.tm_mday != day ||
        m.tm_hour != 0 || m.tm_min != 0 || m.tm_sec != 0) {
      return answer;
    }
    const std::time_t last = start + kLastSecondOfDay;
    std::tm end{};
    if (!localtime_r(&last, &end)) return answer;
    answer.uniform = end.tm_mday == day && end.tm_hour == 23 && end.tm_min == 59 && end.tm_sec == 59 &&
                     end.tm_gmtoff == m.tm_gmtoff && end.tm_isdst == m.tm_isdst && SameZone(end, m);
    return answer;
  }

  static bool SameZone(const std::tm& a, const std::tm& b) {
    return a.tm_zone == b.tm_zone || (a.tm_zone && b.tm_zone && std::strcmp(a.tm_zone, b.tm_zone) == 0);
  }

  std::unordered_map<int, DayAnswer> days_;
  std::chrono::steady_clock::time_point since_{};
  bool tzSet_ = false;
  std::string tz_;
};

bool WithinDay(const std::tm& tm) {
  constexpr int kYears = 8000;  // from 1900 on, far enough for any stamp, near enough for the key
  return tm.tm_isdst < 0 && tm.tm_year >= 0 && tm.tm_year < kYears && tm.tm_hour >= 0 && tm.tm_hour <= 23 && tm.tm_min >= 0 && tm.tm_min <= 59 &&
         tm.tm_sec >= 0 && tm.tm_sec <= 59 && tm.tm_mon >= 0 && tm.tm_mon <= 11 && tm.tm_mday >= 1 &&
         tm.tm_mday <= 31;
}

}  // namespace

bool NormaliseLocalTime(std::tm& tm) {
  if (WithinDay(tm)) {
    thread_local CLocalDays days;
    const DayAnswer& day = days.Day(tm.tm_year, tm.tm_mon, tm.tm_mday);
    if (day.uniform) {
      const std::tm time = tm;
      tm = day.midnight;
      tm.tm_hour = time.tm_hour;
      tm.tm_min = time.tm_min;
      tm.tm_sec = time.tm_sec;
      return true;
    }
  }
  return std::mktime(&tm) != static_cast<std::time_t>(-1);
}

}  // namespace korv
