#include "app/core/AlarmStoreFile.h"

#include "store/files/FolderUtils.h"
#include "store/files/RecordQueueFile.h"
#include "store/files/WholeFile.h"

namespace korv {

std::vector<std::uint8_t> ReadWholeAlarmStore(const std::string& path) {
  return ReadWholeFile(path, FileMode::modeRead | FileMode::shareDenyNone | FileMode::typeBinary).AllOrNothing();
}

unsigned CAlarmStoreFile::OpenFlags(bool create) const {
  unsigned flags = FileMode::modeReadWrite | FileMode::shareExclusive | FileMode::typeBinary;
  // Never truncate: another instance may have made the file since we looked.
  if (create && !FileExists(path_)) flags |= FileMode::modeCreate | FileMode::modeNoTruncate;
  return flags;
}

bool CAlarmStoreFile::Open(bool create) { return file_.Open(path_, OpenFlags(create)); }

bool CAlarmStoreFile::TryOpen(bool create) { return file_.TryOpen(path_, OpenFlags(create)); }

bool CAlarmStoreFile::OpenAtOnce(bool create) { return file_.OpenAtOnce(path_, OpenFlags(create)); }

std::int64_t CAlarmStoreFile::AppendRecord(const AlarmStoreRecord& record) {
  const std::int64_t end = End();
  if (end < 0) return -1;
  const std::int64_t offset = end - end % static_cast<std::int64_t>(kAlarmStoreRecordSize);
  if (offset < end) {
    std::vector<std::uint8_t> torn(static_cast<std::size_t>(end - offset));
    if (file_.Seek(offset, SEEK_SET) == offset) file_.Read(torn.data(), torn.size());
    LogTornTail(file_.GetFilePath(), offset, torn);
    file_.SetLength(offset);
  }
  return file_.WriteWholeAt(offset, record.data(), record.size()) ? offset : -1;
}

bool CAlarmStoreFile::ReadRecord(std::int64_t offset, AlarmStoreRecord& record) {
  return file_.Seek(offset, SEEK_SET) == offset && file_.Read(record.data(), record.size()) == record.size();
}

bool CAlarmStoreFile::WriteRecord(std::int64_t offset, const AlarmStoreRecord& record) {
  return file_.Seek(offset, SEEK_SET) == offset && file_.Write(record.data(), record.size());
}

}  // namespace korv
