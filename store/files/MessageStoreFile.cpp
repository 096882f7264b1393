/*
 * Ties the message store's record queue to its file watcher. Both follow one path. A walk started
 * here stores the watcher's stamp, so a later check can tell whether the file changed during the
 * walk. Records match by sender and text.
 */
#include "store/files/MessageStoreFile.h"

#include <algorithm>

#include "store/files/FixedText.h"

namespace korv {

CMessageStoreFile::CMessageStoreFile(const std::string& name, const std::string& dataFolder)
    : CRecordQueueFile(name.c_str(), dataFolder.c_str(), nullptr), CFileWatcher(name, dataFolder) {
  // Walks then read the file itself in pieces, never a whole copy in memory.
  SetUseMemoryCopy(false);
}

void CMessageStoreFile::SetPath(const char* name, const char* folder) {
  CRecordQueueFile::SetPath(name, folder);
  CFileWatcher::SetPath(name ? name : "", folder ? folder : "");
}

std::int64_t CMessageStoreFile::WalkOn(Bytes record, std::chrono::milliseconds length) {
  // Only a fresh walk takes the stamp; a resumed one keeps its first stamp, so any change seen
  // during a pause fails WalkCoveredTheChange.
  if (!WalkPaused()) walkStartStamp_ = Remembered();
  return ResumeWalk(record, length);
}

bool CMessageStoreFile::WalkCoveredTheChange() const {
  return !WalkPaused() && !WalkFoundTheFileHeld() && Remembered() == walkStartStamp_;
}

int CMessageStoreFile::IsSameRecord(Bytes newRecord, ConstBytes stored) {
  // The base's plain comparison, so Append's scan matches only a byte-identical stored record.
  return CRecordQueueFile::IsSameRecordPlain(newRecord, stored);
}

int CMessageStoreFile::IsSameRecordPlain(ConstBytes first, ConstBytes second) {
  // Any other size never matches: a 219-byte record gives 0.
  if (first.size() != kStoredMessageSize || second.size() != kStoredMessageSize) return 0;
  auto text = [](ConstBytes r, std::size_t offset, std::size_t size) { return ReadFixedText(r, offset, size); };
  return text(first, kStoredMessageSenderOffset, kStoredMessageSenderSize) ==
                 text(second, kStoredMessageSenderOffset, kStoredMessageSenderSize) &&
             text(first, kStoredMessageTextOffset, kStoredMessageTextSize) ==
                 text(second, kStoredMessageTextOffset, kStoredMessageTextSize)
             ? 1
             : 0;
}

}  // namespace korv
