#pragma once
// The byte layout of the journal file (AlarmJournal.h), little-endian:
// a 512-byte header {text "KORVANE JOURNAL", 0, u32 version, u32 record size 128, u32 header size
// 512, the data folder's text and a 0 from offset 28, u32 check at 508 of bytes 0 to 507}, then
// 128-byte records, each alone in its place of a 4 KiB page:
//   0 state (0 free, 1 waiting for the store, 2 store write under way, 3 stored, 4 acknowledgement)
//   1 the 36-byte alarm record (its acknowledged byte 0 in an alarm's note, 1 in an acknowledgement)
//  40 i64 store offset (-1: none)
//  48 u64 steps to do, 56 u64 steps done (see FollowUpSteps.h)
//  64 i64 program seconds when the alarm was entered, 72 u64 arrival sequence
//  80 u8 flags: bit 0 the steps are not planned yet (the site could not be read); bit 1 the note
//     was read damaged and is not resolved yet: its fields but its kind are not to be trusted;
//     bit 2 (with bit 1) not even its kind: it may be an alarm's note or an acknowledgement
//  84 u32 the data folder's tag (JournalFolderTag): a journal whose header is damaged still tells
//     its data folder by its whole records
// 124 u32 check of bytes 0 to 123; the rest 0. A free record is 128 zero bytes.
// The checks are CRC-32 (Crc32.h): a record or header torn by a power cut is told from a whole one.
// Version 1 files (no checks, no acknowledgements, no flags) and version 2 files (no damaged flag,
// no folder tags) are read as they are and written again as version 3.

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "app/core/AlarmRecord.h"

namespace korv {

constexpr std::size_t kJournalHeaderSize = 512;
constexpr std::size_t kJournalRecordSize = 128;
constexpr std::uint32_t kJournalVersion = 3;

enum class JournalState : std::uint8_t { kFree = 0, kWaiting = 1, kAppending = 2, kStored = 3, kAcknowledging = 4 };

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
  // Read from a record whose check failed (or that an earlier start marked so): only its kind is
  // known, kAppending for an alarm's note, kAcknowledging for an acknowledgement. Kept on file
  // until the note is resolved against the store.
  bool damaged = false;
  // With damaged: the note may have been an acknowledgement as well as an alarm's note.
  bool kindUnknown = false;

  std::uint64_t Left() const { return toDo & ~done; }
};

using JournalRecordBytes = std::array<std::uint8_t, kJournalRecordSize>;
using JournalHeaderBytes = std::array<std::uint8_t, kJournalHeaderSize>;

// The tag of a data folder that each record carries (never 0: 0 is a record without a tag).
std::uint32_t JournalFolderTag(const std::string& dataFolder);

JournalRecordBytes EncodeJournalRecord(const JournalEntry& entry, std::uint32_t folderTag);
// A free record: all zero bytes.
bool IsFreeJournalRecord(ConstBytes record);

// What a record of a file of the given version holds: nothing (free), an entry, or a damaged entry
// (its fields but its kind are as read). A damaged note keeps its kind only when its state byte is
// one the program writes and the alarm's acknowledged byte agrees with it: the two are written
// together, so one damaged byte never turns an alarm's note into an acknowledgement or back, it
// only makes the kind unknown: such a note reads as a store write under way with kindUnknown set.
enum class RecordRead { kFree, kEntry, kDamaged };
RecordRead DecodeJournalRecord(ConstBytes record, std::uint32_t version, JournalEntry& entry);
// The record with more steps marked done (another thread marks a step in the bytes last written).
JournalRecordBytes MarkJournalRecordDone(ConstBytes from, std::uint64_t steps);

JournalHeaderBytes EncodeJournalHeader(const std::string& dataFolder);

// What a file's first bytes are: no journal, a whole header of a version, or a journal whose
// header is damaged (its layout or check is wrong, yet records behind it are whole).
struct JournalHeaderRead {
  enum Kind { kNone, kWhole, kDamaged } kind = kNone;
  std::uint32_t version = 0;
  // Of a whole header; of a damaged one the text as it reads, trusted only where no whole record
  // tells the folder.
  std::string dataFolder;
  std::set<std::uint32_t> recordFolders;  // of a damaged header: the tags its whole records carry
  bool holdsNotes = false;                // of a damaged header: some record is not free
};
JournalHeaderRead ReadJournalHeader(ConstBytes file);

// Whether the journal's notes are of the data folder: a whole header says so, a damaged one's
// whole records do (or, when none carries a tag, its folder's text as it reads); a damaged journal
// that holds no note is anyone's.
bool JournalOfFolder(const JournalHeaderRead& header, const std::string& dataFolder);

}  // namespace korv
