/*
 * Reads and writes the alarm store as a run of 37-byte records. Loads open it shared and walk it
 * in pieces of whole records through one reused buffer. CAlarmStoreFile opens it exclusively for
 * one change and appends, reads or rewrites records at given offsets. An append first cuts a torn
 * tail, so every record starts on a multiple of the record size.
 */
#include "app/core/AlarmStoreFile.h"

#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "store/files/PathLookup.h"
#include "store/files/RecordQueueFile.h"
#include "store/files/WholeFile.h"
#include "store/text/LogText.h"

namespace korv {

std::vector<std::uint8_t> ReadWholeAlarmStore(const std::string& path) {
  return ReadWholeFile(path, FileMode::modeRead | FileMode::shareDenyNone | FileMode::typeBinary).AllOrNothing();
}

namespace {

// 65,536 records of 37 bytes make a piece of about 2.4 MB.
constexpr std::int64_t kPieceRecords = 64 * 1024;  // 2.4 MB

// The whole records from offset first to offset end of an open store, handed to take in pieces;
// false when a read fails or ends short.
bool ReadRecordsInPieces(const CSafeStdioFile& file, std::int64_t first, std::int64_t end,
                         const std::function<void(ConstBytes records, std::int64_t firstOffset)>& take) {
  constexpr auto kRecord = static_cast<std::int64_t>(kAlarmStoreRecordSize);
  // The division drops a part record at the end, and an end at or before first gives none. For
  // example, 100 bytes from 0 give 2 records, and the last 26 bytes are never read.
  const std::int64_t records = end > first ? (end - first) / kRecord : 0;
  // Sized for the first piece and reused for every later one. An empty range allocates nothing.
  std::vector<std::uint8_t> piece(static_cast<std::size_t>(std::min<std::int64_t>(records, kPieceRecords)) *
                                  kAlarmStoreRecordSize);
  for (std::int64_t done = 0; done < records; done += kPieceRecords) {
    const auto bytes = static_cast<std::size_t>(std::min<std::int64_t>(records - done, kPieceRecords)) *
                       kAlarmStoreRecordSize;
    const std::int64_t offset = first + done * kRecord;
    if (!file.ReadWholeAt(offset, piece.data(), bytes)) return false;
    // The span points into the reused buffer, so take must copy what it keeps before the next
    // piece overwrites it.
    take(ConstBytes(piece.data(), bytes), offset);
  }
  return true;
}

}  // namespace

StoreRead ReadAlarmStoreInPieces(const std::string& path, const std::function<void(const AlarmStorePiece&)>& take,
                                 int* cause) {
  CSafeStdioFile file;
  if (!file.TryOpen(path, FileMode::modeRead | FileMode::shareDenyNone | FileMode::typeBinary)) {
    if (cause) *cause = file.LastCause();
    // Only a missing file counts as kMissing. Any other failed open, such as a peer's hold, is
    // kNotOpened.
    return file.LastCause() == kCauseFileNotFound ? StoreRead::kMissing : StoreRead::kNotOpened;
  }
  const std::int64_t length = file.GetLength();
  if (length < 0) return StoreRead::kFailed;
  // Counted once from the length at opening, and the read stops at that length.
  const auto whole = static_cast<std::size_t>(length) / kAlarmStoreRecordSize;
  const bool read = ReadRecordsInPieces(file, 0, length, [&](ConstBytes records, std::int64_t firstOffset) {
    take(AlarmStorePiece{records, firstOffset, whole});
  });
  return read ? StoreRead::kRead : StoreRead::kFailed;
}

bool AlarmStoreTooLargeToList(const std::string& path) {
  struct stat st;
  if (!StatPathCase(path, st)) return false;
  const std::int64_t records = st.st_size / static_cast<std::int64_t>(kAlarmStoreRecordSize);
  // A store within the limit, or one whose size cannot be read, gives false with nothing logged.
  if (records <= kMaxListedStoreRecords) return false;
  AppendFileErrorLine(FileErrorStamp() + LogText(path) + ": " + std::to_string(records) + " alarms, more than the " +
                      std::to_string(kMaxListedStoreRecords) + " a list can hold: none listed\r\n");
  return true;
}

unsigned CAlarmStoreFile::OpenFlags(bool create) const {
  unsigned flags = FileMode::modeReadWrite | FileMode::shareExclusive | FileMode::typeBinary;
  // Made when it is not there, never truncated: the open takes the file that is there first.
  if (create) flags |= FileMode::modeCreate | FileMode::modeNoTruncate;
  return flags;
}

bool CAlarmStoreFile::Open(bool create) { return file_.Open(path_, OpenFlags(create)); }

bool CAlarmStoreFile::TryOpen(bool create) { return file_.TryOpen(path_, OpenFlags(create)); }

bool CAlarmStoreFile::OpenAtOnce(bool create) { return file_.OpenAtOnce(path_, OpenFlags(create)); }

std::int64_t CAlarmStoreFile::AppendRecords(ConstBytes records, const std::function<bool(std::int64_t offset)>& beforeWrite) {
  const std::int64_t end = End();
  if (end < 0) return -1;
  // Rounds the end down to a record boundary. For example, an end of 80 gives offset 74, and the 6
  // trailing bytes are logged and cut off.
  const std::int64_t offset = end - end % static_cast<std::int64_t>(kAlarmStoreRecordSize);
  if (offset < end) {
    LogTornTail(file_.GetFilePath(), offset, end - offset);
    file_.SetLength(offset);
  }
  // A refusal returns -1 after any torn tail has already been cut.
  if (beforeWrite && !beforeWrite(offset)) return -1;
  // The store ends at offset now, and stays so while it is held.
  return file_.WriteWholeAt(offset, records.data(), records.size(), offset) ? offset : -1;
}

bool CAlarmStoreFile::ReadRecords(std::int64_t first, std::int64_t end,
                                  const std::function<void(ConstBytes records)>& take) {
  return ReadRecordsInPieces(file_, first, end, [&take](ConstBytes records, std::int64_t) { take(records); });
}

bool CAlarmStoreFile::ReadRecord(std::int64_t offset, AlarmStoreRecord& record) {
  // True only when the seek lands exactly on offset and the whole record is read. A short read
  // gives false.
  return file_.Seek(offset, SEEK_SET) == offset && file_.Read(record.data(), record.size()) == record.size();
}

bool CAlarmStoreFile::WriteRecord(std::int64_t offset, const AlarmStoreRecord& record) {
  // Needs the seek to land exactly on offset before the record is written in place.
  return file_.Seek(offset, SEEK_SET) == offset && file_.Write(record.data(), record.size());
}

}  // namespace korv
