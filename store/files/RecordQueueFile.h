#pragma once
// A file of records that one program appends and another takes and deletes: each record sits
// behind a 6-byte header {16-bit state (0 active, 1 deleted), 32-bit body length}, with no
// file header and no padding. Peers write and delete records at the same time, so every
// operation opens the file, works and closes it again, records are replaced in place at a fixed
// length and a deletion rewrites only the header. An append holds the exclusive lock for its
// scan and its write and writes header and record in one write; readers share.
//
// Used for the call requests left for the call program (remoterequest.001) and the received
// messages left for this program (msgstore.sms).

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/files/ByteIO.h"
#include "store/files/FileReadAhead.h"
#include "store/files/SafeStdioFile.h"
#include "store/files/WalkSlice.h"

namespace korv {

constexpr std::size_t kQueueHeaderSize = 6;
constexpr std::uint8_t kQueueStateActive = 0;
constexpr std::uint8_t kQueueStateDeleted = 1;

// The end of a file that holds part of a record, cut off rather than kept between whole
// records, as one line of the file layer's error log (FileErrors.txt): its length and position,
// never its bytes (the file may be one that whoever put it there could not read).
void LogTornTail(const std::string& path, std::int64_t position, std::int64_t length);
inline void LogTornTail(const std::string& path, std::int64_t position, ConstBytes torn) {
  LogTornTail(path, position, static_cast<std::int64_t>(torn.size()));
}

// How long an operation waits for a file that a peer holds: the file layer's retries, or one
// quick try for a step that runs again every second (nothing is logged then).
enum class FileWait { kRetry, kQuickTry };
// Opens path with flags as the wait says.
bool OpenWithWait(CSafeStdioFile& file, const std::string& path, unsigned flags, FileWait wait);
// How long an appender waits for its exclusive lock while readers of the moment hold the file.
std::chrono::milliseconds LockWaitOf(FileWait wait);

class CRecordQueueFile {
 public:
  // With a name: path := folder, sub-folder and name joined (missing parts left out).
  CRecordQueueFile(const char* name, const char* folder, const char* subFolder);
  virtual ~CRecordQueueFile();
  CRecordQueueFile(const CRecordQueueFile&) = delete;
  CRecordQueueFile& operator=(const CRecordQueueFile&) = delete;

  // Changes the path only; a file that is open stays open.
  virtual void SetPath(const char* name, const char* folder);
  // Append's test for "this stored record is the new one"; an override may also adjust the new
  // record before it is written. This class never finds an equal record.
  virtual int IsSameRecord(Bytes newRecord, ConstBytes stored);
  // The same test without side effects (byte equality here).
  virtual int IsSameRecordPlain(ConstBytes first, ConstBytes second);

  bool OpenExisting(FileWait wait = FileWait::kRetry);
  // Creates a missing file; never truncates one that exists (a peer may have made it meanwhile).
  bool OpenOrCreate(FileWait wait = FileWait::kRetry);

  // Writes the record over an equal one, else into the last deleted slot of its length, else at
  // the end (atEnd: at the end at once). The scan reads the file in pieces, never whole. 1
  // written, 0 the file could not be opened, locked or written. written, when given, receives the
  // file written, without its lock, for a force to come (WrittenFile.h).
  int Append(Bytes record, bool atEnd, FileWait wait = FileWait::kRetry, WrittenFile* written = nullptr);

  // Whether a record of this length holds exactly these bytes, active or deleted (a deleted one
  // was taken by the peer): 1 yes, 0 no or no file, -1 the file could not be read now. found, when
  // given and the answer is 1, receives the file with the record's bytes as its ranges, for a
  // force of what may not be on disk yet (a writer that ended before its force).
  int Holds(ConstBytes record, FileWait wait = FileWait::kRetry, WrittenFile* found = nullptr);

  // A walk over the active records of record.size() bytes: the position of each record's header,
  // -1 at the end. The file stays open from ReadFirst until ReadNext answers -1. A walk without
  // a memory copy reads the file in large pieces, never the whole file at once.
  std::int64_t ReadFirst(Bytes record);
  std::int64_t ReadNext(Bytes record);

  // A walk of the file itself in goes of a limited time, for a file that may be huge: the first
  // call starts a walk, a call after a pause goes on from where the walk stood (from the start
  // again when the file was replaced or cut below that place meanwhile). ReadNext answers
  // kWalkPaused once the go's time is spent; the file is then closed until the next go. A go is
  // made from the timer every second: its open is one quick try, never the file layer's retries.
  static constexpr std::int64_t kWalkPaused = -2;
  std::int64_t ResumeWalk(Bytes record, std::chrono::milliseconds length);
  bool WalkPaused() const { return paused_; }
  // The last go found the file held by a peer: nothing was walked.
  bool WalkFoundTheFileHeld() const { return walkFoundHeld_; }
  void SetWalkClock(CWalkSlice::Clock clock) { walkClock_ = std::move(clock); }

  // Marks the record at position deleted when it is still active, of this length and byte for
  // byte the given record. 1 marked, 0 not. A walk in progress goes on where it was.
  int MarkDeleted(ConstBytes record, std::int64_t position);

  const std::string& GetPath() const { return path_; }
  bool IsOpen() const { return open_; }
  void SetUseMemoryCopy(bool use) { useMemoryCopy_ = use; }

 private:
  void CloseFile();
  void DropMemoryCopy();
  bool LoadMemoryCopy();
  std::int64_t FindWritePosition(Bytes record, bool atEnd);
  std::int64_t NextFromMemory(Bytes record);
  std::int64_t NextFromFile(Bytes record);
  void RepairTruncatedTail(std::int64_t position, ConstBytes header);
  std::int64_t EndWalk();
  std::int64_t PauseWalk();
  bool ReopenPausedWalk();

  std::string path_;
  bool useMemoryCopy_ = true;
  CSafeStdioFile file_;
  bool open_ = false;
  bool haveMemoryCopy_ = false;
  std::vector<std::uint8_t> memory_;  // the whole file, for a walk with useMemoryCopy
  std::int64_t walkPosition_ = 0;
  CFileReadAhead pieces_;         // the file walk's reads
  CWalkSlice slice_;           // the time of a go of ResumeWalk
  CWalkSlice::Clock walkClock_;
  bool paused_ = false;
  bool walkFoundHeld_ = false;
  std::uint64_t walkDevice_ = 0;  // the file a paused walk stood in
  std::uint64_t walkInode_ = 0;
};

}  // namespace korv
