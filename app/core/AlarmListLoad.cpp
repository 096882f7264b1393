// The load of the alarm store into the list: the store read in pieces, each site asked once.

#include "app/core/AlarmList.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "app/core/AlarmStoreFile.h"
#include "app/core/WorkCrew.h"
#include "store/time/LoggerStamp.h"

namespace korv {
namespace {

// Below this many records a worker, a thread costs more than it saves.
constexpr std::size_t kRecordsPerWorker = 16 * 1024;

// Memory that several threads fill side by side takes small pages (see LargeMemory.h).
CLargeMemory::Pages PagesFor(const CWorkCrew& crew) {
  return crew.Size() > 1 ? CLargeMemory::Pages::kSmall : CLargeMemory::Pages::kHuge;
}

AlarmRecord AlarmOfBytes(ConstBytes bytes) {
  AlarmRecord alarm{};
  std::copy_n(bytes.begin(), kAlarmRecordSize, alarm.begin());
  return alarm;
}

}  // namespace

// A load tells its observer once, when it ends, and not of the clear it begins with; a load that
// could not read the store tells nothing (the list is as it was).
class CAlarmList::LoadNotice {
 public:
  explicit LoadNotice(CAlarmList& list) : list_(list) { list_.loading_ = true; }
  ~LoadNotice() {
    list_.loading_ = false;
    if (!quiet_) list_.Notify(AlarmListChange::kReloaded, -1);
  }
  LoadNotice(const LoadNotice&) = delete;
  LoadNotice& operator=(const LoadNotice&) = delete;
  void Quiet() { quiet_ = true; }

