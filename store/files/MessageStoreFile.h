#pragma once
// The store of received text messages (msgstore.sms in the data folder). Another program of the
// suite appends one 220-byte record per message; this program walks the store when its watcher
// sees the file change and deletes each record that it decoded into an alarm. The walk reads the
// file itself, not a memory copy.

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

  // Byte equality of the whole record.
  int IsSameRecord(Bytes newRecord, ConstBytes stored) override;
  // 220-byte records with equal sender numbers and equal texts at offset 0.
  int IsSameRecordPlain(ConstBytes first, ConstBytes second) override;
};

}  // namespace korv
