/*
 * Reads a file's write time and size; an empty, unfound or pre-1970 path gives the missing stamp.
 */
#include "store/files/FileStamp.h"

#include <sys/stat.h>

#include "store/files/PathLookup.h"

namespace korv {

FileStamp StampOf(const std::string& path) {
  FileStamp stamp;
  if (path.empty()) return stamp;
  struct stat st;
  if (!StatPathCase(path, st) || st.st_mtim.tv_sec < 0) return stamp;
  stamp.seconds = st.st_mtim.tv_sec;
  stamp.nanos = st.st_mtim.tv_nsec;
  stamp.size = st.st_size;
  return stamp;
}

bool WrittenLater(const FileStamp& a, const FileStamp& b) {
  if (a.seconds != b.seconds) return a.seconds > b.seconds;
  if (a.nanos != b.nanos) return a.nanos > b.nanos;
  // Two missing files are never later than each other. With equal times but sizes 10 and 12, each
  // counts as later than the other.
  return a.Exists() && a.size != b.size;
}

}  // namespace korv
