#pragma once
// What follows the store in one data folder: its exchange file, this instance's journal of the
// alarms stored there whose steps are not all done, and the steps themselves, with the settings
// they were planned with. The store offsets, the request file and the exchange file of a note all
// belong to the data folder it was made in, so when the data folder changes while the program
// runs, the old folder's road stays (with that folder's phone book, forward folders and mail
// server) until its last step is done there, beside the new folder's.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/core/AlarmFollowUps.h"
#include "app/core/AlarmJournal.h"
#include "app/core/AlarmList.h"
#include "app/core/OccurrenceFile.h"
#include "app/core/StepEffects.h"

namespace korv {

class CLanguageTable;

class CFolderRoad {
 public:
  // journalFolder: where this instance's journal lies (empty: the current folder); withJournal:
  // the journal is kept in a file (a remote instance, which enters no alarms, keeps it in memory).
  // list: the folder's store as the program's lists write it (its second data folder's copy).
  CFolderRoad(FollowUpContext context, AlarmListSettings list, const std::string& journalFolder, bool withJournal,
              const CLanguageTable& texts, std::shared_ptr<StoreCopyState> copyState);
  CFolderRoad(const CFolderRoad&) = delete;
  CFolderRoad& operator=(const CFolderRoad&) = delete;

  const std::string& DataFolder() const { return dataFolder_; }
  // Nothing left to do in this folder: no alarm waits and no step is left.
  bool Finished() const { return journal.Count() == 0 && !journal.HasWritesAfterEffects(); }
  // The same folder under new settings.
  void TakeSettings(FollowUpContext context, AlarmListSettings list, std::shared_ptr<StoreCopyState> copyState);

  // The files the steps changed are forced to disk, then the marks of those steps are released
  // and forced in turn (and a journal whose write or force failed before is written again and
  // forced). Once a second, and when the program ends.
  void WriteMarks();
  // The alarms whose store write a crash (or a power cut) interrupted: stored when the store
  // holds them (their steps are planned from their sites now), else they wait to be entered again.
  // So are the notes read damaged, settled against the store by what they still hold: their store
  // offset and the record there, then their key; a damaged acknowledgement is finished where the
  // store holds its alarm. A note waits while the store cannot be read.
  void ResolveInterruptedStores();

 private:
  std::optional<std::int64_t> FindDamagedNote(CAlarmJournal::Id id);
  std::optional<std::int64_t> FindByKey(CAlarmJournal::Id id);
  void SettleDamagedAcknowledgement(CAlarmJournal::Id id);
  bool SettleDamagedNote(CAlarmJournal::Id id, std::int64_t offset);
  void TrustMarksOrPlanAgain(CAlarmJournal::Id id);

  std::string dataFolder_;  // before the members that are made from it
  const CLanguageTable& texts_;

 public:
  COccurrenceFile exchange;
  CAlarmJournal journal;
  std::unique_ptr<CAlarmList> store;  // this folder's alarm store, written by the steps
  CStepEffects effects;
  CAlarmFollowUps followUps;  // after the files it works on
};

}  // namespace korv
