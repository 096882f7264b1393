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
  // The errno of the last LinkAs that failed (EIO when the text could not be forced).
  int LinkError() const { return linkError_; }
  // The last LinkAs failed as the folder refuses the name itself, at every try: an error that says
  // so (NameRefusedForGood), or "no such file" while the folder and the temporary are both there
  // (a network share's refusal, as the system's client for it answers it).
  bool NameRefused() const { return nameRefused_; }
  // Puts the temporary's text in place of the file at path, in the temporary's folder (a rename:
  // the name stands for the old file or the new one, never for a part of either). False when the
  // temporary's name no longer stands for the file written, or the rename failed; the temporary
  // then goes as usual.
  bool ReplaceFile(const std::string& path);
  // The path the last successful LinkAs made.
  const std::string& Path() const { return path_; }

 private:
  int LinkOpenFile(const std::string& target) const;
  // The temporary's name still stands for the file this object wrote (nothing was put in its place).
  bool TemporaryNamesTheOpenFile() const;

  CSafeStdioFile file_;
  std::string temporary_;
  std::string path_;
  bool unlinkable_ = false;
  bool nameRefused_ = false;
  int linkError_ = 0;
  bool forced_ = false;  // the text is on disk
};

// Whether an error of making or linking a file under a name says that the folder's file system
// refuses the name itself, at every try (a FAT drive or a Windows share refuses * ? : < > " and
// letters it cannot spell), rather than failing for the moment (a full disk, a held file, a
// folder being replaced). Only meaningful for a folder that has just made a file of another name.
bool NameRefusedForGood(int error);
// The same for an error met in folder: "no such file" while the folder is there says it too (a
// share's refusal, as the system's client for the share maps it).
bool NameRefusedForGoodIn(const std::string& folder, int error);

// Whether name is one that CLinkedNewFile gives its temporaries.
bool IsLinkedNewFileTemporary(const std::string& name);

// Removes the temporaries in folder that no running writer holds (a kill left them); answers how
// many went. Only regular files are looked at, and nothing waits (see LeftFiles.h).
int RemoveLeftTemporaries(const std::string& folder);

}  // namespace korv
