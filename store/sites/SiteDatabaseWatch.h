#pragma once
// Whether the logger database of a folder still is what a reader read: the suite's programs
// rewrite the index when they add, move or delete a site and renew the change marker after every
// change, so those two files stand for the whole database. Looking at them costs two stats, not
// a folder listing and a look at every data file.

#include <string>

#include "store/sites/SiteIndexMap.h"

namespace korv {

struct SiteDatabaseState {
  FileChangeStamp index;
  FileChangeStamp marker;
  bool operator==(const SiteDatabaseState&) const = default;
  // Both stamps lie a time step behind the clock: a later change cannot keep them.
  bool Settled() const { return StampIsSettled(index) && StampIsSettled(marker); }
};

class CSiteDatabaseWatch {
 public:
  // The database "name" (as the suite names it, any case on disk) in folder.
  explicit CSiteDatabaseWatch(std::string folder, std::string name = "loggerdb");

  // The files' present state (their names are looked up again by Accept).
  SiteDatabaseState Now() const;
  // A reader read the database between before (taken with Now) and this call: what it read
  // stands for as long as the files stay as they are now, provided they were the same before
  // and after and had already settled; otherwise nothing stands and the next look reads again.
  void Accept(const SiteDatabaseState& before);
  // What was accepted still stands.
  bool Current() const { return Current(Now()); }
  // The same, with the files' present state at hand.
  bool Current(const SiteDatabaseState& now) const { return accepted_ && now == state_; }

 private:
  void FindFiles();

  std::string folder_;
  std::string name_;
  std::string indexPath_;
  std::string markerPath_;
  SiteDatabaseState state_;
  bool accepted_ = false;
};

}  // namespace korv
