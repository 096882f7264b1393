/*
 * Polls one file's stamp; Check latches any difference from the remembered stamp until Clear or
 * Rearm, and IgnoreNext swallows exactly one difference.
 */
#include "store/files/FileWatcher.h"

#include "store/files/FolderJoin.h"

namespace korv {

CFileWatcher::CFileWatcher(const std::string& name, const std::string& folder) {
  if (!name.empty()) path_ = JoinFolder(folder, name);
}

void CFileWatcher::SetPath(const std::string& name, const std::string& folder) {
  path_ = JoinFolder(folder, name);
  stamp_ = Current();
  changed_ = false;
}

FileStamp CFileWatcher::Current() const { return path_.empty() ? FileStamp{} : StampOf(path_); }

std::int64_t CFileWatcher::GetFileTime() const { return Current().seconds; }

std::int64_t CFileWatcher::Rearm() {
  stamp_ = Current();
  changed_ = false;
  return stamp_.seconds;
}

int CFileWatcher::Check() {
  FileStamp now = Current();
  if (now != stamp_) {
    // The stamp is taken over either way, so an ignored write is not reported at the next check.
    if (ignoreNext_) ignoreNext_ = false;
    else changed_ = true;
    stamp_ = now;
  }
  return changed_ ? 1 : 0;
}

}  // namespace korv
