#include "app/core/PeerAppends.h"

#include <sys/stat.h>

#include <algorithm>

#include "app/core/AlarmStoreFile.h"
#include "store/files/PathLookup.h"

namespace korv {
namespace {

std::int64_t WholeRecords(std::int64_t length) {
  return length - length % static_cast<std::int64_t>(kAlarmStoreRecordSize);
}

}  // namespace

std::int64_t AlarmStoreWholeLength(const std::string& path) {
  struct stat st;
  return StatPathCase(path, st) ? WholeRecords(st.st_size) : 0;
}

CPeerAppends::CPeerAppends(std::int64_t known)
    : known_(known), keys_([this](std::size_t position) { return ConstBytes(alarms_[position]); }) {}

void CPeerAppends::Reset(std::int64_t known) {
  known_ = known;
  alarms_.clear();
  keys_.Clear();
}

bool CPeerAppends::CatchUp(CAlarmStoreFile& store) {
  const std::int64_t length = store.End();
  if (length < 0) return false;
  const std::int64_t end = WholeRecords(length);
  // A store made anew behind the list's back (restored, replaced) is read from its new end on.
  if (end <= known_) {
    known_ = end;
    return true;
  }
  // Each piece counts once read: a read that fails later reads on from there at the next append.
  return store.ReadRecords(known_, end, [this](ConstBytes records) {
    for (std::size_t at = 0; at < records.size(); at += kAlarmStoreRecordSize) {
      AlarmRecord& alarm = alarms_.emplace_back();
      std::copy_n(records.begin() + static_cast<std::ptrdiff_t>(at + kAlarmStoreAlarm), kAlarmRecordSize, alarm.begin());
      keys_.Add(alarms_.size() - 1);
    }
    known_ += static_cast<std::int64_t>(records.size());
  });
}

void CPeerAppends::Appended(std::int64_t offset) {
  if (offset == known_) known_ += static_cast<std::int64_t>(kAlarmStoreRecordSize);
}

}  // namespace korv
