#include "app/gui/grid/AlarmSort.h"

#include <algorithm>
#include <string>

#include "store/time/LoggerStamp.h"

namespace korv {
namespace {

// Larger first: -1 when a's value is the larger.
template <typename T>
int LargerFirst(T va, T vb) {
  if (va > vb) return -1;
  if (va < vb) return 1;
  return 0;
}

std::int8_t SignedByte(const AlarmListNode* n, std::size_t field) { return static_cast<std::int8_t>(n->alarm[field]); }

// The weight of a site id character: '_' below every other character, the terminator 0, and
// the others as signed bytes, so a shorter id reads as padded with terminators.
int IdWeight(std::uint8_t c) {
  if (c == '_') return -129;
  return static_cast<signed char>(c);
}

int AsciiLower(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

// Case-insensitive order of two texts; a missing text reads as empty.
int CompareTextsNoCase(const std::string& x, const std::string& y) {
  if (&x == &y) return 0;  // the list keeps one copy of each text
  const std::size_t n = std::max(x.size(), y.size());
  for (std::size_t i = 0; i < n; ++i) {
    const int cx = i < x.size() ? AsciiLower(static_cast<unsigned char>(x[i])) : 0;
    const int cy = i < y.size() ? AsciiLower(static_cast<unsigned char>(y[i])) : 0;
    if (cx != cy) return cx < cy ? -1 : 1;
  }
  return 0;
}

}  // namespace

int CompareAlarmState(const AlarmListNode* a, const AlarmListNode* b, int) {
  return LargerFirst(SignedByte(a, AlarmField::acknowledged), SignedByte(b, AlarmField::acknowledged));
}

int CompareAlarmType(const AlarmListNode* a, const AlarmListNode* b, int) {
  return LargerFirst(SignedByte(a, AlarmField::type), SignedByte(b, AlarmField::type));
}

int CompareChannel(const AlarmListNode* a, const AlarmListNode* b, int) {
  return LargerFirst(SignedByte(a, AlarmField::channel), SignedByte(b, AlarmField::channel));
}

int CompareAlarmTime(const AlarmListNode* a, const AlarmListNode* b, int) {
  return LargerFirst(CLoggerStamp::StampToSeconds(AlarmStamp(a->alarm)), CLoggerStamp::StampToSeconds(AlarmStamp(b->alarm)));
}

int CompareSiteId(const AlarmListNode* a, const AlarmListNode* b, int) {
  // Only a terminator weighs 0, so the first terminator on either side ends the comparison:
  // the bytes after it are never read.
  for (std::size_t i = 0; i < AlarmField::siteIdSize; ++i) {
    const int wx = IdWeight(a->alarm[AlarmField::siteId + i]);
    const int wy = IdWeight(b->alarm[AlarmField::siteId + i]);
    if (wx != wy) return wx < wy ? -1 : 1;
    if (wx == 0) return 0;
  }
  return 0;
}

int CompareChannelName(const AlarmListNode* a, const AlarmListNode* b, int) {
  return CompareTextsNoCase(a->ChannelName(), b->ChannelName());
}

int CompareSiteDescription(const AlarmListNode* a, const AlarmListNode* b, int) {
  return CompareTextsNoCase(a->SiteDescription(), b->SiteDescription());
}

AlarmCompare AlarmColumnComparison(int column) {
  static constexpr AlarmCompare kByColumn[kAlarmGridColumnCount] = {
      CompareAlarmState, CompareSiteId,   CompareAlarmType,      CompareChannel,
      CompareChannelName, CompareAlarmTime, CompareSiteDescription,
  };
  if (column < 0 || column >= kAlarmGridColumnCount) return nullptr;
  return kByColumn[column];
}

bool SortsAlike(int column, const AlarmListNode* a, const AlarmListNode* b) {
  const AlarmCompare compare = AlarmColumnComparison(column);
  if (!compare) return false;
  // The same stamp is the same time: no calendar sums for the alarms that two lists share.
  if (column == 5 && std::equal(a->alarm.begin() + AlarmField::stamp, a->alarm.begin() + AlarmField::stamp + AlarmField::stampSize,
                                b->alarm.begin() + AlarmField::stamp)) {
    return true;
  }
  return compare(a, b, 1) == 0;
}

AlarmSortKey AlarmColumnKey(int column) {
  switch (column) {
    case 0: return [](const AlarmListNode* n) -> std::int64_t { return SignedByte(n, AlarmField::acknowledged); };
    case 2: return [](const AlarmListNode* n) -> std::int64_t { return SignedByte(n, AlarmField::type); };
    case 3: return [](const AlarmListNode* n) -> std::int64_t { return SignedByte(n, AlarmField::channel); };
    case 5: return [](const AlarmListNode* n) -> std::int64_t { return CLoggerStamp::StampToSeconds(AlarmStamp(n->alarm)); };
    default: return nullptr;
  }
}

int CAlarmSortState::Advance(unsigned column, int toggle, int columnCount) {
  int s = column < states_.size() ? states_[column] : 0;
  if (s == 0) {
    s = 1;
  } else if (toggle != 0) {
    s = s == 1 ? 2 : 1;
  }
  for (std::size_t i = 0; i < states_.size() && static_cast<int>(i) < columnCount; ++i) {
    if (i != column) states_[i] = 0;
  }
  if (column < states_.size()) states_[column] = s;
  column_ = static_cast<int>(column);
  return s;
}

}  // namespace korv
