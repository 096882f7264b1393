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
  journal.WriteAfterEffects();
  journal.Sync();
}

// Where the store holds the alarm of a damaged note (kStoreNotThere: nowhere); nothing when the
// store cannot be read now (the note waits for the next second) or when the note holds no alarm
// that can be looked for (it is dropped). The bytes every stored alarm holds the same way are
// taken so (the site id's tail and the spare bytes 0, the message flag 0 or 1): the store holds
// them so, and its record is written with them.
std::optional<std::int64_t> CFolderRoad::FindDamagedNote(CAlarmJournal::Id id) {
  JournalEntry& entry = journal.Entry(id);
  entry.alarm = CleanAlarmRecord(entry.alarm);
  entry.alarm[AlarmField::fromMessage] = entry.alarm[AlarmField::fromMessage] != 0 ? 1 : 0;
  if (!PlausibleAlarm(entry.alarm)) {
    AppendFileErrorLine(FileErrorStamp() + LogText(journal.FilePath()) +
                        ": a damaged note holds no alarm that can be looked for; it is dropped\r\n");
    journal.Remove(id);
    return std::nullopt;
  }
  const std::int64_t offset = store->FindInStore(entry.alarm);
  if (offset == kStoreUnreadable) return std::nullopt;
  return offset;
}

void CFolderRoad::ResolveInterruptedStores() {
  for (CAlarmJournal::Id id : journal.InOrder(JournalState::kAcknowledging)) {
    if (journal.Entry(id).damaged) ResolveDamagedAcknowledgement(id);
  }
  for (CAlarmJournal::Id id : journal.InOrder(JournalState::kAppending)) {
    JournalEntry& entry = journal.Entry(id);
    int held = 0;
    if (entry.damaged) {
      const std::optional<std::int64_t> offset = FindDamagedNote(id);
      if (!offset) continue;
      held = *offset >= 0 ? 1 : 0;
      if (entry.kindUnknown && !ResolveNoteOfUnknownKind(id, held == 1)) continue;
      TrustKindAndAlarmOnly(entry, *offset);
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

// An acknowledgement stays one: the store record is written acknowledged where the store holds the
// alarm (found nowhere, there is nothing to acknowledge), then the exchange record is marked done.
// The alarm's own steps are never planned from it.
void CFolderRoad::ResolveDamagedAcknowledgement(CAlarmJournal::Id id) {
  const std::optional<std::int64_t> offset = FindDamagedNote(id);
  if (!offset) return;
  JournalEntry& entry = journal.Entry(id);
  TrustKindAndAlarmOnly(entry, *offset);
  entry.toDo = kAckStoreStep | kAckExchangeStep;
  journal.Save(id);
}

// A damaged note that may have been an acknowledgement as well as an alarm's note: where the
// store holds its alarm, its steps may all be done and its acknowledgement may be one nobody made,
// so nothing of it is done again (false: it goes); where the store does not, it is an alarm that
// never reached it, entered unacknowledged.
bool CFolderRoad::ResolveNoteOfUnknownKind(CAlarmJournal::Id id, bool stored) {
  JournalEntry& entry = journal.Entry(id);
  if (stored) {
    journal.Remove(id);
    return false;
  }
  entry.alarm[AlarmField::acknowledged] = 0;
  entry.kindUnknown = false;
  return true;
}

// Of a damaged note only its kind and its alarm are trusted, and the store offset now found: its
// steps are planned again from the start, each checked first against what an earlier run did.
// Its record on file loses its damaged mark with the next write of the note.
void CFolderRoad::TrustKindAndAlarmOnly(JournalEntry& entry, std::int64_t offset) {
  entry.storeOffset = offset >= 0 ? offset : -1;
  entry.toDo = 0;
  entry.done = 0;
  entry.enteredAt = 0;
  entry.planLater = false;
  entry.damaged = false;
  entry.kindUnknown = false;
}

}  // namespace korv
