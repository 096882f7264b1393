/*
 * Holds the waiting alarms in a deque and rewrites the whole file after each Add and Keep. TakeAll
 * only empties the deque, so the file still lists what was taken until the next save. The
 * constructor reads back as many whole records as the file holds.
 */
#include "app/core/PendingAlarms.h"

#include <cstdio>
#include <vector>

#include "store/files/FolderJoin.h"
#include "store/files/SafeStdioFile.h"
#include "store/files/WholeFile.h"

namespace korv {
namespace {

constexpr unsigned kReadFlags = FileMode::modeRead | FileMode::shareDenyWrite | FileMode::typeBinary;
constexpr unsigned kWriteFlags =
    FileMode::modeCreate | FileMode::modeWrite | FileMode::shareExclusive | FileMode::typeBinary;

}  // namespace

CPendingAlarms::CPendingAlarms(const std::string& folder)
    : path_(folder.empty() ? std::string(kPendingAlarmsFileName) : JoinFolder(folder, kPendingAlarmsFileName)) {
  const std::vector<std::uint8_t> bytes = ReadWholeFile(path_, kReadFlags, WholeFileOpen::kTry).bytes;
  // A trailing piece shorter than a record is dropped: 80 bytes give two 36-byte records, and the
  // 8 bytes left over are ignored.
  for (std::size_t at = 0; at + kAlarmRecordSize <= bytes.size(); at += kAlarmRecordSize) {
    AlarmRecord alarm{};
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), kAlarmRecordSize, alarm.begin());
    alarms_.push_back(alarm);
  }
}

void CPendingAlarms::Add(const AlarmRecord& alarm) {
  alarms_.push_back(alarm);
  Save();
}

std::deque<AlarmRecord> CPendingAlarms::TakeAll() {
  std::deque<AlarmRecord> taken;
  taken.swap(alarms_);
  return taken;
}

void CPendingAlarms::Keep(std::deque<AlarmRecord> alarms) {
  // The put-back alarms go first: if TakeAll gave A and B, then C was added, Keep({B}) leaves B,
  // C.
  alarms.insert(alarms.end(), alarms_.begin(), alarms_.end());
  alarms_.swap(alarms);
  Save();
}

// The whole list is written to a new file that then takes the old one's name, so a failed write
// (a full disk) leaves the last good copy in place.
void CPendingAlarms::Save() {
  // An empty list leaves no file, so the next run starts with nothing waiting.
  if (alarms_.empty()) {
    std::remove(path_.c_str());
    saveFailed_ = false;
    return;
  }
  std::vector<std::uint8_t> bytes;
  bytes.reserve(alarms_.size() * kAlarmRecordSize);
  for (const AlarmRecord& a : alarms_) bytes.insert(bytes.end(), a.begin(), a.end());
  const std::string temporary = path_ + ".new";
  CSafeStdioFile file;
  file.SetCreatePermissions(0600);
  // SetLength(0) drops whatever an earlier temporary left behind before the list is written.
  bool saved = file.TryOpen(temporary, kWriteFlags) && file.SetLength(0) &&
               file.WriteWholeAt(0, bytes.data(), bytes.size());
  file.Close();
  saved = saved && std::rename(temporary.c_str(), path_.c_str()) == 0;
  if (!saved) std::remove(temporary.c_str());
  // The failure is logged only once for a run of failures; a later successful save clears the
  // flag.
  if (!saved && !saveFailed_) {
    AppendFileErrorLine(FileErrorStamp() + path_ + ": " + std::to_string(alarms_.size()) +
                        " waiting alarms kept in memory only (the file cannot be written)\r\n");
  }
  saveFailed_ = !saved;
}

}  // namespace korv
