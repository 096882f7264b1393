#include "app/core/FolderRoad.h"

#include <utility>

namespace korv {

CFolderRoad::CFolderRoad(FollowUpContext context, const std::string& journalFolder, bool withJournal,
                         const ForwardSettings& forward, const CLanguageTable& texts)
    : dataFolder_(context.dataFolder),
      exchange(dataFolder_),
      journal(journalFolder, dataFolder_, withJournal),
      followUps(std::move(context), journal, exchange, forward, texts) {}

}  // namespace korv
