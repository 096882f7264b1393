#pragma once
// Calls that a caller of the request queue keeps in memory while the call program works on them:
// four lists of entries, each with the call's state, and one list of texts. Upkeep drops the
// finished calls and keeps those that are still wanted; it waits while any call of the first
// list is at work.

#include <array>
#include <list>
#include <string>

#include "app/core/CallRequestRecord.h"

namespace korv {

struct CallEntry {
  int state = 0;
  CallRequestRecord request{};
};

class CCallEntryLists {
 public:
  static constexpr int kListCount = 4;

  CCallEntryLists() = default;
  ~CCallEntryLists();  // FreeAll
  CCallEntryLists(const CCallEntryLists&) = delete;
  CCallEntryLists& operator=(const CCallEntryLists&) = delete;

  // Adds an entry at the end of list 0..3 (any other list: the last).
  CallEntry& AddCall(int list, int state);
  void AddText(std::string text) { texts_.push_back(std::move(text)); }

  // Upkeep of the first list. onlyWhenIdle: nothing happens, and the result is false, while an
  // entry is at work (states 1-3, 5-7, 9-12, 97, 109). Otherwise every entry is freed except,
  // unless dropAll, those still wanted (states 4, 8, 15-21), which keep their order; true.
  bool PurgeCalls(bool onlyWhenIdle, bool dropAll);
  // Removes the entry from the list that holds it; an entry of no list is left alone.
  void FreeCall(const CallEntry& entry);
  void FreeTexts() { texts_.clear(); }
  // Everything: the first list through PurgeCalls(false, true), then the other lists and texts.
  void FreeAll();

  const std::list<CallEntry>& Calls(int list) const { return lists_[ListIndex(list)]; }
  const std::list<std::string>& Texts() const { return texts_; }

  static bool IsAtWork(int state);
  static bool IsStillWanted(int state);

 private:
  static std::size_t ListIndex(int list);

  std::array<std::list<CallEntry>, kListCount> lists_;
  std::list<std::string> texts_;
};

}  // namespace korv
