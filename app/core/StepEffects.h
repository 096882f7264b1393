#pragma once
// The files that steps of the alarm road changed or made since their marks were last written to
// the journal, each with the steps whose effects it holds. They are forced to disk together, once
// a second for all steps of that second, before the marks are written: a power cut never leaves
// a mark whose effect it took back.
//
// A force that fails is a failed write. The system reports a failed write-back to one force only
// (a later force, on any descriptor, answers that all is well) and may have dropped what it could
// not write: so the steps of a file or folder that could not be forced are handed back, to be done
// again before they are marked, and a file whose force failed is written again whole, from what it
// holds, before its next force counts.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "store/files/PathLookup.h"

namespace korv {

// A step's part in a file: the journal note it belongs to (its place and arrival sequence) and its
// step bits.
struct StepEffect {
  std::size_t id = 0;
  std::uint64_t sequence = 0;
  std::uint64_t steps = 0;
};

// The steps whose effects a file or folder held when it could not be forced.
struct LostEffects {
  std::string path;
  std::vector<StepEffect> steps;
};

class CStepEffects {
 public:
  // A file whose data the step changed (made when missing: then its folder's entry too).
  void Changed(const std::string& path, bool made, const StepEffect& step);
  // A name the step made (or a run that ended may have made) whose data is on disk already: its
  // entry in its folder. A folder's name too.
  void Named(const std::string& path, const StepEffect& step) { folders_[ParentFolder(path)].push_back(step); }
  bool Empty() const { return files_.empty() && folders_.empty(); }
  // Forces every file's data, then every folder's entries; a file or folder that has gone
  // meanwhile (its reader took it) needs nothing. Answers the files and folders that could not
  // be forced, with their steps; they leave the set (the steps done again bring them back).
  std::vector<LostEffects> Force();

 private:
  using Holders = std::map<std::string, std::vector<StepEffect>>;

  std::vector<LostEffects> ForceFiles();
  Holders files_;
  Holders folders_;
  std::set<std::string> rewrite_;  // files whose last force failed
};

}  // namespace korv
