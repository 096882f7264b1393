#pragma once
// The exchange file alarm.occ in the "gisxport" folder of the data folder: a plain sequence of
// records (no file header), created by the first write and never shrunk. The object also watches
// the file's last-write time; its own writes re-arm the watcher so they are not reported back.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/core/OccurrenceRecord.h"
#include "store/files/FileWatcher.h"
#include "store/files/RecordQueueFile.h"

namespace korv {

class CFileWindow;

constexpr const char* kOccurrenceFolderName = "gisxport";
constexpr const char* kOccurrenceFileName = "alarm.occ";

// One record met by a scan: where its header starts, its header and (when whole) its body.
struct OccurrenceSlot {
  std::int64_t offset = 0;
  std::uint32_t length = 0;
  std::uint8_t state = 0;
  bool hasBody = false;  // a record of length 120 (only whole records are visited)
  ConstBytes body;
};

// Walks the whole records of a file image. A record of another length is stepped over by its
// own length; a length below the header's 6 bytes ends the scan (it cannot reach a next record).
// The visitor answers false to stop. Answers where the whole records end (a part record from a
// write cut short starts there), the image's size when a short length ended the scan, or -1
// when the visitor stopped it. Over a window of a file, a read that fails ends the scan too
// (the window tells so).
std::int64_t ScanOccurrences(ConstBytes file, const std::function<bool(const OccurrenceSlot&)>& visit);
std::int64_t ScanOccurrences(CFileWindow& file, const std::function<bool(const OccurrenceSlot&)>& visit);

// How a record is written for an alarm that may have one already.
enum class OccurrenceWrite {
  kOverSame,       // over the alarm's record (unless it is done), else the last free slot, else at the end
  kUnlessPresent,  // nothing when the file holds a record of the alarm in any state: for a write
                   // that may have been made before the program ended
};

class COccurrenceFile : public CFileWatcher {
 public:
  // Makes the "gisxport" folder below the data folder when it is missing.
  explicit COccurrenceFile(const std::string& dataFolder);
  ~COccurrenceFile() override = default;

  // Writes the record as `how` says; the "gisxport" folder is made again when it has gone. The
  // file is scanned in pieces under the exclusive lock. wait: the file layer's retries, or one
  // quick try at the open and the lock. True when the record is in the file. written, when given,
  // receives the file, without its lock, for a force to come (WrittenFile.h), with the record's
  // bytes as its ranges (also when the record was there already).
  bool WriteRecord(ConstBytes body, std::uint8_t state, FileWait wait = FileWait::kRetry,
                   OccurrenceWrite how = OccurrenceWrite::kOverSame, WrittenFile* written = nullptr);
  // Every remote acknowledgement (state 1) in file order, left as it is: the acknowledgement's own
  // step marks it done once the store holds it. While another program holds the file: one quick
  // try, nothing read, and the next check reports a change again.
  std::vector<OccurrenceBody> ReadAcknowledged();

  const std::string& FilePath() const { return GetPath(); }

 private:
  bool OpenForWrite(CSafeStdioFile& file, FileWait wait);

  std::string folder_;
};

}  // namespace korv
