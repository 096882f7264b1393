#pragma once
// A new file that appears under its name whole or not at all, for folders that other programs
// take files from as soon as they appear. The text is written under a temporary name in the same
// folder, ".korv-<tag>.tmp" (a hidden name whose extension no reader of such a folder takes for
// one of its files), forced to disk, and the open file is then linked to the file's name: a link
// never replaces a file that is there, so a name taken meanwhile moves the caller on to its next
// name. A power cut may keep a new name and lose data not forced before it, so the name comes
// only after the data is on disk (its folder's entry is the caller's to force). The temporary
// is held locked while it lives and removed once linked. One left by a kill is removed by
// RemoveLeftTemporaries at the next start; no running writer's is ever taken.

#include <string>

#include "store/files/SafeStdioFile.h"

namespace korv {

class CLinkedNewFile {
 public:
  CLinkedNewFile() = default;
  ~CLinkedNewFile();  // the temporary goes, linked or not
  CLinkedNewFile(const CLinkedNewFile&) = delete;
  CLinkedNewFile& operator=(const CLinkedNewFile&) = delete;

  // Makes the temporary in folder and opens it with flags (a write mode); false when it cannot be
  // made (the folder is missing or cannot be written).
  bool Make(const std::string& folder, unsigned flags);
  // Where the text goes before LinkAs.
  CSafeStdioFile& File() { return file_; }

  // Puts the temporary's text, forced to disk first, under name in its folder, unless a file of
  // that name is there in any case: kExists. kFailed when the text cannot be forced, the folder's
  // file system makes no links (Unlinkable) or the link failed otherwise.
  CSafeStdioFile::CreateResult LinkAs(const std::string& name);
  bool Unlinkable() const { return unlinkable_; }
  // The path the last successful LinkAs made.
  const std::string& Path() const { return path_; }

 private:
  int LinkOpenFile(const std::string& target) const;

  CSafeStdioFile file_;
  std::string temporary_;
  std::string path_;
  bool unlinkable_ = false;
  bool forced_ = false;  // the text is on disk
};

// Whether name is one that CLinkedNewFile gives its temporaries.
bool IsLinkedNewFileTemporary(const std::string& name);

// Removes the temporaries in folder that no running writer holds (a kill left them); answers how
// many went.
int RemoveLeftTemporaries(const std::string& folder);

}  // namespace korv
