#include "app/core/AlarmList.h"

#include <algorithm>
#include <ctime>
#include <vector>

#include "app/core/AlarmStoreFile.h"
#include "app/core/AlarmTexts.h"
#include "app/core/CrashPoint.h"
#include "store/files/FolderJoin.h"
#include "store/files/FolderUtils.h"
#include "store/text/LanguageTable.h"
#include "store/files/PathLookup.h"

namespace korv {
namespace {

constexpr const char* kUnknownChannelName = "?";
// Asks that come back unreadable end a retry of the unread sites: while the database cannot be
// read each of them may cost a try at a file a peer holds, every second.
constexpr int kUnreadAsksARetry = 4;

AlarmStoreRecord StoreRecordOf(const AlarmRecord& alarm) {
  AlarmStoreRecord record{};
  std::copy(alarm.begin(), alarm.end(), record.begin() + kAlarmStoreAlarm);
  return record;
}

bool SameAlarmBytes(const AlarmStoreRecord& stored, const AlarmRecord& alarm) {
  return std::equal(alarm.begin(), alarm.end(), stored.begin() + kAlarmStoreAlarm);
}

}  // namespace

CAlarmList::CAlarmList(AlarmListSettings settings, const CLanguageTable& texts, std::unique_ptr<IAlarmSiteLookup> sites)
    : settings_(std::move(settings)),
      texts_(texts),
      sites_(std::move(sites)),
      storePath_(JoinFolder(settings_.dataFolder, kAlarmStoreFileName)),
      requests_(settings_.dataFolder, settings_.phoneDigits, settings_.lostRequestLog),
      keys_([this](std::size_t position) { return ConstBytes(nodes_[position].alarm); }),
      // A list that is never loaded stands for the store as it found it: like its duplicate
      // check, its appends look only at what came after.
      peerAppends_(AlarmStoreWholeLength(storePath_)) {}

CAlarmList::~CAlarmList() {
  observer_ = nullptr;
  Clear();
}

void CAlarmList::Clear() {
  nodes_.clear();
  keys_.Clear();
  siteByKey_.Clear();
  loadedChannels_.Clear();
  loadedChannelBlocks_.clear();
  keptSites_.clear();
  keptTexts_.clear();
  unreadNodes_.clear();
  cursor_ = 0;
  unacknowledgedCount_ = 0;
  if (!loading_) Notify(AlarmListChange::kReloaded, -1);
}

void CAlarmList::Notify(AlarmListChange change, int position) const {
  if (observer_) observer_(change, position);
}

const std::string* CAlarmList::Keep(const std::string& text) { return &*keptTexts_.insert(text).first; }

// A node at the tail, not yet in the duplicate index.
void CAlarmList::SetNode(AlarmListNode& node, const AlarmRecord& alarm, std::int64_t storeOffset, std::size_t position,
                         const AlarmListSite* site) {
  node.alarm = alarm;
  node.storeOffset = storeOffset;
  node.position = static_cast<int>(position);
  node.site = site;
}

AlarmListNode& CAlarmList::PushNode(const AlarmRecord& alarm, std::int64_t storeOffset, const AlarmListSite* site) {
  AlarmListNode& node = nodes_.emplace_back();
  SetNode(node, alarm, storeOffset, nodes_.size() - 1, site);
  if (!IsAlarmAcknowledged(alarm)) ++unacknowledgedCount_;
  return node;
}

AlarmListNode* CAlarmList::LinkNode(const AlarmRecord& alarm, std::int64_t storeOffset, const AlarmListSite* site) {
  AlarmListNode& node = PushNode(alarm, storeOffset, site);
  keys_.Add(nodes_.size() - 1);
  return &node;
}

AlarmListSite CAlarmList::LookUpSite(const AlarmRecord& alarm, Bytes siteRecord) {
  AlarmListSite site;
  AlarmSiteFacts facts;
  const SiteAnswer answer =
      sites_ ? sites_->FindSite(AlarmSiteId(alarm), AlarmChannel(alarm), siteRecord, facts) : SiteAnswer::kNotFound;
  if (answer != SiteAnswer::kFound) {
    // The caller reads the description from this record: an unknown site has none.
    std::fill(siteRecord.begin(), siteRecord.end(), std::uint8_t{0});
    return UnknownSite(answer);
  }
  site.known = true;
  site.listed = settings_.mode != kModeRemote || facts.hasForwardOffice;
  site.image = facts.loggerType;
  site.description = Keep(facts.description);
  site.channelName = Keep(facts.channelName);
  return site;
}

// A site that could not be read is listed in every mode, as an unknown site is, until it is read.
AlarmListSite CAlarmList::UnknownSite(SiteAnswer answer) {
  AlarmListSite site;
  site.description = Keep(texts_.GetText(kUnknownSiteText));
  site.channelName = Keep(kUnknownChannelName);
  site.unread = answer == SiteAnswer::kUnreadable;
  unreadMet_ = unreadMet_ || site.unread;
  return site;
}

// The site as the lookup answers now; the one nodes already point at when nothing changed (the
// texts are kept once, so equal texts are the same pointer).
const AlarmListSite* CAlarmList::FreshSite(const AlarmRecord& alarm, Bytes siteRecord) {
  const AlarmListSite fresh = LookUpSite(alarm, siteRecord);
  const CAlarmSiteKey key(alarm);
  const AlarmListSite* latest = siteByKey_.Find(key);
  const bool same = latest && latest->known == fresh.known && latest->listed == fresh.listed &&
                    latest->image == fresh.image && latest->description == fresh.description &&
                    latest->channelName == fresh.channelName && latest->unread == fresh.unread;
  if (same) return latest;
  latest = &(keptSites_.emplace_back() = fresh);
  siteByKey_.Set(key, latest);
  return latest;
}

AlarmListNode* CAlarmList::AddNode(const AlarmRecord& alarm, std::int64_t storeOffset, Bytes siteRecord,
                                   SiteAnswer& site) {
  const AlarmListSite* shown = FreshSite(alarm, siteRecord);
  site = SiteAnswer::kNotFound;
  if (!shown->listed) return nullptr;
  site = shown->Answer();
  AlarmListNode* node = LinkNode(alarm, storeOffset, shown);
  if (shown->unread) unreadNodes_.push_back(node->position);
  return node;
}

int CAlarmList::RetryUnreadSites() {
  if (unreadNodes_.empty()) return 0;
  CAlarmSiteTable<AlarmListSite> asked;  // this call's answer for each site and channel
  std::vector<int> waiting;
  int unreadAsks = 0;
  int read = 0;
  std::size_t n = 0;
  for (; n < unreadNodes_.size() && unreadAsks < kUnreadAsksARetry; ++n) {
    AlarmListNode& node = nodes_[static_cast<std::size_t>(unreadNodes_[n])];
    const CAlarmSiteKey key(node.alarm);
    const AlarmListSite* site = asked.Find(key);
    if (!site) {
      site = FreshSite(node.alarm, {});
      asked.Set(key, site);
      unreadAsks += site->unread ? 1 : 0;
    }
    if (site->unread) {
      waiting.push_back(node.position);
      continue;
    }
    node.site = site;
    ++read;
    Notify(AlarmListChange::kChanged, node.position);
  }
  // The next call begins with the nodes this one did not reach.
  waiting.insert(waiting.begin(), unreadNodes_.begin() + static_cast<std::ptrdiff_t>(n), unreadNodes_.end());
  unreadNodes_ = std::move(waiting);
  return read;
}

// After a load that met sites it could not read: the nodes that show them.
void CAlarmList::ListUnreadNodes() {
  for (std::size_t position = 0; position < nodes_.size(); ++position) {
    if (nodes_[position].site->unread) unreadNodes_.push_back(static_cast<int>(position));
  }
}

AlarmListNode* CAlarmList::First() {
  cursor_ = 0;
  return nodes_.empty() ? nullptr : &nodes_[0];
}

AlarmListNode* CAlarmList::Next() {
  if (cursor_ >= nodes_.size()) return nullptr;
  ++cursor_;
  return cursor_ < nodes_.size() ? &nodes_[cursor_] : nullptr;
}

// Under the store's exclusive lock: what peers appended since the list last read the store is
// read first, so that an alarm one of them stored meanwhile is not stored twice; then the records
// go in at the end. False when nothing could be written.
bool CAlarmList::StoreNew(std::vector<AppendedAlarm>& alarms, const BeforeAppend& beforeWrite, WrittenFile* written) {
  if (unreadCause_ != 0) {
    lastStoreCause_ = unreadCause_;
    return false;
  }
  CAlarmStoreFile store(storePath_);
  if (!store.TryOpen(true)) {
    lastStoreCause_ = store.LastCause();
    return false;
  }
  if (!peerAppends_.CatchUp(store)) {
    lastStoreCause_ = kCauseHardIO;
    return false;
  }
  std::vector<std::uint8_t> records;
  for (AppendedAlarm& a : alarms) {
    if (peerAppends_.Hold(a.alarm)) {
      a.outcome = AlarmAppend::kStoredByPeer;
      continue;
    }
    const AlarmStoreRecord record = StoreRecordOf(a.alarm);
    records.insert(records.end(), record.begin(), record.end());
  }
  if (records.empty()) return true;
  bool refused = false;
  const std::int64_t first = store.AppendRecords(records, [&](std::int64_t offset) {
    for (AppendedAlarm& a : alarms) {
      if (a.outcome == AlarmAppend::kStoredByPeer) continue;
      a.offset = offset;
      offset += static_cast<std::int64_t>(kAlarmStoreRecordSize);
    }
    refused = beforeWrite && !beforeWrite(alarms);
    return !refused;
  });
  if (first < 0) {
    if (!refused) lastStoreCause_ = kCauseDiskFull;
    return false;
  }
  for (AppendedAlarm& a : alarms) {
    if (a.outcome == AlarmAppend::kStoredByPeer) continue;
    a.outcome = AlarmAppend::kStored;
    peerAppends_.Appended(a.offset);
    CrashPoint("store-written");
  }
  MirrorStoreWrite(store, StoreWrite::kAppend, first, records);
  if (written) *written = store.HandOverWritten();
  return true;
}

void CAlarmList::AppendAll(std::vector<AppendedAlarm>& alarms, const BeforeAppend& beforeWrite, WrittenFile* written) {
  for (AppendedAlarm& a : alarms) {
    a.alarm = CleanAlarmRecord(a.alarm);
    a.outcome = AlarmAppend::kNotStored;
    a.offset = -1;
    a.node = nullptr;
    a.site = SiteAnswer::kNotFound;
  }
  if (!StoreNew(alarms, beforeWrite, written)) {
    for (AppendedAlarm& a : alarms) a.offset = -1;
    return;
  }
  for (AppendedAlarm& a : alarms) {
    if (a.outcome != AlarmAppend::kStored) continue;
    a.node = AddNode(a.alarm, a.offset, a.siteRecord, a.site);
    // Forwarded once stored, and only then: an alarm that waits for the store and is entered
    // later is forwarded once, never on the failed try as well.
    if (a.site == SiteAnswer::kFound && a.node && forwarder_) forwarder_(a.siteRecord, *a.node);
    if (a.node) Notify(AlarmListChange::kInserted, a.node->position);
  }
}

AlarmListNode* CAlarmList::Append(const AlarmRecord& alarm, Bytes siteRecord, SiteAnswer& site, AlarmAppend* outcome) {
  std::vector<AppendedAlarm> one(1);
  one[0].alarm = alarm;
  one[0].siteRecord = siteRecord;
  AppendAll(one);
  site = one[0].site;
  if (outcome) *outcome = one[0].outcome;
  return one[0].node;
}

int CAlarmList::StoreHoldsAt(std::int64_t offset, const AlarmRecord& alarm) {
  CSafeStdioFile store;
  if (!store.TryOpen(storePath_, FileMode::modeRead | FileMode::shareDenyNone | FileMode::typeBinary)) {
    return store.LastCause() == kCauseFileNotFound ? 0 : -1;
  }
  AlarmStoreRecord stored{};
  const ssize_t n = offset >= 0 ? store.ReadAt(offset, stored.data(), stored.size()) : 0;
  if (n < 0) return -1;
  // The record as written: only its acknowledged and deleted bytes may have changed since.
  return n == static_cast<ssize_t>(stored.size()) &&
                 std::equal(alarm.begin(), alarm.begin() + AlarmField::acknowledged, stored.begin() + kAlarmStoreAlarm)
             ? 1
             : 0;
}

bool CAlarmList::StoreOpensNow(bool quickTry) {
  if (unreadCause_ != 0) {
    lastStoreCause_ = unreadCause_;
    return false;
  }
  CAlarmStoreFile store(storePath_);
  if (quickTry ? store.TryOpen(true) : store.OpenAtOnce(true)) return true;
  lastStoreCause_ = store.LastCause();
  return false;
}

void CAlarmList::ShowAcknowledged(AlarmListNode& node) {
  // Only a change from unacknowledged lowers the count: counting a second acknowledgement of the
  // same alarm would stop the flashing and the sound while other alarms still wait.
  if (!IsAlarmAcknowledged(node.alarm)) --unacknowledgedCount_;
  node.alarm[AlarmField::acknowledged] = 1;
  Notify(AlarmListChange::kChanged, node.position);
}

void CAlarmList::Acknowledge(AlarmListNode& node) {
  ShowAcknowledged(node);
  WriteAcknowledged(node.storeOffset, node.alarm);
}

int CAlarmList::WriteAcknowledged(std::int64_t offset, const AlarmRecord& alarm, WrittenFile* written) {
  CAlarmStoreFile store(storePath_);
  if (!store.TryOpen(false)) return store.LastCause() == kCauseFileNotFound ? -1 : 0;
  AlarmStoreRecord stored{};
  if (offset < 0 || !store.ReadRecord(offset, stored)) return -1;
  const AlarmStoreRecord before = stored;
  std::copy(alarm.begin() + AlarmField::fromMessage, alarm.end(), stored.begin() + kAlarmStoreAlarm + AlarmField::fromMessage);
  if (!SameAlarmBytes(stored, alarm)) return -1;
  if (!WriteInPlace(store, offset, stored, before)) return 0;
  if (written) *written = store.HandOverWritten();
  return 1;
}

std::int64_t CAlarmList::FindInStore(const AlarmRecord& alarm) {
  std::int64_t found = kStoreNotThere;
  const StoreRead read = ReadAlarmStoreInPieces(storePath_, [&](const AlarmStorePiece& piece) {
    for (std::size_t at = 0; at + kAlarmStoreRecordSize <= piece.records.size(); at += kAlarmStoreRecordSize) {
      const ConstBytes record = piece.records.subspan(at + kAlarmStoreAlarm, kAlarmRecordSize);
      if (std::equal(alarm.begin(), alarm.begin() + AlarmField::fromMessage, record.begin())) {
        found = piece.firstOffset + static_cast<std::int64_t>(at);
      }
    }
  });
  // A store held by a peer is looked through at a later second.
  if (read == StoreRead::kMissing) return kStoreNotThere;
  return read == StoreRead::kRead ? found : kStoreUnreadable;
}

bool CAlarmList::Delete(AlarmListNode& node, bool* storeNotOpened) {
  if (!IsAlarmAcknowledged(node.alarm)) return false;
  // One quick try: the operator's command never waits for a peer that holds the store.
  CAlarmStoreFile store(storePath_);
  if (!store.TryOpen(false)) {
    lastStoreCause_ = store.LastCause();
    // A store that is not there holds the alarm no longer: refused as one another writer changed.
    if (storeNotOpened) *storeNotOpened = lastStoreCause_ != kCauseFileNotFound;
    return false;
  }
  AlarmStoreRecord stored{};
  bool written = false;
  if (store.ReadRecord(node.storeOffset, stored) && SameAlarmBytes(stored, node.alarm)) {
    const AlarmStoreRecord before = stored;
    stored[kAlarmStoreDeleted] = 1;
    written = WriteInPlace(store, node.storeOffset, stored, before);
  }
  store.Close();
  if (written) Notify(AlarmListChange::kRemoved, node.position);
  return written;
}

std::string CAlarmList::MirrorPath() {
  if (!settings_.secondDataFolderOn || settings_.secondDataFolder.empty()) return {};
  std::string folder = settings_.secondDataFolder;
  MakeFolderPath(folder);
  return JoinFolder(folder, kAlarmStoreFileName);
}

void CAlarmList::MirrorStoreFile() {
  const std::string copy = MirrorPath();
  CAlarmStoreFile store(storePath_);
  if (copy.empty() || !store.Open(false)) return;
  copyState_->behind = MirrorWholeAlarmStore(store.Fd(), copy) == MirrorResult::kFailed;
}

void CAlarmList::MakeCopyEqualStore() {
  const std::string copy = MirrorPath();
  if (copy.empty()) return;
  RemoveLeftPartCopies(copy);
  copyState_->behind = korv::MakeCopyEqualStore(storePath_, copy) == MirrorResult::kFailed;
}

// Made while the store is still held, so that no peer's write comes between the two.
void CAlarmList::MirrorStoreWrite(CAlarmStoreFile& store, StoreWrite kind, std::int64_t offset, ConstBytes bytes,
                                  ConstBytes before) {
  const std::string copy = MirrorPath();
  if (copy.empty()) return;
  const MirrorResult result = copyState_->behind ? MirrorWholeAlarmStore(store.Fd(), copy)
                                                 : MirrorAlarmStoreWrite(store.Fd(), copy, kind, offset, bytes, before);
  copyState_->behind = result == MirrorResult::kFailed;
}

// A change in place that failed may have left part of it in the store: the copy then takes the
// whole store at the next change, never only that change's bytes.
bool CAlarmList::WriteInPlace(CAlarmStoreFile& store, std::int64_t offset, const AlarmStoreRecord& record,
                              const AlarmStoreRecord& before) {
  if (!store.WriteRecord(offset, record)) {
    copyState_->behind = true;
    return false;
  }
  CrashPoint("store-changed");
  MirrorStoreWrite(store, StoreWrite::kInPlace, offset, record, before);
  return true;
}

bool CAlarmList::IsDuplicate(const AlarmRecord& alarm) {
  // The cursor stops where a pass from the head would: at the first equal alarm, or past the end.
  std::optional<std::size_t> first = keys_.Find(alarm);
  cursor_ = first ? *first : nodes_.size();
  return first.has_value();
}

AlarmListNode* CAlarmList::FindExact(const AlarmRecord& alarm) {
  const std::string id = AlarmSiteId(alarm);
  for (std::size_t i = 0; i < nodes_.size(); ++i) {
    AlarmListNode& node = nodes_[i];
    if (SameAlarmMoment(node.alarm, alarm) && AlarmSiteId(node.alarm) == id) return &node;
  }
  return nullptr;
}

int CAlarmList::SendDownloadRequest(const AlarmRecord& alarm, char kind, std::int32_t value) {
  std::int64_t now = settings_.now ? settings_.now() : static_cast<std::int64_t>(std::time(nullptr));
  return requests_.Send(DownloadRequest(AlarmSiteId(alarm), kind, value, now + kDownloadDelaySeconds));
}

int CAlarmList::RequestArchiveUpdate(const AlarmRecord& alarm) {
  return SendDownloadRequest(alarm, kRequestArchiveUpdate, 0);
}

int CAlarmList::RequestManualFile(const AlarmRecord& alarm, std::int32_t value) {
  return SendDownloadRequest(alarm, kRequestManualFile, value);
}

std::string CAlarmList::FormatTimeStamp(ConstBytes stamp) const {
  return korv::FormatTimeStamp(stamp, settings_.dateFormat);
}

}  // namespace korv
