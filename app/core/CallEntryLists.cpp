/*
 * Keeps call entries in four std::list containers, picked by a list number clamped into range,
 * plus one list of texts. Entries are handed out by reference and stay valid until erased, because
 * std::list does not move its nodes. The state numbers split entries into at work, still wanted or
 * finished, and only the first list gets this upkeep.
 */
#include "app/core/CallEntryLists.h"

#include <algorithm>

namespace korv {

CCallEntryLists::~CCallEntryLists() { FreeAll(); }

std::size_t CCallEntryLists::ListIndex(int list) {
  // Clamping sends -1 to list 0 and 9 to list 3.
  return static_cast<std::size_t>(std::clamp(list, 0, kListCount - 1));
}

bool CCallEntryLists::IsAtWork(int state) {
  return (state >= 1 && state <= 3) || (state >= 5 && state <= 7) || (state >= 9 && state <= 12) || state == 97 ||
         state == 109;
}

bool CCallEntryLists::IsStillWanted(int state) { return state == 4 || state == 8 || (state >= 15 && state <= 21); }

CallEntry& CCallEntryLists::AddCall(int list, int state) {
  CallEntry& entry = lists_[ListIndex(list)].emplace_back();
  entry.state = state;
  return entry;
}

bool CCallEntryLists::PurgeCalls(bool onlyWhenIdle, bool dropAll) {
  std::list<CallEntry>& calls = lists_[0];
  // One entry at work is enough to refuse the whole purge, which then changes nothing.
  if (onlyWhenIdle && std::any_of(calls.begin(), calls.end(), [](const CallEntry& e) { return IsAtWork(e.state); })) {
    return false;
  }
  calls.remove_if([dropAll](const CallEntry& e) { return dropAll || !IsStillWanted(e.state); });
  return true;
}

void CCallEntryLists::FreeCall(const CallEntry& entry) {
  for (std::list<CallEntry>& calls : lists_) {
    // The match is by address, so an entry with equal contents but another address is not erased.
    auto it = std::find_if(calls.begin(), calls.end(), [&entry](const CallEntry& e) { return &e == &entry; });
    if (it != calls.end()) {
      calls.erase(it);
      return;
    }
  }
}

void CCallEntryLists::FreeAll() {
  PurgeCalls(false, true);
  for (int list = 1; list < kListCount; ++list) lists_[ListIndex(list)].clear();
  FreeTexts();
}

}  // namespace korv
