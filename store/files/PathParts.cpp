/*
 * Splits a path at its last '\' or '/' into folder and file name; the constructor's kind chooses
 * whether to split or keep the whole path as one part.
 */
#include "store/files/PathParts.h"

namespace korv {

namespace {
// For "a\b/c.txt" the name is "c.txt" and the folder "a\b"; without a separator, the folder is
// empty.
std::size_t LastSeparator(const std::string& path) { return path.find_last_of("\\/"); }
}  // namespace

std::string CPathParts::FileNameOf(const std::string& path) {
  std::size_t sep = LastSeparator(path);
  return sep == std::string::npos ? path : path.substr(sep + 1);
}

std::string CPathParts::FolderOf(const std::string& path) {
  std::size_t sep = LastSeparator(path);
  return sep == std::string::npos ? std::string() : path.substr(0, sep);
}

CPathParts::CPathParts(const std::string& path, int kind) {
  switch (kind) {
    case kSplit:
      fullPath_ = path;
      fileName_ = FileNameOf(path);
      folder_ = FolderOf(path);
      break;
    case kFileOnly:
      fullPath_ = fileName_ = path;
      break;
    case kFolderOnly:
      fullPath_ = folder_ = path;
      break;
    default:
      break;
  }
}

}  // namespace korv
