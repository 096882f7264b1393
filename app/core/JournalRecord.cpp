/*
 * Encodes and reads the journal file. It starts with a header of magic, version, sizes and data
 * folder under a CRC32, followed by places that each hold two copies of one note. Each copy
 * carries CRCs over its parts and over the whole, plus a 64-bit version counter. ReadJournalPlace
 * takes the whole copy with the larger counter. When neither copy is whole, ReadDamagedPlace
 * rebuilds the note part by part and marks which parts are untrusted, while older single-record
 * files go through DecodeOlderJournalRecord. ReadJournalHeader and JournalOfFolder decide whether
 * a file is a journal, and of which data folder, falling back on the notes' folder tags when the
 * header is damaged.
 */
#include "app/core/JournalRecord.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>

#include "store/files/Crc32.h"
#include "store/files/FixedText.h"

namespace korv {
namespace {

constexpr char kMagic[] = "KORVANE JOURNAL";  // with its terminator: 16 bytes
constexpr std::size_t kLayoutSize = 28;       // magic, version, record size, header size
// The data folder text starts right after the 28 layout bytes and runs up to the header check.
constexpr std::size_t kDataFolderField = kLayoutSize;
// In a header, a copy and an older record alike, the last four bytes hold the CRC32 of every byte
// before them.
constexpr std::size_t kHeaderCheck = kJournalHeaderSize - 4;
constexpr std::size_t kOlderRecordCheck = kOlderJournalRecordSize - 4;
constexpr std::size_t kCopyCheck = kJournalCopySize - 4;
constexpr std::uint32_t kFirstVersion = 1;
constexpr std::uint32_t kSecondVersion = 2;
constexpr std::uint32_t kThirdVersion = 3;

namespace Field {
constexpr std::size_t state = 0;
constexpr std::size_t alarm = 1;
constexpr std::size_t storeOffset = 40;
constexpr std::size_t toDo = 48;
constexpr std::size_t done = 56;
constexpr std::size_t enteredAt = 64;
// enteredAt and sequence lie under no part's check, only under the whole copy's check.
constexpr std::size_t sequence = 72;
constexpr std::size_t flags = 80;
constexpr std::size_t folderTag = 84;
// A 64-bit counter: of two whole copies, the one with the larger value is read.
constexpr std::size_t version = 88;
constexpr std::size_t movedTo = 112;
constexpr std::size_t acknowledged = alarm + AlarmField::acknowledged;
}  // namespace Field

constexpr std::size_t kMovedToSize = kCopyCheck - Field::movedTo;

namespace Flag {
constexpr std::uint8_t planLater = 0x01;
constexpr std::uint8_t damaged = 0x02;  // of the earlier versions: all but the kind untrusted
constexpr std::uint8_t kindUnknown = 0x04;
constexpr std::uint8_t positionDamaged = 0x08;
constexpr std::uint8_t marksDamaged = 0x10;
constexpr std::uint8_t acknowledgement = 0x20;
constexpr std::uint8_t moved = 0x40;
}  // namespace Flag

// The parts of a copy that carry checks of their own.
struct Part {
  std::size_t first;
  std::size_t end;
  std::size_t check;
};
// Part checks sit at bytes 96 to 111, between the version field and the moved-to text, so no part
// covers another part's check.
constexpr Part kKindAndAlarm{0, 40, 96};
constexpr Part kPosition{40, 48, 100};
constexpr Part kSteps{48, 64, 104};  // and the flags byte
constexpr Part kMovedTo{Field::movedTo, kCopyCheck, 108};
constexpr Part kParts[] = {kKindAndAlarm, kPosition, kSteps, kMovedTo};

std::uint64_t ReadU64(ConstBytes b, std::size_t off) {
  return static_cast<std::uint64_t>(ReadU32(b, off)) | static_cast<std::uint64_t>(ReadU32(b, off + 4)) << 32;
}

void WriteU64(Bytes b, std::size_t off, std::uint64_t v) {
  WriteU32(b, off, static_cast<std::uint32_t>(v));
  WriteU32(b, off + 4, static_cast<std::uint32_t>(v >> 32));
}

// The part is copied into scratch space, and for the steps part the flags byte is appended. The
// steps CRC thus covers bytes 48 to 63 plus byte 80.
std::uint32_t PartCheck(ConstBytes copy, const Part& part) {
  std::array<std::uint8_t, kJournalCopySize> bytes{};
  std::copy(copy.begin() + part.first, copy.begin() + part.end, bytes.begin());
  std::size_t size = part.end - part.first;
  if (part.first == kSteps.first) bytes[size++] = copy[Field::flags];
  return Crc32(ConstBytes(bytes).first(size));
}

bool PartWhole(ConstBytes copy, const Part& part) { return ReadU32(copy, part.check) == PartCheck(copy, part); }

// The whole-copy CRC also covers the four part checks, since they come before kCopyCheck.
bool CopyWhole(ConstBytes copy) { return ReadU32(copy, kCopyCheck) == Crc32(copy.first(kCopyCheck)); }

bool AllZero(ConstBytes bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

// Version 1 knows states kWaiting to kStored, the versions before the current one know up to
// kAcknowledging, and the current one knows up to kMoved.
bool KnownState(std::uint8_t state, std::uint32_t version) {
  const auto last = version == kFirstVersion   ? JournalState::kStored
                    : version < kJournalVersion ? JournalState::kAcknowledging
                                                : JournalState::kMoved;
  return state >= static_cast<std::uint8_t>(JournalState::kWaiting) && state <= static_cast<std::uint8_t>(last);
}

// The kind of a damaged note from the two bytes the program always writes in agreement: a state
// of an alarm's note with the alarm unacknowledged, or the acknowledgement's state with the alarm
// acknowledged. Anything else may be either kind.
std::optional<JournalState> KindByAgreement(ConstBytes r) {
  const std::uint8_t state = r[Field::state];
  const std::uint8_t acknowledged = r[Field::acknowledged];
  // kAcknowledging gives an acknowledgement only when the acknowledged byte is 1. With any other
  // byte there, as with kMoved or an alarm state whose byte is not 0, no kind is given.
  if (state == static_cast<std::uint8_t>(JournalState::kAcknowledging)) {
    if (acknowledged == 1) return JournalState::kAcknowledging;
  } else if (state != static_cast<std::uint8_t>(JournalState::kMoved) && KnownState(state, kThirdVersion) &&
             acknowledged == 0) {
    // Every alarm state agreed on reads as kAppending, a store write under way.
    return JournalState::kAppending;
  }
  return std::nullopt;
}

// The kind the flags give (written twice, under the steps' check): an alarm's note of some state
// reads as a store write under way, which the road settles against the store.
JournalState KindByFlags(std::uint8_t flags) {
  // The acknowledgement bit wins when both it and the moved bit are set.
  if (flags & Flag::acknowledgement) return JournalState::kAcknowledging;
  if (flags & Flag::moved) return JournalState::kMoved;
  return JournalState::kAppending;
}

void DecodeFields(ConstBytes r, JournalEntry& e) {
  e.state = static_cast<JournalState>(r[Field::state]);
  std::copy_n(r.begin() + Field::alarm, kAlarmRecordSize, e.alarm.begin());
  e.storeOffset = static_cast<std::int64_t>(ReadU64(r, Field::storeOffset));
  e.toDo = ReadU64(r, Field::toDo);
  e.done = ReadU64(r, Field::done);
  e.enteredAt = static_cast<std::int64_t>(ReadU64(r, Field::enteredAt));
  e.sequence = ReadU64(r, Field::sequence);
  e.planLater = (r[Field::flags] & Flag::planLater) != 0;
  // Damage is not touched here: each caller sets it from flags or from the checks that failed.
  e.fromEarlierRun = true;
}

// The damage an earlier start found and wrote with the note.
JournalDamage DamageOfFlags(std::uint8_t flags) {
  JournalDamage d;
  d.alarm = (flags & Flag::damaged) != 0;
  // kindUnknown counts only together with the damaged bit, just as FlagsOf writes it only then.
  d.kind = d.alarm && (flags & Flag::kindUnknown) != 0;
  d.position = (flags & Flag::positionDamaged) != 0;
  d.marks = (flags & Flag::marksDamaged) != 0;
  return d;
}

std::uint8_t FlagsOf(const JournalEntry& e) {
  std::uint8_t flags = e.planLater ? Flag::planLater : 0;
  if (e.damage.alarm) flags |= Flag::damaged;
  if (e.damage.alarm && e.damage.kind) flags |= Flag::kindUnknown;
  if (e.damage.position) flags |= Flag::positionDamaged;
  if (e.damage.marks) flags |= Flag::marksDamaged;
  if (e.state == JournalState::kAcknowledging) flags |= Flag::acknowledgement;
  if (e.state == JournalState::kMoved) flags |= Flag::moved;
  return flags;
}

std::uint64_t VersionOf(ConstBytes copy) { return ReadU64(copy, Field::version); }

// A note whose copies are both damaged: each part is taken from a copy whose check of that part
// holds, the newer where both do; a part whose check holds in neither is taken as the newer copy
// reads, and marked untrusted.
JournalPlaceRead ReadDamagedPlace(ConstBytes c0, ConstBytes c1) {
  // All-zero copies are left out. ReadJournalPlace calls this only when the place is not all zero,
  // so one or two copies remain, and the stable sort keeps c0 first on equal counters.
  std::vector<ConstBytes> copies;
  for (ConstBytes c : {c0, c1}) {
    if (!AllZero(c)) copies.push_back(c);
  }
  std::stable_sort(copies.begin(), copies.end(), [](ConstBytes a, ConstBytes b) { return VersionOf(a) > VersionOf(b); });
  JournalCopyBytes merged{};
  // Bytes outside every part (enteredAt, sequence, version, folder tag) therefore come from the
  // newest non-zero copy.
  std::copy(copies[0].begin(), copies[0].end(), merged.begin());
  bool whole[std::size(kParts)] = {};
  for (std::size_t p = 0; p < std::size(kParts); ++p) {
    const Part& part = kParts[p];
    // The first copy, newest first, whose check of this part holds supplies it, so an older copy
    // is used only where the newer one's part is broken.
    for (ConstBytes c : copies) {
      if (!PartWhole(c, part)) continue;
      std::copy(c.begin() + part.first, c.begin() + part.end, merged.begin() + part.first);
      if (part.first == kSteps.first) merged[Field::flags] = c[Field::flags];
      whole[p] = true;
      break;
    }
  }
  JournalPlaceRead read;
  read.kind = JournalPlaceRead::kDamaged;
  read.version = VersionOf(copies[0]);
  JournalEntry& e = read.entry;
  DecodeFields(merged, e);
  e.enteredAt = 0;  // under no check of a part: not known (a download is asked from now)
  const bool stepsWhole = whole[2];
  if (stepsWhole) e.damage = DamageOfFlags(merged[Field::flags]);
  e.damage.alarm = e.damage.alarm || !whole[0];
  e.damage.position = e.damage.position || !whole[1];
  e.damage.marks = e.damage.marks || !stepsWhole;
  // With the steps part broken, its flags byte cannot be trusted, so planLater is dropped.
  if (!stepsWhole) e.planLater = false;
  if (!whole[0]) {
    // An unreadable kind part takes its kind from the checked flags when the steps part holds, and
    // otherwise from the state and acknowledged bytes agreeing.
    const std::optional<JournalState> kind =
        stepsWhole ? std::optional<JournalState>(KindByFlags(merged[Field::flags])) : KindByAgreement(merged);
    e.damage.kind = !kind;
    e.state = kind.value_or(JournalState::kAppending);
  } else if (!KnownState(merged[Field::state], kJournalVersion)) {
    e.damage.alarm = e.damage.kind = true;
    e.state = JournalState::kAppending;
  }
  if (e.state == JournalState::kMoved) {
    // For a moved note the position damage is set from the moved-to part alone, replacing what the
    // position part gave.
    e.movedTo = ReadFixedText(merged, Field::movedTo, kMovedToSize);
    e.damage.position = !whole[3];
  } else if (e.state != JournalState::kAcknowledging && e.damage.Any()) {
    e.state = JournalState::kAppending;  // an alarm's note is settled against the store
  }
  return read;
}

bool SameLayout(ConstBytes file, std::size_t recordSize) {
  // The magic is compared including its terminator, then the record size at byte 20 and the header
  // size at byte 24.
  return file.size() >= kJournalHeaderSize && std::equal(kMagic, kMagic + sizeof kMagic, file.begin()) &&
         ReadU32(file, 20) == recordSize && ReadU32(file, 24) == kJournalHeaderSize;
}

// What the notes behind a header show: whole copies (or whole records of a checked earlier
// version) tell a journal, and their tags its data folder, when the header cannot be read.
struct NotesSeen {
  std::uint32_t version = 0;  // the layout of the whole notes, 0: none
  bool notes = false;
  std::set<std::uint32_t> tags;
};

// An all-zero note is unwritten. One that fails its CRC still shows that something was written,
// but gives no version or tag. A whole note fixes the layout version on the first find, and it
// counts as a note, and gives its tag, only with a nonzero state.
void LookAt(ConstBytes note, std::uint32_t version, std::size_t checkAt, NotesSeen& seen) {
  if (AllZero(note)) return;
  if (ReadU32(note, checkAt) != Crc32(note.first(checkAt))) {
    seen.notes = true;
    return;
  }
  if (seen.version == 0) seen.version = version;
  if (note[Field::state] != 0) seen.notes = true;
  if (const std::uint32_t tag = ReadU32(note, Field::folderTag); tag != 0 && note[Field::state] != 0) seen.tags.insert(tag);
}

NotesSeen LookAtNotes(ConstBytes file) {
  NotesSeen current;
  for (std::size_t at = kJournalHeaderSize; at + kJournalCopySize <= file.size(); at += kJournalCopySize) {
    LookAt(file.subspan(at, kJournalCopySize), kJournalVersion, kCopyCheck, current);
  }
  // Current copies are tried first, and third-version records only when no current copy is whole.
  // If neither yields a whole note, the current scan is returned, so damaged-only notes still
  // show.
  if (current.version != 0) return current;
  NotesSeen older;
  for (std::size_t at = kJournalHeaderSize; at + kOlderJournalRecordSize <= file.size(); at += kOlderJournalRecordSize) {
    LookAt(file.subspan(at, kOlderJournalRecordSize), kThirdVersion, kOlderRecordCheck, older);
  }
  return older.version != 0 ? older : current;
}

}  // namespace

std::string NoteAlarmName(const AlarmRecord& alarm) {
  return "site \"" + PrintableSiteId(alarm) + "\" at " + AlarmStampText(alarm) + ", type " +
         std::to_string(AlarmType(alarm));
}

// Example: site "ab1" gives "AB1", a NUL, then the stamp bytes up to fromMessage. Ids that differ
// only in case share a key, and the NUL keeps the id from running into the stamp.
std::string NoteKey(const AlarmRecord& alarm) {
  std::string key = AlarmSiteId(alarm);
  for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  key.push_back('\0');
  key.append(alarm.begin() + AlarmField::stamp, alarm.begin() + AlarmField::fromMessage);
  return key;
}

std::uint32_t JournalFolderTag(const std::string& dataFolder) {
  const std::uint32_t crc =
      Crc32(ConstBytes(reinterpret_cast<const std::uint8_t*>(dataFolder.data()), dataFolder.size()));
  // LookAt ignores a tag of 0 as no tag, so a folder whose CRC is 0 is tagged 1.
  return crc != 0 ? crc : 1;
}

// The folder must be shorter than the moved-to field.
bool FitsAsMovedTo(const std::string& dataFolder) { return dataFolder.size() < kMovedToSize; }

// A null e gives a copy with state 0 that still has its version and checks, so it reads back as a
// whole free copy.
JournalCopyBytes EncodeJournalCopy(const JournalEntry* e, std::uint32_t folderTag, std::uint64_t version) {
  JournalCopyBytes r{};
  if (e) {
    r[Field::state] = static_cast<std::uint8_t>(e->state);
    std::copy(e->alarm.begin(), e->alarm.end(), r.begin() + Field::alarm);
    WriteU64(r, Field::storeOffset, static_cast<std::uint64_t>(e->storeOffset));
    WriteU64(r, Field::toDo, e->toDo);
    WriteU64(r, Field::done, e->done);
    WriteU64(r, Field::enteredAt, static_cast<std::uint64_t>(e->enteredAt));
    WriteU64(r, Field::sequence, e->sequence);
    r[Field::flags] = FlagsOf(*e);
    WriteU32(r, Field::folderTag, folderTag);
    if (e->state == JournalState::kMoved) WriteFixedText(r, Field::movedTo, kMovedToSize, e->movedTo);
  }
  WriteU64(r, Field::version, version);
  // Part checks are written before the copy check, because the copy check covers them.
  for (const Part& part : kParts) WriteU32(r, part.check, PartCheck(r, part));
  WriteU32(r, kCopyCheck, Crc32(ConstBytes(r).first(kCopyCheck)));
  return r;
}

JournalPlaceRead ReadJournalPlace(ConstBytes place) {
  const ConstBytes c0 = place.first(kJournalCopySize);
  const ConstBytes c1 = place.subspan(kJournalCopySize, kJournalCopySize);
  // A copy counts as whole only when its CRC holds and its state is 0 or one the current version
  // knows.
  const bool whole0 = CopyWhole(c0) && (c0[Field::state] == 0 || KnownState(c0[Field::state], kJournalVersion));
  const bool whole1 = CopyWhole(c1) && (c1[Field::state] == 0 || KnownState(c1[Field::state], kJournalVersion));
  JournalPlaceRead read;
  if (!whole0 && !whole1) {
    if (AllZero(place)) {
      read.kind = JournalPlaceRead::kZeroed;
      return read;
    }
    return ReadDamagedPlace(c0, c1);
  }
  // Example: both whole with counters 7 and 8 takes c1, and equal counters take c0. With only c1
  // whole, c1 is taken whatever its counter.
  read.copy = whole0 && whole1 ? (VersionOf(c1) > VersionOf(c0) ? 1 : 0) : (whole0 ? 0 : 1);
  const ConstBytes taken = read.copy == 0 ? c0 : c1;
  read.version = VersionOf(taken);
  // Mirrored means both copies are identical byte for byte.
  read.mirrored = whole0 && whole1 && std::equal(c0.begin(), c0.end(), c1.begin());
  // A whole copy with state 0 is a free place: the read returns with copy, version and mirrored
  // set but no note.
  if (taken[Field::state] == 0) return read;
  read.kind = JournalPlaceRead::kNote;
  DecodeFields(taken, read.entry);
  read.entry.damage = DamageOfFlags(taken[Field::flags]);
  if (read.entry.state == JournalState::kMoved) read.entry.movedTo = ReadFixedText(taken, Field::movedTo, kMovedToSize);
  return read;
}

RecordRead DecodeOlderJournalRecord(ConstBytes r, std::uint32_t version, JournalEntry& e) {
  if (r.size() < kOlderJournalRecordSize) return RecordRead::kFree;  // no note fits in it
  if (version == kFirstVersion) {
    // No check: a state the version never wrote is a free place, as that version read it.
    if (!KnownState(r[Field::state], version)) return RecordRead::kFree;
    DecodeFields(r, e);
    return RecordRead::kEntry;
  }
  // Versions 2 and 3 read an all-zero record as free.
  if (AllZero(r)) return RecordRead::kFree;
  DecodeFields(r, e);
  const bool sealed = ReadU32(r, kOlderRecordCheck) == Crc32(r.first(kOlderRecordCheck));
  // A record is a plain entry only when its CRC holds, no earlier start flagged it damaged, and
  // its state is one that version knows.
  if (sealed && (r[Field::flags] & Flag::damaged) == 0 && KnownState(r[Field::state], version)) {
    return RecordRead::kEntry;
  }
  // Of a damaged record only its kind may be trusted; a kind found unknown once stays so.
  const std::optional<JournalState> kind =
      (r[Field::flags] & Flag::kindUnknown) != 0 ? std::nullopt : KindByAgreement(r);
  // Every part is marked damaged except the kind, which stays trusted only when agreement gives
  // one.
  e.damage = {true, !kind, true, true};
  e.planLater = false;
  e.state = kind.value_or(JournalState::kAppending);
  return RecordRead::kDamaged;
}

JournalHeaderBytes EncodeJournalHeader(const std::string& dataFolder) {
  JournalHeaderBytes h{};
  std::memcpy(h.data(), kMagic, sizeof kMagic);
  WriteU32(h, 16, kJournalVersion);
  WriteU32(h, 20, kJournalCopySize);
  WriteU32(h, 24, kJournalHeaderSize);
  WriteFixedText(h, kDataFolderField, kHeaderCheck - kDataFolderField, dataFolder);
  WriteU32(h, kHeaderCheck, Crc32(ConstBytes(h).first(kHeaderCheck)));
  return h;
}

JournalHeaderRead ReadJournalHeader(ConstBytes file) {
  JournalHeaderRead read;
  // The version at byte 16 is read before the layout is checked.
  const std::uint32_t version = ReadU32(file, 16);
  const bool olderLayout = SameLayout(file, kOlderJournalRecordSize);
  const bool layout = olderLayout || SameLayout(file, kJournalCopySize);
  const NotesSeen notes = LookAtNotes(file);
  const bool checked = file.size() >= kJournalHeaderSize && ReadU32(file, kHeaderCheck) == Crc32(file.first(kHeaderCheck));
  if (olderLayout && version == kFirstVersion && notes.version == 0) {
    // The first version has no checks: whole notes behind it tell a later header damaged.
    read.kind = JournalHeaderRead::kWhole;
    read.dataFolder = ReadFixedText(file, kDataFolderField, kJournalHeaderSize - kDataFolderField);
  } else if (checked && ((olderLayout && (version == kSecondVersion || version == kThirdVersion)) ||
                         (!olderLayout && layout && version == kJournalVersion))) {
    read.kind = JournalHeaderRead::kWhole;
    read.dataFolder = ReadFixedText(file, kDataFolderField, kHeaderCheck - kDataFolderField);
  } else if (layout || notes.version != 0) {
    read.kind = JournalHeaderRead::kDamaged;
    read.version = notes.version != 0 ? notes.version : (olderLayout ? kThirdVersion : kJournalVersion);
    read.dataFolder = ReadFixedText(file, kDataFolderField, kHeaderCheck - kDataFolderField);
    read.recordFolders = notes.tags;
    read.holdsNotes = notes.notes;
    return read;
  } else {
    return read;
  }
  read.version = version;
  return read;
}

bool JournalOfFolder(const JournalHeaderRead& header, const std::string& dataFolder) {
  switch (header.kind) {
    case JournalHeaderRead::kWhole:
      return header.dataFolder == dataFolder;
    case JournalHeaderRead::kDamaged:
      // A damaged header over no notes is taken as this folder's.
      if (!header.holdsNotes) return true;
      if (!header.recordFolders.empty()) {
        // The tags must be exactly this folder's one tag, so notes of two folders give a set of
        // two and never match.
        return header.recordFolders == std::set<std::uint32_t>{JournalFolderTag(dataFolder)};
      }
      // With no tags, the damaged header's own folder text decides.
      return header.dataFolder == dataFolder;
    case JournalHeaderRead::kNone:
      break;
  }
  return false;
}

std::vector<JournalPlaceRead> ReadJournalPlaces(ConstBytes file, const JournalHeaderRead& header) {
  std::vector<JournalPlaceRead> places;
  // A file no longer than its header holds no places.
  if (header.kind == JournalHeaderRead::kNone || file.size() <= kJournalHeaderSize) return places;
  if (header.version < kJournalVersion) {
    // A trailing partial older record is not read.
    for (std::size_t at = kJournalHeaderSize; at + kOlderJournalRecordSize <= file.size(); at += kOlderJournalRecordSize) {
      JournalPlaceRead read;
      const RecordRead record = DecodeOlderJournalRecord(file.subspan(at, kOlderJournalRecordSize), header.version, read.entry);
      read.kind = record == RecordRead::kFree    ? JournalPlaceRead::kFree
                  : record == RecordRead::kEntry ? JournalPlaceRead::kNote
                                                 : JournalPlaceRead::kDamaged;
      places.push_back(read);
    }
    return places;
  }
  // A place the file ends within (a write that grew the file cut short) is read as far as it goes.
  for (std::size_t at = kJournalHeaderSize; at < file.size(); at += kJournalPlaceSize) {
    std::array<std::uint8_t, kJournalPlaceSize> place{};
    // The missing bytes of a cut place stay zero, so a file ending inside the second copy leaves
    // that copy failing its check while the first may still be whole.
    const std::size_t size = std::min(kJournalPlaceSize, file.size() - at);
    std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(at), size, place.begin());
    places.push_back(ReadJournalPlace(place));
  }
  return places;
}

}  // namespace korv
