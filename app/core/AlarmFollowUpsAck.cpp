// The steps of an acknowledgement: the store record written acknowledged, then the exchange
// record marked (done in a normal instance, handed back in a remote one). The user sees the
// acknowledgement at once; a store or exchange file held by another program only delays these.
#include "app/core/AlarmFollowUps.h"

#include "app/core/AlarmList.h"
#include "app/core/StepEffects.h"

namespace korv {

CAlarmJournal::Id CAlarmFollowUps::NoteAcknowledgement(const AlarmRecord& alarm, std::int64_t storeOffset,
                                                       std::uint64_t steps) {
  JournalEntry e;
  e.state = JournalState::kAcknowledging;
  e.alarm = alarm;
  e.alarm[AlarmField::acknowledged] = 1;
  e.storeOffset = storeOffset;
  e.toDo = steps;
  e.enteredAt = context_.now ? context_.now() : 0;
  return journal_.Add(e);
}

void CAlarmFollowUps::RunAcknowledgement(CAlarmJournal::Id id) {
  const JournalEntry& e = journal_.Entry(id);
  if (e.damage.Any()) return;  // its store offset is found first (CFolderRoad::ResolveInterruptedStores)
  if ((e.Left() & kAckStoreStep) && !Down(Target::kStore)) {
    // -1: the store holds no such alarm there any more (deleted and replaced by the suite's
    // repair): there is nothing to acknowledge in it.
    WrittenFile store;
    const int written = store_->WriteAcknowledged(e.storeOffset, e.alarm, &store);
    if (written == 0) {
      Wait(Target::kStore, store_->StorePath());
    } else {
      if (written == 1) effects_.Changed(std::move(store), false, EffectOf(id, kAckStoreStep));
      Available(Target::kStore);
      MarkDone(id, kAckStoreStep);
    }
  }
  // The map program learns of it only once the store holds it.
  if ((e.Left() & kAckStoreStep) == 0 && (e.Left() & kAckExchangeStep) && !Down(Target::kExchange)) {
    if (Exchange(e, kOccurrenceRemoteAcked, {}, OccurrenceWrite::kOverSame, EffectOf(id, kAckExchangeStep)) ==
        Outcome::kWaits) {
      Wait(Target::kExchange, exchange_.FilePath());
    } else {
      Available(Target::kExchange);
      MarkDone(id, kAckExchangeStep);
    }
  }
  FinishIfDone(id);
}

bool CAlarmFollowUps::Acknowledging(const AlarmRecord& alarm) const {
  for (CAlarmJournal::Id id : journal_.WithKey(alarm)) {
    if (journal_.Entry(id).state == JournalState::kAcknowledging) return true;
  }
  return false;
}

std::vector<AlarmRecord> CAlarmFollowUps::AcknowledgementsOnTheirWay() const {
  std::vector<AlarmRecord> alarms;
  for (CAlarmJournal::Id id : journal_.InOrder(JournalState::kAcknowledging)) {
    const JournalEntry& e = journal_.Entry(id);
    if (e.damage.Any() || (e.Left() & kAckStoreStep)) alarms.push_back(e.alarm);
  }
  return alarms;
}

}  // namespace korv
