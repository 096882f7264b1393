#pragma once
// The byte layout of the journal file (AlarmJournal.h), little-endian.
//
// A 512-byte header {text "KORVANE JOURNAL", 0, u32 version, u32 record size 256, u32 header
// size 512, the data folder's text and a 0 from offset 28, u32 check at 508 of bytes 0 to 507},
// then the places of the notes, 512 bytes each (eight to a 4 KiB page, none crossing one). A
// place holds its note twice, as copy 0 and copy 1 of 256 bytes: a note is written into both
// when it is added, and rewritten one copy at a time, so that the copy holding the last version
// forced to disk stays whole while the other is written (see AlarmJournal.h). A copy:
//    0 state (0 free, 1 waiting for the store, 2 store write under way, 3 stored,
//      4 acknowledgement, 5 moved to another data folder's journal)
//    1 the 36-byte alarm record (its acknowledged byte 0 in an alarm's note, 1 in an
//      acknowledgement), then three 0 bytes
//   40 i64 store offset (-1: none)
//   48 u64 steps to do, 56 u64 steps done (see FollowUpSteps.h)
//   64 i64 program seconds when the alarm was entered, 72 u64 arrival sequence
//   80 u8 flags: bit 0 the steps are not planned yet (the site could not be read); bit 5 the note
//      is an acknowledgement, bit 6 it was moved (its kind written twice: see the checks); once
//      read damaged, until the road settled it: bit 1 its state and alarm are not to be trusted,
//      bit 2 not even its kind, bit 3 its store offset (or the folder it was moved to) is not,
//      bit 4 its steps are not
//   84 u32 the data folder's tag (JournalFolderTag): a journal whose header is damaged still
//      tells its data folder by its whole copies
//   88 u64 the number of the note's version: of two whole copies the higher is the newer
//   96 u32 check of bytes 0 to 39 (its kind and alarm), 100 of bytes 40 to 47 (its store
//      offset), 104 of bytes 48 to 63 and 80 (its steps and flags), 108 of bytes 112 to 251
//  112 the text of the data folder a moved note went to, and a 0 (140 bytes)
//  252 u32 check of bytes 0 to 251; all other bytes 0.
// A free place is written as such (state 0, its version's number and its checks, all else 0): a
// copy of zeros is no copy the program wrote, so a note zeroed whole is told from a free place.
// The checks are CRC-32 (Crc32.h): a copy torn by a power cut is told from a whole one, and of a
// note damaged in both copies the parts whose checks hold are still trusted.
//
// Earlier versions held one 128-byte record a place, with the fields above up to offset 87 and a
// check of bytes 0 to 123 at 124 (a free place 128 zero bytes; flags bit 1: the record was read
// damaged and only its kind is trusted, bit 2: not even that): version 1 without checks,
// acknowledgements or flags, version 2 without the damaged flags or folder tags, version 3. They
// are read as they are and written again in this layout.

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "app/core/AlarmRecord.h"

namespace korv {

constexpr std::size_t kJournalHeaderSize = 512;
constexpr std::size_t kJournalCopySize = 256;
constexpr std::size_t kJournalPlaceSize = 2 * kJournalCopySize;
constexpr std::size_t kOlderJournalRecordSize = 128;  // one record a place, versions 1 to 3
constexpr std::uint32_t kJournalVersion = 4;

enum class JournalState : std::uint8_t {
  kFree = 0,
  kWaiting = 1,
  kAppending = 2,
  kStored = 3,
  kAcknowledging = 4,
  kMoved = 5,
};

// What of a note read damaged (in both copies) is not to be trusted, until the road settled it
// against the store.
struct JournalDamage {
  bool alarm = false;     // its state and alarm as read
  bool kind = false;      // with alarm: not even its kind (an alarm's note, an acknowledgement)
  bool position = false;  // its store offset (of a moved note: the folder it went to)
  bool marks = false;     // its steps to do and done, and its flags
  bool Any() const { return alarm || position || marks; }
};

struct JournalEntry {
  JournalState state = JournalState::kWaiting;
  AlarmRecord alarm{};
  std::int64_t storeOffset = -1;
  std::uint64_t toDo = 0;
  std::uint64_t done = 0;
  std::int64_t enteredAt = 0;  // 0: not known (an alarm of an older version's file)
  std::uint64_t sequence = 0;
  bool planLater = false;       // stored; its steps wait until its site can be read
  bool fromEarlierRun = false;  // memory only: steps may have been done before the crash
  JournalDamage damage;
  std::string movedTo;  // of a moved note: the data folder whose journal took it