 private:
  CAlarmList& list_;
  bool quiet_ = false;
};

// What a load replaces. It is kept aside while the load reads, and put back when the store could
// not be read: the nodes keep their places, so whatever points at them stays good.
struct CAlarmList::Listed {
  explicit Listed(CAlarmList& list)
      : keys([&list](std::size_t position) { return ConstBytes(list.nodes_[position].alarm); }) {}
  CStableBlocks<AlarmListNode> nodes;
  CAlarmKeyIndex keys;
  CStableBlocks<AlarmListSite> keptSites;
  std::unordered_set<std::string> keptTexts;
  std::vector<int> unreadNodes;
  std::size_t cursor = 0;
  int unacknowledgedCount = 0;
};

void CAlarmList::SwapListed(Listed& other) {
  std::swap(nodes_, other.nodes);
  std::swap(keys_, other.keys);
  std::swap(keptSites_, other.keptSites);
  std::swap(keptTexts_, other.keptTexts);
  std::swap(unreadNodes_, other.unreadNodes);
  std::swap(cursor_, other.cursor);
  std::swap(unacknowledgedCount_, other.unacknowledgedCount);
}

// A load meets each site and channel many times: the lookup is asked once a site for all its
// channels (a channel beyond them on its own), and what the grid shows of each channel is made
// at its first alarm and kept with the site's answer for the rest.
const AlarmListSite* CAlarmList::LoadedSite(const AlarmRecord& alarm, const CAlarmSiteKey& wholeSite,
                                            const std::optional<AlarmSiteChannels>* standing) {
  const std::uint8_t channel = AlarmChannel(alarm);
  if (!sites_ || channel >= kSiteChannels) {
    const AlarmListSite* known = siteByKey_.Find(CAlarmSiteKey(alarm));
    return known ? known : FreshSite(alarm, {});
  }
  const LoadedChannels& loaded = ChannelsOf(alarm, wholeSite, standing);
  const AlarmListSite*& shown = loaded.shown[channel];
  if (shown) return shown;
  AlarmListSite& site = keptSites_.emplace_back();
  if (loaded.answer == SiteAnswer::kFound) {
    site.known = true;
    site.listed = settings_.mode != kModeRemote || loaded.site.hasForwardOffice;
    site.image = loaded.site.loggerType;
    site.description = loaded.site.description;
    site.channelName = (*loaded.site.channelNames)[channel];
  } else {
    site = UnknownSite(loaded.answer);
  }
  shown = &site;
  return &site;
}

const CAlarmList::LoadedChannels& CAlarmList::ChannelsOf(const AlarmRecord& alarm, const CAlarmSiteKey& wholeSite,
                                                        const std::optional<AlarmSiteChannels>* standing) {
  if (const LoadedChannels* loaded = loadedChannels_.Find(wholeSite)) return *loaded;
  LoadedChannels& loaded = loadedChannelBlocks_.emplace_back();
  if (standing) {
    loaded.answer = standing->has_value() ? SiteAnswer::kFound : SiteAnswer::kNotFound;
    if (standing->has_value()) loaded.site = **standing;
  } else {
    loaded.answer = sites_->FindSiteChannels(AlarmSiteId(alarm), loaded.site);
  }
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

// Each worker filters its share of the piece and finds the sites the load met before; the sites
// met for the first time are then asked for in order (the lookup and the kept sites are the load's
// alone), the lookup told of them first so that it may read them ahead on the crew; then the nodes
// are made and hashed, and the duplicate index takes them part by part.
void CAlarmList::ListPiece(ConstBytes records, std::int64_t firstOffset, const LoadFilter& filter, CWorkCrew& crew) {
  const std::size_t count = records.size() / kAlarmStoreRecordSize;
  const unsigned workers = crew.Size();
  shares_.resize(workers);
  crew.Run([&](unsigned k) {
    MeetShare(records, filter, PartStart(count, workers, k), PartStart(count, workers, k + 1), shares_[k]);
  });
  if (sites_ && workers > 1) sites_->ReadAhead(SitesToAsk(records), crew);
  for (PieceShare& share : shares_) MeetUnmet(records, share);
  const std::size_t firstNode = MakeNodes(records, firstOffset, crew);
  crew.Run([&](unsigned k) {
    for (unsigned part = k; part < CAlarmKeyIndex::kParts; part += workers) {
      keys_.AddHashed(part, firstNode, hashScratch_);
    }
  });
}

// The records first to end of the piece that the filter takes, each with its site where the load
// met it before, else with the lookup's answer where it has one at hand. Runs side by side with
// the other shares: it changes nothing but its share.
void CAlarmList::MeetShare(ConstBytes records, const LoadFilter& filter, std::size_t first, std::size_t end,
                           PieceShare& share) const {
  share.taken.clear();
  share.unmet.clear();
  share.standing.clear();
  share.listed = 0;
  const std::size_t endOffset = end * kAlarmStoreRecordSize;
  for (std::size_t off = first * kAlarmStoreRecordSize; off < endOffset; off += kAlarmStoreRecordSize) {
    if (records[off + kAlarmStoreDeleted] == 0 && filter.Takes(records.subspan(off + kAlarmStoreAlarm))) {
      share.taken.push_back(static_cast<std::uint32_t>(off));
    }
  }
  share.shown.assign(share.taken.size(), nullptr);
  WalkAhead(records, share.taken, [&](std::size_t n, ConstBytes alarm, const CAlarmSiteKey& key) {
    const AlarmListSite* site = MetSite(alarm, key);
    if (site) {
      Show(share, n, site);
      return;
    }
    share.unmet.push_back(static_cast<std::uint32_t>(n));
    const bool asksLookup = sites_ && AlarmChannel(alarm) < kSiteChannels;
    share.standing.push_back(asksLookup ? sites_->StandingChannels(AlarmSiteId(alarm)) : nullptr);
  });
}

// The ids MeetUnmet will ask the lookup for, in the order it will, each once: the whole sites of
// the unmet records that ask it (a site channel, no answer at hand) and that the load has no
// answer for yet. The ids are views into the piece's records; a whole site's key is its id's
// bytes, so the ids themselves tell the sites apart (a set of them costs less than a table of
// keys fresh memory for each piece).
std::vector<std::string_view> CAlarmList::SitesToAsk(ConstBytes records) const {
  std::size_t unmet = 0;
  for (const PieceShare& share : shares_) unmet += share.unmet.size();
  std::unordered_set<std::string_view> seen;
  seen.reserve(unmet);
  std::vector<std::string_view> ids;
  for (const PieceShare& share : shares_) {
    for (std::size_t u = 0; u < share.unmet.size(); ++u) {
      if (share.standing[u]) continue;
      const ConstBytes alarm = records.subspan(share.taken[share.unmet[u]] + kAlarmStoreAlarm, kAlarmRecordSize);
      if (AlarmChannel(alarm) >= kSiteChannels || loadedChannels_.Find(CAlarmSiteKey::WholeSite(alarm))) continue;
      const std::string_view id = AlarmSiteIdView(alarm);
      if (seen.insert(id).second) ids.push_back(id);
    }
  }
  return ids;
}

// The sites of the share's records that the load met first in this piece, in order.
void CAlarmList::MeetUnmet(ConstBytes records, PieceShare& share) {
  std::vector<std::uint32_t> unmetOffsets(share.unmet.size());
  for (std::size_t u = 0; u < share.unmet.size(); ++u) unmetOffsets[u] = share.taken[share.unmet[u]];
  WalkAhead(records, unmetOffsets, [&](std::size_t u, ConstBytes alarm, const CAlarmSiteKey& key) {
    Show(share, share.unmet[u], LoadedSite(AlarmOfBytes(alarm), key, share.standing[u]));
  });
}

void CAlarmList::Show(PieceShare& share, std::size_t n, const AlarmListSite* site) {
  if (!site->listed) return;  // a remote instance lists only the sites of its offices
  share.shown[n] = site;
  ++share.listed;
}

// Walks the alarms of the records at offsets in order, each with its whole-site key; the keys'
// slots are fetched from memory a few alarms ahead of their turn, since the look-ups wander.
template <typename Visit>
void CAlarmList::WalkAhead(ConstBytes records, const std::vector<std::uint32_t>& offsets, Visit visit) const {
  constexpr std::size_t kAhead = 16;
  auto alarmAt = [&](std::size_t n) { return records.subspan(offsets[n] + kAlarmStoreAlarm, kAlarmRecordSize); };
  std::array<CAlarmSiteKey, kAhead> keys;
  const std::size_t count = offsets.size();
  for (std::size_t n = 0; n < std::min(kAhead, count); ++n) {
    loadedChannels_.Prefetch(keys[n] = CAlarmSiteKey::WholeSite(alarmAt(n)));
  }
  for (std::size_t n = 0; n < count; ++n) {
    const CAlarmSiteKey key = keys[n % kAhead];
    if (n + kAhead < count) loadedChannels_.Prefetch(keys[n % kAhead] = CAlarmSiteKey::WholeSite(alarmAt(n + kAhead)));
    visit(n, alarmAt(n), key);
  }
}

// What the load met before of the alarm's site and channel, or none; changes nothing.
const AlarmListSite* CAlarmList::MetSite(ConstBytes alarm, const CAlarmSiteKey& wholeSite) const {
  const std::uint8_t channel = AlarmChannel(alarm);
  if (!sites_ || channel >= kSiteChannels) return siteByKey_.Find(CAlarmSiteKey(alarm));
  const LoadedChannels* loaded = loadedChannels_.Find(wholeSite);
  return loaded ? loaded->shown[channel] : nullptr;
}

// The nodes of the listed records, each share's in their place after the shares before it, hashed
// for the duplicate index on the way; returns the first node's position.
std::size_t CAlarmList::MakeNodes(ConstBytes records, std::int64_t firstOffset, CWorkCrew& crew) {
  std::vector<std::size_t> before(shares_.size() + 1, 0);
  for (std::size_t k = 0; k < shares_.size(); ++k) before[k + 1] = before[k] + shares_[k].listed;
  const std::size_t first = nodes_.Extend(before.back(), PagesFor(crew));
  hashScratch_.resize(before.back());
  std::vector<int> unacknowledged(shares_.size(), 0);
  crew.Run([&](unsigned k) {
    const PieceShare& share = shares_[k];
    std::size_t at = first + before[k];
    int open = 0;
    for (std::size_t n = 0; n < share.taken.size(); ++n) {
      if (!share.shown[n]) continue;
      AlarmListNode& node = nodes_.MakeAt(at);
      SetNode(node, AlarmOfBytes(records.subspan(share.taken[n] + kAlarmStoreAlarm, kAlarmRecordSize)),
              firstOffset + static_cast<std::int64_t>(share.taken[n]), at, share.shown[n]);
      hashScratch_[at - first] = keys_.KeyHash(node.alarm);
      open += !IsAlarmAcknowledged(node.alarm);
      ++at;
    }
    unacknowledged[k] = open;
  });
  for (int open : unacknowledged) unacknowledgedCount_ += open;
  return first;
}

bool CAlarmList::Load(bool takeUnacknowledged, bool takePeriod, std::int64_t periodSeconds, std::int64_t midnight) {
  LoadNotice notice(*this);
  if ((!takeUnacknowledged && !takePeriod) || AlarmStoreTooLargeToList(storePath_)) {
    // Nothing is read: the list stands for the store as it finds it.
    Clear();
    peerAppends_.Reset(AlarmStoreWholeLength(storePath_));
    unreadCause_ = 0;
    return true;
  }
  Listed before(*this);
  SwapListed(before);  // the list is empty now; what it listed waits in before
  Clear();
  const LoadFilter filter{takeUnacknowledged, takePeriod, midnight - periodSeconds};
  unreadMet_ = false;
  if (sites_) sites_->BeginBatch();
  std::optional<CWorkCrew> crew;  // for this load only: it waits for nothing between loads
  std::int64_t known = 0;          // the store as the load read it
  int cause = kCauseNone;
  const StoreRead read = ReadAlarmStoreInPieces(
      storePath_,
      [&](const AlarmStorePiece& piece) {
        if (piece.firstOffset == 0) {
          crew.emplace(CWorkCrew::SizeFor(piece.storeRecords, kRecordsPerWorker, settings_.loadWorkers));
          keys_.Reserve(piece.storeRecords);
          known = static_cast<std::int64_t>(piece.storeRecords * kAlarmStoreRecordSize);
        }
        ListPiece(piece.records, piece.firstOffset, filter, *crew);
      },
      &cause);
  const bool readable = read == StoreRead::kRead || read == StoreRead::kMissing;
  if (readable) {
    peerAppends_.Reset(known);
    unreadCause_ = 0;
    if (unreadMet_) ListUnreadNodes();  // shown as unknown sites, asked for again
  } else {
    // A part of the store would pass for the whole, and an empty list for a store without alarms:
    // the list stays as it was, and so does its check for peers' appends.
    lastStoreCause_ = read == StoreRead::kFailed ? kCauseHardIO : cause;
    SwapListed(before);  // what the failed read made goes with before
    notice.Quiet();
  }
  // The load's answers go with it: a new alarm reads its site afresh all the same.
  siteByKey_.Clear();
  loadedChannels_.Clear();
  loadedChannelBlocks_.clear();
  if (sites_) sites_->EndBatch();
  return readable;
}

}  // namespace korv
