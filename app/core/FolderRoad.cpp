#include "app/core/FolderRoad.h"

#include <utility>

#include "store/files/SafeStdioFile.h"
#include "store/text/LogText.h"

namespace korv {
namespace {

// What a damaged note holds may be any bytes: only an alarm the program could have made is looked
// for (a site id of printable characters, a type, a stamp of a real moment).
bool PlausibleAlarm(const AlarmRecord& alarm) {
  const std::string id = AlarmSiteId(alarm);
  if (id.empty() || id.size() >= AlarmField::siteIdSize) return false;
  for (unsigned char c : id) {
    if (c < 0x20 || c == 0x7F) return false;
  }
  const std::uint8_t type = AlarmType(alarm) & kAlarmTypeCodeMask;
  const ConstBytes s = AlarmStamp(alarm);
  return type != 0 && s[0] < 60 && s[1] < 60 && s[2] < 24 && s[3] >= 1 && s[3] <= 31 && s[4] >= 1 && s[4] <= 12;
}

// How many of the bytes that name an alarm (all but the acknowledged byte) differ.
constexpr int kDamagedBytes = 2;
int BytesApart(const AlarmRecord& note, ConstBytes stored) {
  int apart = 0;
  for (std::size_t i = 0; i < AlarmField::acknowledged; ++i) apart += note[i] != stored[i] ? 1 : 0;
  return apart;
}

// The store's record at offset: 1 read, 0 none there, -1 the store cannot be read now.
int StoredRecordAt(const std::string& path, std::int64_t offset, AlarmStoreRecord& record) {
  CSafeStdioFile store;
  if (!store.TryOpen(path, FileMode::modeRead | FileMode::shareDenyNone | FileMode::typeBinary)) {
    return store.LastCause() == kCauseFileNotFound ? 0 : -1;
  }
  if (offset < 0 || offset % static_cast<std::int64_t>(kAlarmStoreRecordSize) != 0) return 0;
  const ssize_t n = store.ReadAt(offset, record.data(), record.size());
  if (n < 0) return -1;
  return n == static_cast<ssize_t>(record.size()) ? 1 : 0;
}

std::unique_ptr<CAlarmList> StoreList(AlarmListSettings list, const CLanguageTable& texts,
                                      std::shared_ptr<StoreCopyState> copyState) {
  auto store = std::make_unique<CAlarmList>(std::move(list), texts, nullptr);
  store->ShareCopyState(std::move(copyState));
  return store;
}

}  // namespace

CFolderRoad::CFolderRoad(FollowUpContext context, AlarmListSettings list, const std::string& journalFolder,
                         bool withJournal, const CLanguageTable& texts, std::shared_ptr<StoreCopyState> copyState)
    : dataFolder_(context.dataFolder),
      texts_(texts),
      exchange(dataFolder_),
      journal(journalFolder, dataFolder_, withJournal),
      store(StoreList(std::move(list), texts, std::move(copyState))),
      followUps(std::move(context), journal, exchange, *store, effects, texts) {}

void CFolderRoad::TakeSettings(FollowUpContext context, AlarmListSettings list,
                               std::shared_ptr<StoreCopyState> copyState) {
  store = StoreList(std::move(list), texts_, std::move(copyState));
  followUps.TakeContext(std::move(context), *store);
}

// A step whose effect could not be forced is handed back before the marks are written: it is
// marked once done again and forced. A force of the marks that fails leaves them to be written
// again before the journal's next force (the journal logs it); nothing else waits for them.
void CFolderRoad::WriteMarks() {
  if (!effects.Empty()) {
    const std::vector<LostEffects> lost = effects.Force();
    for (const LostEffects& file : lost) followUps.TakeBack(file);
    if (lost.empty()) followUps.EffectsForced();
  }
  journal.ReleaseAfterEffects();
  journal.Sync();
}

void CFolderRoad::ResolveInterruptedStores() {
  for (CAlarmJournal::Id id : journal.InOrder(JournalState::kAcknowledging)) {
    if (journal.Entry(id).damage.Any()) SettleDamagedAcknowledgement(id);
  }
  for (CAlarmJournal::Id id : journal.InOrder(JournalState::kAppending)) {
    JournalEntry& entry = journal.Entry(id);
    int held = 0;
    if (entry.damage.Any()) {
      const std::optional<std::int64_t> offset = FindDamagedNote(id);
      if (!offset || !SettleDamagedNote(id, *offset)) continue;
      held = entry.storeOffset >= 0 ? 1 : 0;
    } else {
      held = store->StoreHoldsAt(entry.storeOffset, entry.alarm);
    }
    if (held == 1) {
      followUps.PlanFromSite(id);
    } else if (held == 0) {
      entry.state = JournalState::kWaiting;
      entry.storeOffset = -1;
      journal.Save(id);
    }
  }
}

// Where the store holds the alarm of a note read damaged (kStoreNotThere: nowhere), the note's
// alarm made as the store holds it; nothing when the store cannot be read now (the note waits for
// the next second) or when the note holds no alarm that can be looked for (it is dropped). Its
// store offset, when whole, is looked at first: the record there is its alarm when it is the
// note's alarm but for the bytes the damage may have changed (so a damaged type, channel or
// stamp never makes the alarm look new). Else its alarm, when whole or at least plausible, is
// looked for by its key.
std::optional<std::int64_t> CFolderRoad::FindDamagedNote(CAlarmJournal::Id id) {
  JournalEntry& entry = journal.Entry(id);
  if (!entry.damage.position && entry.storeOffset >= 0) {
    AlarmStoreRecord stored{};
    const int read = StoredRecordAt(store->StorePath(), entry.storeOffset, stored);
    if (read < 0) return std::nullopt;
    const ConstBytes alarm = ConstBytes(stored).subspan(kAlarmStoreAlarm, kAlarmRecordSize);
    // The note's alarm as read, byte for byte: the store's record was written from it.
    if (read == 1 && BytesApart(entry.alarm, alarm) <= (entry.damage.alarm ? kDamagedBytes : 0)) {
      std::copy_n(alarm.begin(), AlarmField::acknowledged, entry.alarm.begin());
      return entry.storeOffset;
    }
  }
  entry.alarm = CleanAlarmRecord(entry.alarm);
  entry.alarm[AlarmField::fromMessage] = entry.alarm[AlarmField::fromMessage] != 0 ? 1 : 0;
  if (entry.damage.alarm && !PlausibleAlarm(entry.alarm)) {
    AppendFileErrorLine(FileErrorStamp() + journal.FilePath() +
                        ": a damaged note holds no alarm that can be looked for; it is dropped\r\n");
    journal.Remove(id);
    return std::nullopt;
  }
  const std::int64_t offset = store->FindInStore(entry.alarm);
  if (offset == kStoreUnreadable) return std::nullopt;
  return offset;
}

// An acknowledgement stays one: the store record is written acknowledged where the store holds the
// alarm (found nowhere, there is nothing to acknowledge), then the exchange record is marked done.
// The alarm's own steps are never planned from it.
void CFolderRoad::SettleDamagedAcknowledgement(CAlarmJournal::Id id) {
  const std::optional<std::int64_t> offset = FindDamagedNote(id);
  if (!offset) return;
  JournalEntry& entry = journal.Entry(id);
  entry.storeOffset = *offset >= 0 ? *offset : -1;
  entry.alarm[AlarmField::acknowledged] = 1;
  if (entry.damage.marks) {
    entry.toDo = kAckStoreStep | kAckExchangeStep;
    entry.done = 0;
  }
  entry.damage = {};
  journal.Save(id);
}

// A damaged alarm's note found (offset) or not in the store, made whole; false when it goes on as
// an acknowledgement instead. A note whose kind cannot be told is an acknowledgement where the
// store holds its alarm acknowledged (its exchange record is what may be left), else an alarm's
// note. Steps whose marks cannot be read are planned again and each is checked before it is done
// (only an e-mail cannot be checked: it goes again), logged.
bool CFolderRoad::SettleDamagedNote(CAlarmJournal::Id id, std::int64_t offset) {
  JournalEntry& entry = journal.Entry(id);
  if (entry.damage.kind) {
    AlarmStoreRecord stored{};
    if (offset >= 0 && StoredRecordAt(store->StorePath(), offset, stored) == 1 &&
        stored[kAlarmStoreAlarm + AlarmField::acknowledged] != 0) {
      entry.state = JournalState::kAcknowledging;
      entry.damage.marks = true;
      SettleDamagedAcknowledgement(id);
      return false;
    }
  }
  entry.alarm[AlarmField::acknowledged] = 0;  // an alarm's note: only an acknowledgement's alarm reads acknowledged
  entry.storeOffset = offset >= 0 ? offset : -1;
  if (entry.damage.marks) {
    AppendFileErrorLine(FileErrorStamp() + journal.FilePath() + ": the steps of a damaged note of " +
                        NoteAlarmName(entry.alarm) +
                        " cannot be read; each is checked before it is done again (an e-mail goes again)\r\n");
    entry.toDo = 0;
    entry.done = 0;
    entry.planLater = false;
  }
  entry.damage = {};
  entry.fromEarlierRun = true;
  return true;
}

}  // namespace korv