  std::uint64_t Left() const { return toDo & ~done; }
};

using JournalCopyBytes = std::array<std::uint8_t, kJournalCopySize>;
using JournalHeaderBytes = std::array<std::uint8_t, kJournalHeaderSize>;

// A note's alarm as log lines name it, from bytes that may be damaged: the site id's printable
// characters, the stamp's numbers and the type.
std::string NoteAlarmName(const AlarmRecord& alarm);
// The duplicate key of a note's alarm, as the list's: the site id without regard to case, the
// stamp, type and channel.
std::string NoteKey(const AlarmRecord& alarm);

// The tag of a data folder that each copy carries (never 0: 0 is a copy without a tag).
std::uint32_t JournalFolderTag(const std::string& dataFolder);
// Whether a moved note's folder fits in its copy.
bool FitsAsMovedTo(const std::string& dataFolder);

// A copy of a note (none: a free place) of the version numbered `version`.
JournalCopyBytes EncodeJournalCopy(const JournalEntry* entry, std::uint32_t folderTag, std::uint64_t version);

// What a place of the current layout holds: free, a note (whole in a copy at least), a note read
// damaged in both copies (entry.damage tells what is not to be trusted), or zeros in both copies
// (no place the program wrote: a note may have been lost there). version: of the copy taken;
// mirrored: both copies hold it whole (nothing to write again).
struct JournalPlaceRead {
  enum Kind { kFree, kNote, kDamaged, kZeroed } kind = kFree;
  JournalEntry entry;
  std::uint64_t version = 0;
  int copy = 0;  // the copy taken
  bool mirrored = false;
  bool IsNote() const { return kind == kNote || kind == kDamaged; }
};
JournalPlaceRead ReadJournalPlace(ConstBytes place);

// A record of an earlier version: nothing (free), an entry, or a damaged entry (all of it but its
// kind untrusted). A damaged note keeps its kind only when its state byte is one the program
// writes and the alarm's acknowledged byte agrees with it: the two are written together, so one
// damaged byte never turns an alarm's note into an acknowledgement or back, it only makes the kind
// unknown: such a note reads as a store write under way with its kind unknown.
enum class RecordRead { kFree, kEntry, kDamaged };
RecordRead DecodeOlderJournalRecord(ConstBytes record, std::uint32_t version, JournalEntry& entry);

JournalHeaderBytes EncodeJournalHeader(const std::string& dataFolder);

// What a file's first bytes are: no journal, a whole header of a version, or a journal whose
// header is damaged (its layout or check is wrong, yet notes behind it are whole).
struct JournalHeaderRead {
  enum Kind { kNone, kWhole, kDamaged } kind = kNone;
  std::uint32_t version = 0;  // of a damaged header: the layout its whole notes are of
  // Of a whole header; of a damaged one the text as it reads, trusted only where no whole note
  // tells the folder.
  std::string dataFolder;
  std::set<std::uint32_t> recordFolders;  // of a damaged header: the tags its whole notes carry
  bool holdsNotes = false;                // of a damaged header: some place is not free
};
JournalHeaderRead ReadJournalHeader(ConstBytes file);

// Whether the journal's notes are of the data folder: a whole header says so, a damaged one's
// whole notes do (or, when none carries a tag, its folder's text as it reads); a damaged journal
// that holds no note is anyone's.
bool JournalOfFolder(const JournalHeaderRead& header, const std::string& dataFolder);

// The places of a journal file of the header's version, each as read (an earlier version's
// record as a place of its own), in order.
std::vector<JournalPlaceRead> ReadJournalPlaces(ConstBytes file, const JournalHeaderRead& header);

}  // namespace korv
