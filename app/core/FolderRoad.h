#pragma once
// What follows the store in one data folder: its exchange file, this instance's journal of the
// alarms stored there whose steps are not all done, and the steps themselves. The store offsets,
// the request file and the exchange file of a note all belong to the data folder it was made in,
// so when the data folder changes while the program runs, the old folder's road stays until its
// last step is done there, beside the new folder's.

#include <string>

#include "app/core/AlarmFollowUps.h"
#include "app/core/AlarmJournal.h"
#include "app/core/OccurrenceFile.h"

namespace korv {

class CLanguageTable;
struct ForwardSettings;

class CFolderRoad {
 public:
  // journalFolder: where this instance's journal lies (empty: the current folder); withJournal:
  // the journal is kept in a file (a remote instance, which enters no alarms, keeps it in memory).
  CFolderRoad(FollowUpContext context, const std::string& journalFolder, bool withJournal,
              const ForwardSettings& forward, const CLanguageTable& texts);
  CFolderRoad(const CFolderRoad&) = delete;
  CFolderRoad& operator=(const CFolderRoad&) = delete;

  const std::string& DataFolder() const { return dataFolder_; }
  // Nothing left to do in this folder: no alarm waits and no step is left.
  bool Finished() const { return journal.Count() == 0; }

 private:
  std::string dataFolder_;  // before the members that are made from it

 public:
  COccurrenceFile exchange;
  CAlarmJournal journal;
  CAlarmFollowUps followUps;  // after the journal and the exchange file it works on
};

}  // namespace korv
