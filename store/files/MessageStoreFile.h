#pragma once
// The store of received text messages (msgstore.sms in the data folder). Another program of the
// suite appends one 220-byte record per message; this program walks the store when its watcher
// sees the file change and deletes each record that it decoded into an alarm. The walk reads the
// file itself, not a memory copy, in large pieces, and in goes of a limited time (one a timer
// second), so that a huge store never holds the program up.

#include <chrono>
#include <string>

#include "store/files/FileWatcher.h"
#include "store/tables/HexPairTable.h"
#include "store/files/RecordQueueFile.h"

namespace korv {

constexpr const char* kMessageStoreFileName = "msgstore.sms";
constexpr std::size_t kStoredMessageSize = 220;
constexpr std::size_t kStoredMessageTextOffset = 0;      // the text the two records compare at 0
constexpr std::size_t kStoredMessageTextSize = 23;
constexpr std::size_t kStoredMessageSenderOffset = 23;   // sender's telephone number
constexpr std::size_t kStoredMessageSenderSize = 32;

class CMessageStoreFile : public CRecordQueueFile, public CHexPairTable, public CFileWatcher {
 public:
  // The store in the data folder; its watcher starts with no remembered time.
  CMessageStoreFile(const std::string& name, const std::string& dataFolder);
  ~CMessageStoreFile() override = default;

  // The record file and its watcher follow the same path.
  void SetPath(const char* name, const char* folder) override;
  using CRecordQueueFile::GetPath;

  // One go of the walk over the 220-byte messages: starts a walk, or goes on with the one that
  // paused (CRecordQueueFile::ResumeWalk). A walk that starts remembers the file as its watcher
  // last saw it.
  std::int64_t WalkOn(Bytes record, std::chrono::milliseconds length);
  // The walk has ended (it opened the file, or found none) and the watcher has seen no change
  // since it began, so the change that asked for it has been dealt with: a file its writer held
  // is walked again the next second. A change seen while the walk paused may have put a message
  // in a reused slot behind the walk's place: the file is then walked again.
  bool WalkCoveredTheChange() const;

  // Byte equality of the whole record.
  int IsSameRecord(Bytes newRecord, ConstBytes stored) override;
  // 220-byte records with equal sender numbers and equal texts at offset 0.
  int IsSameRecordPlain(ConstBytes first, ConstBytes second) override;

 private:
  FileStamp walkStartStamp_;
};

}  // namespace korv
