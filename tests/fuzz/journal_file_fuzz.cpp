// A journal file of random bytes, as a disk fault or another program may leave one: reading its
// header and its places must end, never read past the file, and give only notes a start can act
// on: a known state, and a note read damaged says what of it is not to be trusted. A place the
// reader takes as a whole note, written again as it reads, reads back the same.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "app/core/JournalRecord.h"

namespace {

bool KnownState(korv::JournalState state) {
  return state >= korv::JournalState::kWaiting && state <= korv::JournalState::kMoved;
}

void CheckPlace(const korv::JournalPlaceRead& place) {
  if (!place.IsNote()) return;
  const korv::JournalEntry& e = place.entry;
  if (!KnownState(e.state)) __builtin_trap();
  if (e.damage.kind && !e.damage.alarm) __builtin_trap();
  if (place.kind != korv::JournalPlaceRead::kNote || e.damage.Any()) return;
  const korv::JournalCopyBytes copy = korv::EncodeJournalCopy(&e, 1, place.version);
  std::vector<std::uint8_t> again(copy.begin(), copy.end());
  again.insert(again.end(), copy.begin(), copy.end());
  const korv::JournalPlaceRead read = korv::ReadJournalPlace(again);
  if (read.kind != korv::JournalPlaceRead::kNote || !read.mirrored || read.entry.state != e.state ||
      read.entry.alarm != e.alarm || read.entry.done != e.done || read.entry.toDo != e.toDo ||
      read.entry.movedTo != e.movedTo) {
    __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const korv::ConstBytes file(data, size);
  const korv::JournalHeaderRead header = korv::ReadJournalHeader(file);
  korv::JournalOfFolder(header, "/data");
  for (const korv::JournalPlaceRead& place : korv::ReadJournalPlaces(file, header)) CheckPlace(place);
  if (size >= korv::kJournalPlaceSize) CheckPlace(korv::ReadJournalPlace(file.first(korv::kJournalPlaceSize)));
  return 0;
}
