#pragma once
// The files that steps of the alarm road changed or made since their marks were last written to
// the journal. They are forced to disk together, once a second for all steps of that second,
// before the marks are written: a power cut never leaves a mark whose effect it took back.

#include <set>
#include <string>

#include "store/files/PathLookup.h"

namespace korv {

class CStepEffects {
 public:
  // A file whose data a step changed (made when missing: then its folder's entry too).
  void Changed(const std::string& path, bool made);
  // A name a step made (or a run that ended may have made) whose data is on disk already: its
  // entry in its folder. A folder's name too.
  void Named(const std::string& path) { folders_.insert(ParentFolder(path)); }
  bool Empty() const { return files_.empty() && folders_.empty(); }
  // Forces every file's data, then every folder's entries. A file or folder that has gone
  // meanwhile (its reader took it) needs nothing. True when all was forced; what could not be stays for the
  // next call.
  bool Force();

 private:
  std::set<std::string> files_;
  std::set<std::string> folders_;
};

}  // namespace korv
