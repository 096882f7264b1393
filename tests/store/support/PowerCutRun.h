#pragma once
// The notes of a power cut test's child (PowerCut.h) with the disk as the child left it, kept
// (PowerCutSnapshot.h): any moment of its run, before one of its calls or after its end, is
// made on disk again from them, as a power cut in any of its states (PowerCutUndo.h) or a kill
// leaves it, as often as a test asks. A moment before a call undoes that call and every later one
// (the notes say how), so one child that runs to its end gives every moment of its road; a child
// cut short there would have made the same calls before it, in the same order.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "store/support/PowerCutNotes.h"
#include "store/support/PowerCutSnapshot.h"
#include "store/support/PowerCutUndo.h"

namespace korv::test::powercut {

class Run {
 public:
  // folders: those under test; stash: where the child kept what it removed or replaced.
  Run(std::vector<std::string> folders, std::string stash) : folders_(std::move(folders)), stash_(std::move(stash)) {}

  // The child's notes, the disk being as it left it.
  void Take(std::vector<Note> notes) {
    notes_ = std::move(notes);
    now_ = notes_;
    made_ = 0;
    std::vector<std::string> roots = folders_;
    roots.push_back(stash_);
    kept_ = snapshot_.Take(roots);
  }

  // The highest call number of the notes (0: none).
  std::uint64_t LastCall() const {
    std::uint64_t last = 0;
    for (const Note& n : notes_) last = std::max(last, n.op);
    return last;
  }

  // The states of the models the moment before the call may leave, each file kept named as the
  // child left it.
  std::vector<PowerCutState> StatesBefore(std::uint64_t call, const std::set<PowerCutModel>& models) const {
    std::vector<PowerCutState> states = StatesOf(notes_, call);
    std::erase_if(states, [&](const PowerCutState& s) { return models.count(s.model) == 0; });
    for (PowerCutState& s : states) s.keptName = NameOf(s.keptFile);
    return states;
  }

  // The writes of other threads than the child's first before the call.
  std::uint64_t OtherThreadWritesBefore(std::uint64_t call) const {
    return static_cast<std::uint64_t>(std::count_if(notes_.begin(), notes_.end(), [call](const Note& n) {
      return n.op < call && n.kind == NoteKind::kData && n.otherThread != 0;
    }));
  }
  // Of those, the ones whose file was not forced after them before the call.
  std::uint64_t OtherThreadWritesUnforcedBefore(std::uint64_t call) const {
    return static_cast<std::uint64_t>(std::count_if(notes_.begin(), notes_.end(), [&](const Note& n) {
      return n.op < call && n.kind == NoteKind::kData && n.otherThread != 0 &&
             std::none_of(notes_.begin(), notes_.end(), [&](const Note& f) {
               return f.kind == NoteKind::kForced && f.file == n.file && f.op > n.op && f.op < call;
             });
    }));
  }

  // Makes the moment on disk: from the disk as the child left it, the calls it undoes undone.
  PowerCutLoss Make(const PowerCutState& state, const UndoneAt& at) {
    PowerCutLoss loss;
    if (made_++ > 0 && !(kept_ && snapshot_.Restore())) {
      loss.problems.push_back("the disk as the child left it cannot be made again");
      return loss;
    }
    now_ = notes_;
    PowerCutState named = state;
    if (made_ > 1) snapshot_.Translate(now_, named);
    loss = LoseUnforcedNotes(now_, folders_, stash_, named, at);
    loss.disk = DiskDigest(folders_);
    // What the calls not made yet kept aside goes: a child that goes on from the moment keeps its own there.
    std::error_code error;
    for (const Note& n : now_) {
      if (n.op >= at.before && !n.stash.empty() && n.stash != kNotStashed) std::filesystem::remove(n.stash, error);
    }
    return loss;
  }

  // The notes of the calls before the call, the files named as they are after the last Make: for a
  // child that goes on from that moment.
  std::vector<Note> NotesBefore(std::uint64_t call) const {
    std::vector<Note> before;
    std::copy_if(now_.begin(), now_.end(), std::back_inserter(before), [call](const Note& n) { return n.op < call; });
    return before;
  }

  // A file's name as the child left it, below its folder under test; a file it removed (or
  // replaced) by the name it had.
  std::string NameOf(const FileId& id) const {
    const auto [root, name] = snapshot_.PlaceOf(id);
    if (root < folders_.size()) return name;
    for (const Note& n : notes_) {
      if (n.stash != stash_ + "/" + name) continue;
      const std::string& gone = n.kind == NoteKind::kRemoved ? n.path : n.to;
      for (const std::string& folder : folders_) {
        if (gone.starts_with(folder + "/")) return gone.substr(folder.size() + 1) + " (removed)";
      }
    }
    return name;
  }

  void Drop() {
    snapshot_.Drop();
    notes_.clear();
    now_.clear();
  }

 private:
  std::vector<std::string> folders_;
  std::string stash_;
  Snapshot snapshot_;
  std::vector<Note> notes_;  // as the child wrote them
  std::vector<Note> now_;    // as the files are named after the last Make
  bool kept_ = false;
  int made_ = 0;
};

}  // namespace korv::test::powercut
