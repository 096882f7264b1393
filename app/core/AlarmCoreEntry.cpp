// The entry of new alarms into the store: alone, or the alarms of one capture, of one walk of the
// message store, or the waiting ones of a second together, whose notes share one forced write
// before their store records.
#include <algorithm>
#include <memory>

#include "app/core/AlarmCore.h"
#include "app/core/CrashPoint.h"
#include "store/files/SafeStdioFile.h"
#include "store/sites/SiteRecord.h"
#include "store/text/LogText.h"

namespace korv {

int CAlarmCore::EnterPendingAlarms() {
  if (storeDown_) return 0;
  std::vector<Arrival> arrivals;
  for (CAlarmJournal::Id id : road_->journal.InOrder(JournalState::kWaiting)) {
    arrivals.push_back({road_->journal.Entry(id).alarm, id, true});
  }
  EnterAll(arrivals);
  return static_cast<int>(std::count_if(arrivals.begin(), arrivals.end(),
                                        [](const Arrival& a) { return a.entry != Entry::kNotStored; }));
}

CAlarmCore::Entry CAlarmCore::Enter(const AlarmRecord& alarm, std::optional<CAlarmJournal::Id> id, bool waits) {
  std::vector<Arrival> one{{alarm, id, waits}};
  EnterAll(one);
  return one[0].entry;
}

void CAlarmCore::EnterAll(std::vector<Arrival>& arrivals) {
  for (std::size_t at = 0; at < arrivals.size(); at += kAlarmsABatch) {
    EnterBatch(std::span<Arrival>(arrivals).subspan(at, std::min(kAlarmsABatch, arrivals.size() - at)));
  }
}

// The alarms that are no duplicates are noted and stored together; each stored one's steps are
// planned and tried and its row added. One that could not be stored waits.
void CAlarmCore::EnterBatch(std::span<Arrival> batch) {
  const std::vector<Arrival*> going = Admit(batch);
  if (!going.empty()) Store(going);
  WaitForTheStore(batch);
}

// An alarm that is listed, or noted as stored or on its way into the store, is a duplicate: an
// alarm whose road a crash interrupted is finished from the journal, never entered twice. So is
// one that came before it in the batch, and one of type 0. While the store is down this second
// the others wait.
std::vector<CAlarmCore::Arrival*> CAlarmCore::Admit(std::span<Arrival> batch) {
  CAlarmList& list = GetAlarmList();
  std::vector<Arrival*> going;
  for (Arrival& a : batch) {
    a.alarm = CleanAlarmRecord(a.alarm);
    a.entry = Entry::kNotStored;
    const bool earlier = std::any_of(going.begin(), going.end(),
                                     [&](const Arrival* g) { return list.SameDuplicateKey(g->alarm, a.alarm); });
    if (AlarmType(a.alarm) == 0 || earlier || list.IsDuplicate(a.alarm) || road_->followUps.Holds(a.alarm, a.id)) {
      a.entry = Dropped(a.id);
    } else if (!storeDown_) {
      going.push_back(&a);
    }
  }
  return going;
}

// One that another instance on the data folder stored first is dropped: its steps are that
// instance's. Notes that could not be forced leave the store untouched: the alarms wait as on a
// full disk (the journal logged its outage), and the rest of the second with them.
void CAlarmCore::Store(const std::vector<Arrival*>& going) {
  CAlarmList& list = GetAlarmList();
  std::vector<SiteRecord> sites(going.size());
  std::vector<AppendedAlarm> appended(going.size());
  for (std::size_t i = 0; i < going.size(); ++i) {
    appended[i].alarm = going[i]->alarm;
    appended[i].siteRecord = sites[i];
  }
  bool noted = true;
  WrittenFile written;
  list.AppendAll(
      appended,
      [&](const std::vector<AppendedAlarm>& placed) {
        noted = NoteStoreWrites(going, placed);
        return noted;
      },
      &written);
  if (!noted) {
    storeDown_ = true;
    return;
  }
  road_->effects.Keep(std::move(written));  // the steps of the stored alarms name it
  bool failed = false;
  for (std::size_t i = 0; i < going.size(); ++i) {
    if (appended[i].outcome == AlarmAppend::kStoredByPeer) going[i]->entry = Dropped(going[i]->id);
    if (appended[i].outcome == AlarmAppend::kStored) going[i]->entry = Entry::kStored;
    failed = failed || appended[i].outcome == AlarmAppend::kNotStored;
  }
  if (failed) NoteStoreDown(list.LastStoreCause());
  FollowStored(going, appended);
}

// Noted while the store is held, just before the records are written, and forced to disk once
// for all of them before any is: after a crash or a power cut the next start finds each record
// there, or enters the alarm again from its note. The notes are the one forced write of the new
// alarms: the records, their steps' effects and their marks reach the disk together once a
// second, and only then does a note say its alarm is stored (a message taken from msgstore.sms
// meanwhile has its alarm in the note). A force that fails is a failed write: no record is written.
bool CAlarmCore::NoteStoreWrites(const std::vector<Arrival*>& going, const std::vector<AppendedAlarm>& placed) {
  for (std::size_t i = 0; i < going.size(); ++i) {
    if (placed[i].offset >= 0) going[i]->id = Note(going[i]->alarm, going[i]->id, JournalState::kAppending, placed[i].offset);
  }
  if (!road_->journal.Sync()) return false;
  for (const AppendedAlarm& a : placed) {
    if (a.offset >= 0) CrashPoint("alarm-noted");
  }
  return true;
}

// The steps of every stored alarm first, then the rows: the window may reload the list as a row
// is added, and the nodes of the batch with it (a reloaded list shows them already).
void CAlarmCore::FollowStored(const std::vector<Arrival*>& going, const std::vector<AppendedAlarm>& appended) {
  const CAlarmList* list = &GetAlarmList();
  bool stored = false;
  for (std::size_t i = 0; i < going.size(); ++i) {
    if (going[i]->entry != Entry::kStored) continue;
    stored = true;
    storeOutage_ = false;
    CrashPoint("alarm-stored");
    const AppendedAlarm& a = appended[i];
    SiteNow now{a.site, std::vector<std::uint8_t>(a.siteRecord.begin(), a.siteRecord.end()),
                a.node ? a.node->ChannelName() : std::string()};
    road_->followUps.Plan(*going[i]->id, now);
    road_->followUps.Run(*going[i]->id, now);
  }
  for (std::size_t i = 0; i < going.size(); ++i) {
    if (going[i]->entry == Entry::kStored && appended[i].node && list_.get() == list) window_.AddAlarmRow(*appended[i].node);
  }
  if (stored) UpdateAlarmCount();
}

// An alarm of a capture that waits is noted and forced to disk: the capture is not kept for it.
// When that force fails the note stays in memory; the journal logs it and writes it again before
// its next force, which the next second tries. A stored message's alarm leaves the journal.
void CAlarmCore::WaitForTheStore(std::span<Arrival> batch) {
  bool noted = false;
  for (Arrival& a : batch) {
    if (a.entry != Entry::kNotStored) continue;
    if (!a.waits) {
      if (a.id) road_->journal.Remove(*a.id);
      a.id.reset();
    } else if (!a.id || road_->journal.Entry(*a.id).state != JournalState::kWaiting) {
      a.id = Note(a.alarm, a.id, JournalState::kWaiting, -1);
      noted = true;
    }
  }
  if (noted) road_->journal.Sync();
}

// The journal's note of the alarm in a state: a new note, or the alarm's own changed.
CAlarmJournal::Id CAlarmCore::Note(const AlarmRecord& alarm, std::optional<CAlarmJournal::Id> id, JournalState state,
                                   std::int64_t offset) {
  if (!id) {
    JournalEntry entry;
    entry.alarm = alarm;
    entry.enteredAt = Now();
    id = road_->journal.Add(entry);
  }
  JournalEntry& entry = road_->journal.Entry(*id);
  entry.state = state;
  entry.storeOffset = offset;
  road_->journal.Save(*id);
  return *id;
}

// Once a second is enough to find the store free again; the outage is logged once.
void CAlarmCore::NoteStoreDown(int cause) {
  storeDown_ = true;
  if (storeOutage_) return;
  storeOutage_ = true;
  AppendFileErrorLine(FileErrorStamp() + LogText(GetAlarmList().StorePath()) +
                      ": new alarms wait, the store cannot be " +
                      (cause == kCauseDiskFull ? "written (disk full)" : "opened (cause " + std::to_string(cause) + ")") +
                      "\r\n");
}

CAlarmCore::Entry CAlarmCore::Dropped(std::optional<CAlarmJournal::Id> id) {
  if (id) road_->journal.Remove(*id);
  return Entry::kDropped;
}

}  // namespace korv
