// The load of the alarm store into the list: the store read in pieces, each site asked once.

#include "app/core/AlarmList.h"

#include <algorithm>
#include <array>
#include <vector>

#include "app/core/AlarmStoreFile.h"
#include "store/time/LoggerStamp.h"

namespace korv {
namespace {

AlarmRecord AlarmOfStoreRecord(ConstBytes storeRecord) {
  AlarmRecord alarm{};
  std::copy_n(storeRecord.begin() + kAlarmStoreAlarm, kAlarmRecordSize, alarm.begin());
  return alarm;
}

}  // namespace

// A load tells its observer once, when it ends, and not of the clear it begins with.
class CAlarmList::LoadNotice {
 public:
  explicit LoadNotice(CAlarmList& list) : list_(list) { list_.loading_ = true; }
  ~LoadNotice() {
    list_.loading_ = false;
    list_.Notify(AlarmListChange::kReloaded, -1);
  }
  LoadNotice(const LoadNotice&) = delete;
  LoadNotice& operator=(const LoadNotice&) = delete;

 private:
  CAlarmList& list_;
};

// A load meets each site and channel many times: the lookup is asked once a site for all its
// channels (a channel beyond them on its own), and what the grid shows of each channel is made
// at its first alarm and kept with the site's answer for the rest.
const AlarmListSite* CAlarmList::LoadedSite(const AlarmRecord& alarm, const CAlarmSiteKey& wholeSite) {
  const std::uint8_t channel = AlarmChannel(alarm);
  if (!sites_ || channel >= kSiteChannels) {
    const AlarmListSite* known = siteByKey_.Find(CAlarmSiteKey(alarm));
    return known ? known : FreshSite(alarm, {});
  }
  const LoadedChannels& loaded = ChannelsOf(alarm, wholeSite);
  const AlarmListSite*& shown = loaded.shown[channel];
  if (shown) return shown;
  AlarmListSite& site = keptSites_.emplace_back();
  if (loaded.known) {
    site.known = true;
    site.listed = settings_.mode != kModeRemote || loaded.site.hasForwardOffice;
    site.image = loaded.site.loggerType;
    site.description = loaded.site.description;
    site.channelName = (*loaded.site.channelNames)[channel];
  } else {
    site = UnknownSite();
  }
  shown = &site;
  return &site;
}

const CAlarmList::LoadedChannels& CAlarmList::ChannelsOf(const AlarmRecord& alarm, const CAlarmSiteKey& wholeSite) {
  if (const LoadedChannels* loaded = loadedChannels_.Find(wholeSite)) return *loaded;
  LoadedChannels& loaded = loadedChannelBlocks_.emplace_back();
  loaded.known = sites_->FindSiteChannels(AlarmSiteId(alarm), loaded.site);
  loadedChannels_.Set(wholeSite, &loaded);
  return loaded;
}

struct CAlarmList::LoadFilter {
  bool takeUnacknowledged;
  bool takePeriod;
  std::int64_t oldest;  // program seconds
  bool Takes(ConstBytes alarm) const {
    return (takeUnacknowledged && !IsAlarmAcknowledged(alarm)) ||
           (takePeriod && CLoggerStamp::StampToSeconds(AlarmStamp(alarm)) >= oldest);
  }
};

// The records of a piece that the filter takes, then their sites and nodes, then their keys. The
// look-ups wander through memory: each is asked for a few records ahead of its turn.
void CAlarmList::ListPiece(ConstBytes records, std::int64_t firstOffset, const LoadFilter& filter) {
  std::vector<std::uint32_t>& taken = takenScratch_;
  taken.clear();
  for (std::size_t off = 0; off + kAlarmStoreRecordSize <= records.size(); off += kAlarmStoreRecordSize) {
    if (records[off + kAlarmStoreDeleted] == 0 && filter.Takes(records.subspan(off + kAlarmStoreAlarm))) {
      taken.push_back(static_cast<std::uint32_t>(off));
    }
  }
  constexpr std::size_t kAhead = 16;
  std::array<CAlarmSiteKey, kAhead> keys;
  auto keyAt = [&](std::size_t i) { return CAlarmSiteKey::WholeSite(records.subspan(taken[i] + kAlarmStoreAlarm)); };
  for (std::size_t i = 0; i < std::min(kAhead, taken.size()); ++i) loadedChannels_.Prefetch(keys[i] = keyAt(i));
  const std::size_t firstNode = nodes_.size();
  for (std::size_t i = 0; i < taken.size(); ++i) {
    const CAlarmSiteKey key = keys[i % kAhead];
    if (i + kAhead < taken.size()) loadedChannels_.Prefetch(keys[i % kAhead] = keyAt(i + kAhead));
    const AlarmRecord listed = AlarmOfStoreRecord(records.subspan(taken[i], kAlarmStoreRecordSize));
    const AlarmListSite* site = LoadedSite(listed, key);
    if (site->listed) PushNode(listed, firstOffset + static_cast<std::int64_t>(taken[i]), site);
  }
  keys_.AddRange(firstNode, nodes_.size());
}

void CAlarmList::Load(bool takeUnacknowledged, bool takePeriod, std::int64_t periodSeconds, std::int64_t midnight) {
  const LoadNotice notice(*this);
  Clear();
  if (!takeUnacknowledged && !takePeriod) return;
  if (AlarmStoreTooLargeToList(storePath_)) return;
  const LoadFilter filter{takeUnacknowledged, takePeriod, midnight - periodSeconds};
  if (sites_) sites_->BeginBatch();
  const bool whole = ReadAlarmStoreInPieces(storePath_, [this, &filter](const AlarmStorePiece& piece) {
    if (piece.firstOffset == 0) keys_.Reserve(piece.storeRecords);
    ListPiece(piece.records, piece.firstOffset, filter);
  });
  if (!whole) Clear();  // a store that cannot be read whole lists nothing
  // The load's answers go with it: a new alarm reads its site afresh all the same.
  siteByKey_.Clear();
  loadedChannels_.Clear();
  loadedChannelBlocks_.clear();
  if (sites_) sites_->EndBatch();
}

}  // namespace korv
