#include "app/core/FolderRoad.h"

#include <utility>

#include "store/files/SafeStdioFile.h"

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

void CFolderRoad::ResolveInterruptedStores() {
  for (CAlarmJournal::Id id : journal.InOrder(JournalState::kAppending)) {
    JournalEntry& entry = journal.Entry(id);
    int held = 0;
    if (entry.damaged) {
      if (!PlausibleAlarm(entry.alarm)) {
        AppendFileErrorLine(FileErrorStamp() + journal.FilePath() +
                            ": a damaged note holds no alarm that can be looked for; it is dropped\r\n");
        journal.Remove(id);
        continue;
      }
      const std::int64_t offset = store->FindInStore(entry.alarm);
      if (offset == kStoreUnreadable) continue;
      held = offset >= 0 ? 1 : 0;
      entry.storeOffset = offset;
      entry.damaged = false;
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

}  // namespace korv
