#pragma once
// A path split into its folder and file name at the last separator ('\' or '/').

#include <string>

namespace korv {

class CPathParts {
 public:
  // How the constructor reads its path.
  enum Kind { kSplit = 0, kFileOnly = 1, kFolderOnly = 2 };

  CPathParts() = default;
  // kSplit: folder and file name around the last separator (no separator: all file name);
  // kFileOnly: the path is a file name; kFolderOnly: the path is a folder; other kinds: empty.
  CPathParts(const std::string& path, int kind);
  virtual ~CPathParts() = default;
  CPathParts(const CPathParts&) = default;
  CPathParts& operator=(const CPathParts&) = default;

  static std::string FileNameOf(const std::string& path);  // after the last separator
  static std::string FolderOf(const std::string& path);    // before it, without it

  const std::string& FileName() const { return fileName_; }
  const std::string& Folder() const { return folder_; }
  const std::string& FullPath() const { return fullPath_; }

 private:
  std::string fileName_;
  std::string folder_;
  std::string fullPath_;
};

}  // namespace korv
