#include "store/sites/SiteDatabaseWatch.h"

#include "store/files/FolderJoin.h"
#include "store/files/PathLookup.h"

namespace korv {

CSiteDatabaseWatch::CSiteDatabaseWatch(std::string folder, std::string name)
    : folder_(std::move(folder)), name_(std::move(name)) {
  FindFiles();
}

// The names as they are on disk; a missing file keeps the suite's own spelling, the one this
// program creates it with.
void CSiteDatabaseWatch::FindFiles() {
  indexPath_ = ResolvePathCase(JoinFolder(folder_, name_ + ".idx"));
  markerPath_ = ResolvePathCase(JoinFolder(folder_, name_ + ".upd"));
}

SiteDatabaseState CSiteDatabaseWatch::Now() const {
  return {FileChangeStampOfPath(indexPath_), FileChangeStampOfPath(markerPath_)};
}

void CSiteDatabaseWatch::Accept(const SiteDatabaseState& before) {
  FindFiles();
  state_ = Now();
  accepted_ = before == state_ && state_.Settled();
}

}  // namespace korv
