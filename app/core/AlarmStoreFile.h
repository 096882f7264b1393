#pragma once
// Access to the alarm store alarmin.adt. Writers open it exclusively for the time of one change;
// the load opens it shared with other readers and reads it in pieces of whole records.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/core/AlarmRecord.h"
#include "store/files/SafeStdioFile.h"

namespace korv {

// The whole file; empty when it is missing, cannot be opened or reads short.
std::vector<std::uint8_t> ReadWholeAlarmStore(const std::string& path);

// The file up to the length it had when opened, read for a load in pieces of whole records
// under one shared hold (peers read on; their writes wait until it ends), each piece handed to
// take; a part record at the end is not handed. Memory holds one piece, never the whole file.
// The open is one quick try: the loads run on the GUI thread, and a store that a peer holds is
// read at a later second, never waited for. A read that fails or ends short makes the pieces
// handed until then of no use, as a whole read that failed gave nothing.
struct AlarmStorePiece {
  ConstBytes records;
  std::int64_t firstOffset;  // of the piece's first record in the file
  std::size_t storeRecords;  // whole records in the file
};
enum class StoreRead {
  kRead,       // every whole record was handed (none for an empty store)
  kMissing,    // there is no store yet: nothing was ever stored
  kNotOpened,  // held by a peer past the quick try, or not opened for another cause
  kFailed,     // a read failed or ended short
};
// cause, when given, learns the file layer's cause of a store that was not opened.
StoreRead ReadAlarmStoreInPieces(const std::string& path, const std::function<void(const AlarmStorePiece&)>& take,
                                 int* cause = nullptr);

// The most records a store may hold for a load to list them: beyond it (a store grown or planted
// from outside, such as a sparse file of zeros) the list would not fit in memory.
constexpr std::int64_t kMaxListedStoreRecords = 16 * 1024 * 1024;
// True, with a line in the error log, when the store at path holds more records than that.
bool AlarmStoreTooLargeToList(const std::string& path);

class CAlarmStoreFile {
 public:
  explicit CAlarmStoreFile(std::string path) : path_(std::move(path)) {}

  // Exclusive read-write; create: make the file when it does not exist.
  bool Open(bool create);
  // The same with one quick try (a few milliseconds at most) and nothing logged: for the entry
  // of new alarms, which tries again the next second while a peer holds the store.
  bool TryOpen(bool create);
  // One attempt, no pause and nothing logged: is the store free now?
  bool OpenAtOnce(bool create);
  int LastCause() const { return file_.LastCause(); }
  int Fd() const { return file_.Fd(); }
  void Close() { file_.Close(); }
  // The store as written, without its lock, for a force to come (WrittenFile.h).
  WrittenFile HandOverWritten() { return file_.HandOverWritten(); }
  std::int64_t End() { return file_.SeekToEnd(); }
  bool ReadRecord(std::int64_t offset, AlarmStoreRecord& record);
  // The whole records from offset first to offset end, handed to take in pieces of many records;
  // false when a read fails or ends short.
  bool ReadRecords(std::int64_t first, std::int64_t end, const std::function<void(ConstBytes records)>& take);
  bool WriteRecord(std::int64_t offset, const AlarmStoreRecord& record);
  // Adds the records (whole ones, one after the other) at the end in one write: the offset the
  // first was stored at, or -1 when none was stored (the file is then as it was). A part record
  // at the end (from a write cut short) is cut off and logged, so every record starts on a
  // multiple of the record size. beforeWrite, when given, learns the offset while the store is
  // held, before the records are written, and may refuse them (false: nothing is written).
  std::int64_t AppendRecords(ConstBytes records, const std::function<bool(std::int64_t offset)>& beforeWrite = {});
  std::int64_t AppendRecord(const AlarmStoreRecord& record) { return AppendRecords(record); }

 private:
  unsigned OpenFlags(bool create) const;

  std::string path_;
  CSafeStdioFile file_;
};

}  // namespace korv
