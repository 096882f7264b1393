// A change of the data folder while the program runs: the new folder's road is made, and the
// alarms that wait for the store in the old folder's journal go to the new folder's, once. The old
// journal marks them moved there and forces that before the new journal takes them; once the new
// journal has them on disk, the old one lets them go. After a kill or a power cut at any moment of
// it exactly one of the two folders enters each alarm: a start on the new folder finds it in its
// journal (or not at all), and a start on the old folder settles a note marked moved against the
// new folder's journals and store: found there, it goes; found nowhere (the move never reached the
// new folder), it waits here again, to be entered as any waiting alarm.
#include <map>
#include <utility>

#include "app/core/AlarmCore.h"
#include "store/files/SafeStdioFile.h"

namespace korv {

// The new folder's exchange file, journal and message store; its messages are read at the next
// second, whatever their time, as at the start. The alarms waiting for the store go with the
// settings to the new folder's store; the old folder's stored alarms keep their steps there until
// each is done (a note the old store may hold stays in the old journal for the next start there).
void CAlarmCore::MoveToDataFolder() {
  std::unique_ptr<CFolderRoad> old = std::exchange(road_, NewRoad());
  if (!road_->journal.KeepsAFile() && old->journal.KeepsAFile()) {
    AppendFileErrorLine(FileErrorStamp() + old->journal.FilePath() +
                        ": the alarms waiting for the store stay in the journal of " + old->DataFolder() +
                        " (the new data folder's journal is kept in memory only); they are entered once the "
                        "program starts on a folder that takes them\r\n");
  }
  old->followUps.CollectMail();
  HandOver(*old);
  old->WriteMarks();
  if (!old->Finished()) earlierRoads_.push_back(std::move(old));
  messages_.SetPath(kMessageStoreFileName, settings_.list.dataFolder.c_str());
  messages_.Force();
  storeDown_ = storeOutage_ = false;
}

// The moves of a road's journal: of an earlier folder's road its waiting alarms go to the folder
// in force; each note marked moved goes to its folder's road in this run, or (marked by an earlier
// run) is settled against that folder's files. The marks are on disk before the new journal takes
// the notes, and the new journal has them on disk before the old one lets them go.
void CAlarmCore::HandOver(CFolderRoad& from) {
  if (&from != road_.get()) MarkWaitingMoved(from);
  const std::vector<CAlarmJournal::Id> moved = from.journal.InOrder(JournalState::kMoved);
  if (moved.empty() || !from.journal.Sync()) return;
  std::map<CFolderRoad*, std::vector<CAlarmJournal::Id>> taken;
  for (CAlarmJournal::Id id : moved) {
    const JournalEntry& e = from.journal.Entry(id);
    CFolderRoad* to = RoadOf(e.movedTo, from);
    if (!to) {
      SettleMoved(from, id);
      continue;
    }
    if (to->journal.WithKey(e.alarm).empty()) {
      JournalEntry waiting = e;
      waiting.state = JournalState::kWaiting;
      waiting.movedTo.clear();
      waiting.fromEarlierRun = true;
      to->journal.Add(waiting);
    }
    taken[to].push_back(id);
  }
  for (const auto& [to, ids] : taken) {
    if (!to->journal.Sync()) continue;  // written again and forced at a later second
    for (CAlarmJournal::Id id : ids) from.journal.Remove(id);
  }
}

// A journal kept in memory only would lose what it took at a crash: a journal on disk keeps its
// waiting alarms from it.
void CAlarmCore::MarkWaitingMoved(CFolderRoad& from) {
  const std::string& to = road_->DataFolder();
  if ((!road_->journal.KeepsAFile() && from.journal.KeepsAFile()) || !FitsAsMovedTo(to)) return;
  for (CAlarmJournal::Id id : from.journal.InOrder(JournalState::kWaiting)) {
    JournalEntry& e = from.journal.Entry(id);
    e.state = JournalState::kMoved;
    e.movedTo = to;
    from.journal.Save(id);
  }
}

// A note an earlier run marked moved to a folder that has no road in this run. One whose alarm or
// folder cannot be read from it (damaged in both copies, logged as it was read) stays as it is:
// it is never entered twice.
void CAlarmCore::SettleMoved(CFolderRoad& from, CAlarmJournal::Id id) {
  JournalEntry& e = from.journal.Entry(id);
  if (e.damage.alarm || e.damage.position) return;
  e.damage = {};
  const std::optional<bool> noted = CAlarmJournal::NotedOnDisk(settings_.pendingFolder, e.movedTo, e.alarm);
  if (!noted) return;
  bool held = *noted;
  if (!held) {
    AlarmListSettings there = settings_.list;
    there.dataFolder = e.movedTo;
    there.secondDataFolderOn = false;
    const std::int64_t offset = CAlarmList(there, texts_, nullptr).FindInStore(e.alarm);
    if (offset == kStoreUnreadable) return;
    held = offset >= 0;
  }
  if (held) {
    from.journal.Remove(id);
    return;
  }
  e.state = JournalState::kWaiting;
  e.movedTo.clear();
  from.journal.Save(id);
}

// The road of a data folder in this run: the one in force first.
CFolderRoad* CAlarmCore::RoadOf(const std::string& dataFolder, const CFolderRoad& except) {
  if (road_.get() != &except && road_->DataFolder() == dataFolder) return road_.get();
  for (auto& road : earlierRoads_) {
    if (road.get() != &except && road->DataFolder() == dataFolder) return road.get();
  }
  return nullptr;
}

// The notes left in data folders left behind, each once a second (a store write a crash
// interrupted there is looked for in that folder's store); a road with nothing left goes.
void CAlarmCore::RetryEarlierRoads() {
  for (auto& road : earlierRoads_) {
    road->followUps.NewSecond();
    road->ResolveInterruptedStores();
    HandOver(*road);
    road->followUps.RetryAll();
    if (road->journal.Count() == 0) road->WriteMarks();  // its last marks before it goes
  }
  std::erase_if(earlierRoads_, [](const auto& road) { return road->Finished(); });
}

}  // namespace korv
