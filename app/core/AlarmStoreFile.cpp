#include "app/core/AlarmStoreFile.h"

#include "store/files/FolderUtils.h"

namespace korv {

std::vector<std::uint8_t> ReadWholeAlarmStore(const std::string& path) {
  std::vector<std::uint8_t> bytes;
  CSafeStdioFile file;
  if (!file.Open(path, FileMode::modeRead | FileMode::shareDenyNone | FileMode::typeBinary)) return bytes;
  std::int64_t length = file.GetLength();
  if (length <= 0) return bytes;
  bytes.resize(static_cast<std::size_t>(length));
  if (file.Read(bytes.data(), bytes.size()) != bytes.size()) bytes.clear();
  return bytes;
}

bool CAlarmStoreFile::Open(bool create) {
  unsigned flags = FileMode::modeReadWrite | FileMode::shareExclusive | FileMode::typeBinary;
  // Never truncate: another instance may have made the file since we looked.
  if (create && !FileExists(path_)) flags |= FileMode::modeCreate | FileMode::modeNoTruncate;
  return file_.Open(path_, flags);
}

bool CAlarmStoreFile::ReadRecord(std::int64_t offset, AlarmStoreRecord& record) {
  return file_.Seek(offset, SEEK_SET) == offset && file_.Read(record.data(), record.size()) == record.size();
}

bool CAlarmStoreFile::WriteRecord(std::int64_t offset, const AlarmStoreRecord& record) {
  return file_.Seek(offset, SEEK_SET) == offset && file_.Write(record.data(), record.size());
}

}  // namespace korv
