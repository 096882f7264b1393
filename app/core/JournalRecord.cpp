#include "app/core/JournalRecord.h"

#include <algorithm>
#include <cstring>

#include "store/files/Crc32.h"
#include "store/files/FixedText.h"

namespace korv {
namespace {

constexpr char kMagic[] = "KORVANE JOURNAL";  // with its terminator: 16 bytes
constexpr std::size_t kLayoutSize = 28;       // magic, version, record size, header size
constexpr std::size_t kDataFolderField = kLayoutSize;
constexpr std::size_t kHeaderCheck = kJournalHeaderSize - 4;
constexpr std::size_t kRecordCheck = kJournalRecordSize - 4;
constexpr std::uint32_t kFirstVersion = 1;
constexpr std::uint32_t kSecondVersion = 2;

namespace Field {
constexpr std::size_t state = 0;
constexpr std::size_t alarm = 1;
constexpr std::size_t storeOffset = 40;
constexpr std::size_t toDo = 48;
constexpr std::size_t done = 56;
constexpr std::size_t enteredAt = 64;
constexpr std::size_t sequence = 72;
constexpr std::size_t flags = 80;
constexpr std::size_t folderTag = 84;
constexpr std::size_t acknowledged = alarm + AlarmField::acknowledged;
}  // namespace Field

constexpr std::uint8_t kPlanLaterFlag = 0x01;
constexpr std::uint8_t kDamagedFlag = 0x02;
constexpr std::uint8_t kKindUnknownFlag = 0x04;

std::uint64_t ReadU64(ConstBytes b, std::size_t off) {
  return static_cast<std::uint64_t>(ReadU32(b, off)) | static_cast<std::uint64_t>(ReadU32(b, off + 4)) << 32;
}

void WriteU64(Bytes b, std::size_t off, std::uint64_t v) {
  WriteU32(b, off, static_cast<std::uint32_t>(v));
  WriteU32(b, off + 4, static_cast<std::uint32_t>(v >> 32));
}

void Seal(JournalRecordBytes& r) { WriteU32(r, kRecordCheck, Crc32(ConstBytes(r).first(kRecordCheck))); }

bool Sealed(ConstBytes r) { return ReadU32(r, kRecordCheck) == Crc32(r.first(kRecordCheck)); }

bool KnownState(std::uint8_t state, std::uint32_t version) {
  const auto last = version == kFirstVersion ? JournalState::kStored : JournalState::kAcknowledging;
  return state >= static_cast<std::uint8_t>(JournalState::kWaiting) && state <= static_cast<std::uint8_t>(last);
}

// The kind of a damaged note, from the two bytes the program always writes in agreement: a state
// of an alarm's note with the alarm unacknowledged, or the acknowledgement's state with the alarm
// acknowledged. Anything else may be either kind.
std::optional<JournalState> KindOfDamaged(ConstBytes r) {
  const std::uint8_t state = r[Field::state];
  const std::uint8_t acknowledged = r[Field::acknowledged];
  if (state == static_cast<std::uint8_t>(JournalState::kAcknowledging)) {
    if (acknowledged == 1) return JournalState::kAcknowledging;
  } else if (KnownState(state, kJournalVersion) && acknowledged == 0) {
    return JournalState::kAppending;
  }
  return std::nullopt;
}

void DecodeFields(ConstBytes r, JournalEntry& e) {
  e.state = static_cast<JournalState>(r[Field::state]);
  std::copy_n(r.begin() + Field::alarm, kAlarmRecordSize, e.alarm.begin());
  e.storeOffset = static_cast<std::int64_t>(ReadU64(r, Field::storeOffset));
  e.toDo = ReadU64(r, Field::toDo);
  e.done = ReadU64(r, Field::done);
  e.enteredAt = static_cast<std::int64_t>(ReadU64(r, Field::enteredAt));
  e.sequence = ReadU64(r, Field::sequence);
  e.planLater = (r[Field::flags] & kPlanLaterFlag) != 0;
  e.fromEarlierRun = true;
}

bool SameLayout(ConstBytes file) {
  const JournalHeaderBytes h = EncodeJournalHeader({});
  return file.size() >= kJournalHeaderSize && std::equal(h.begin(), h.begin() + 16, file.begin()) &&
         std::equal(h.begin() + 20, h.begin() + kLayoutSize, file.begin() + 20);
}

// What the records behind a header show: whole records of a checked version tell a journal (and
// their tags its data folder) when the header cannot be read.
struct RecordsSeen {
  bool whole = false;
  bool notes = false;
  std::set<std::uint32_t> tags;
};

RecordsSeen LookAtRecords(ConstBytes file) {
  RecordsSeen seen;
  for (std::size_t at = kJournalHeaderSize; at + kJournalRecordSize <= file.size(); at += kJournalRecordSize) {
    const ConstBytes r = file.subspan(at, kJournalRecordSize);
    if (IsFreeJournalRecord(r)) continue;
    seen.notes = true;
    if (!Sealed(r)) continue;
    seen.whole = true;
    if (const std::uint32_t tag = ReadU32(r, Field::folderTag); tag != 0) seen.tags.insert(tag);
  }
  return seen;
}

}  // namespace

std::uint32_t JournalFolderTag(const std::string& dataFolder) {
  const std::uint32_t crc =
      Crc32(ConstBytes(reinterpret_cast<const std::uint8_t*>(dataFolder.data()), dataFolder.size()));
  return crc != 0 ? crc : 1;
}

JournalRecordBytes EncodeJournalRecord(const JournalEntry& e, std::uint32_t folderTag) {
  JournalRecordBytes r{};
  r[Field::state] = static_cast<std::uint8_t>(e.state);
  std::copy(e.alarm.begin(), e.alarm.end(), r.begin() + Field::alarm);
  WriteU64(r, Field::storeOffset, static_cast<std::uint64_t>(e.storeOffset));
  WriteU64(r, Field::toDo, e.toDo);
  WriteU64(r, Field::done, e.done);
  WriteU64(r, Field::enteredAt, static_cast<std::uint64_t>(e.enteredAt));
  WriteU64(r, Field::sequence, e.sequence);
  r[Field::flags] = static_cast<std::uint8_t>((e.planLater ? kPlanLaterFlag : 0) | (e.damaged ? kDamagedFlag : 0) |
                                              (e.damaged && e.kindUnknown ? kKindUnknownFlag : 0));
  WriteU32(r, Field::folderTag, folderTag);
  Seal(r);
  return r;
}

bool IsFreeJournalRecord(ConstBytes record) {
  return std::all_of(record.begin(), record.end(), [](std::uint8_t b) { return b == 0; });
}

RecordRead DecodeJournalRecord(ConstBytes r, std::uint32_t version, JournalEntry& e) {
  if (r.size() < kJournalRecordSize) return RecordRead::kFree;  // no note fits in it
  if (version == kFirstVersion) {
    // No check: a state the version never wrote is a free place, as that version read it.
    if (!KnownState(r[Field::state], version)) return RecordRead::kFree;
    DecodeFields(r, e);
    return RecordRead::kEntry;
  }
  if (IsFreeJournalRecord(r)) return RecordRead::kFree;
  DecodeFields(r, e);
  if (Sealed(r) && (r[Field::flags] & kDamagedFlag) == 0 && KnownState(r[Field::state], version)) {
    return RecordRead::kEntry;
  }
  e.damaged = true;
  // A kind found unknown once stays so: the state written back with the mark is no kind's word.
  const std::optional<JournalState> kind =
      (r[Field::flags] & kKindUnknownFlag) != 0 ? std::nullopt : KindOfDamaged(r);
  e.kindUnknown = !kind;
  e.state = kind.value_or(JournalState::kAppending);
  return RecordRead::kDamaged;
}

JournalRecordBytes MarkJournalRecordDone(ConstBytes from, std::uint64_t steps) {
  JournalRecordBytes to{};
  std::copy_n(from.begin(), kJournalRecordSize, to.begin());
  WriteU64(to, Field::done, ReadU64(from, Field::done) | steps);
  Seal(to);
  return to;
}

JournalHeaderBytes EncodeJournalHeader(const std::string& dataFolder) {
  JournalHeaderBytes h{};
  std::memcpy(h.data(), kMagic, sizeof kMagic);
  WriteU32(h, 16, kJournalVersion);
  WriteU32(h, 20, kJournalRecordSize);
  WriteU32(h, 24, kJournalHeaderSize);
  WriteFixedText(h, kDataFolderField, kHeaderCheck - kDataFolderField, dataFolder);
  WriteU32(h, kHeaderCheck, Crc32(ConstBytes(h).first(kHeaderCheck)));
  return h;
}

JournalHeaderRead ReadJournalHeader(ConstBytes file) {
  JournalHeaderRead read;
  const std::uint32_t version = ReadU32(file, 16);
  const bool layout = SameLayout(file);
  const RecordsSeen records = LookAtRecords(file);
  if (layout && version == kFirstVersion && !records.whole) {
    // The first version has no checks: whole records behind it tell a later header damaged.
    read.kind = JournalHeaderRead::kWhole;
    read.dataFolder = ReadFixedText(file, kDataFolderField, kJournalHeaderSize - kDataFolderField);
  } else if (layout && (version == kSecondVersion || version == kJournalVersion) &&
             ReadU32(file, kHeaderCheck) == Crc32(file.first(kHeaderCheck))) {
    read.kind = JournalHeaderRead::kWhole;
    read.dataFolder = ReadFixedText(file, kDataFolderField, kHeaderCheck - kDataFolderField);
  } else if (layout || records.whole) {
    read.kind = JournalHeaderRead::kDamaged;
    read.version = kJournalVersion;
    read.dataFolder = ReadFixedText(file, kDataFolderField, kHeaderCheck - kDataFolderField);
    read.recordFolders = records.tags;
    read.holdsNotes = records.notes;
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
      if (!header.holdsNotes) return true;
      if (!header.recordFolders.empty()) {
        return header.recordFolders == std::set<std::uint32_t>{JournalFolderTag(dataFolder)};
      }
      return header.dataFolder == dataFolder;
    case JournalHeaderRead::kNone:
      break;
  }
  return false;
}

}  // namespace korv
