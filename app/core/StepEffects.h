#pragma once
// The files that steps of the alarm road changed or made since their marks were last written to
// the journal, each with the steps whose effects it holds. They are forced to disk together, once
// a second for all steps of that second, before the marks are written: a power cut never leaves
// a mark whose effect it took back. A file is forced through the descriptor it was written
// through (WrittenFile.h), handed over by its writer without the lock; one written by a run that
// ended is opened when its step finds it. A name is never opened again at the end of the second:
// whatever stands there by then is not what the steps wrote.
//
// A force that fails is a failed write. The system reports a failed write-back to one force only
// (a later force, on any descriptor, answers that all is well) and may have dropped what it could
// not write: so the steps of a file or folder that could not be forced are handed back, to be done
// again before they are marked, and the byte ranges the file's steps wrote are written again (in
// the next second, as the file holds them then) before a force of the file counts again. Never the
// whole file: a store of millions of alarms would hold the timer second up.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "store/files/PathLookup.h"
#include "store/files/WrittenFile.h"

namespace korv {

// A step's part in a file: the journal note it belongs to (its place and arrival sequence) and its
// step bits.
struct StepEffect {
  std::size_t id = 0;
  std::uint64_t sequence = 0;
  std::uint64_t steps = 0;
};

// The steps whose effects a file or folder held when it could not be forced (none for a file that
// still waits to be written again).
struct LostEffects {
  std::string path;
  std::vector<StepEffect> steps;
};

class CStepEffects {
 public:
  // A file the step wrote (or found its effect in) now, handed over by its writer. made: the step
  // made it (then its folder's entry too).
  void Changed(WrittenFile file, bool made, const StepEffect& step);
  // A file whose bytes where hold the step's effect: written this second through a file handed
  // over already (Keep), or by a run that ended, found there now (the file is opened now).
  void Changed(const std::string& path, ByteRange where, bool made, const StepEffect& step);
  // A file written now for steps that name it by its path later in the second.
  void Keep(WrittenFile file);
  // A name the step made (or a run that ended may have made) whose data is on disk already: its
  // entry in its folder. A folder's name too.
  void Named(const std::string& path, const StepEffect& step);
  bool Empty() const { return files_.empty() && folders_.empty() && writeAgain_.empty(); }
  // Writes again what failed forces may have lost, forces every file's data, then every folder's
  // entries; a folder that has gone meanwhile needs nothing. Answers the files and folders that
  // could not be forced, with their steps; they leave the set (the steps done again bring them back).
  std::vector<LostEffects> Force();

 private:
  struct Held {
    std::vector<WrittenFile> files;  // one for each file that had this name in the second
    std::vector<StepEffect> steps;
  };

  Held& HeldAt(const std::string& path);
  std::vector<StepEffect>& FolderOf(const std::string& path);
  static void Add(std::vector<WrittenFile>& files, WrittenFile file);
  bool WriteAgain(const std::string& path);
  std::vector<LostEffects> ForceFiles();

  std::map<std::string, Held> files_;  // by path as spelt on disk
  std::map<std::string, std::vector<StepEffect>> folders_;  // by path as spelt on disk
  std::map<std::string, std::vector<WrittenFile>> writeAgain_;  // files whose force failed, by path
};

}  // namespace korv
