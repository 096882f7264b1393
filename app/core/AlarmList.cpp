#include "app/core/AlarmList.h"

#include <algorithm>
#include <ctime>
#include <vector>

#include "app/core/AlarmStoreFile.h"
#include "app/core/AlarmTexts.h"
#include "store/files/FolderJoin.h"
#include "store/files/FolderUtils.h"
#include "store/text/LanguageTable.h"
#include "store/time/LoggerStamp.h"
#include "store/files/PathLookup.h"

namespace korv {
namespace {

constexpr std::int64_t kDownloadDelaySeconds = 300;
constexpr const char* kUnknownChannelName = "?";

AlarmRecord AlarmOfStoreRecord(ConstBytes storeRecord) {
  AlarmRecord alarm{};
  std::copy_n(storeRecord.begin() + kAlarmStoreAlarm, kAlarmRecordSize, alarm.begin());
  return alarm;
}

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
      requests_(settings_.dataFolder, settings_.phoneDigits, settings_.lostRequestLog) {}

CAlarmList::~CAlarmList() {
  observer_ = nullptr;
  Clear();
}

void CAlarmList::Clear() {
  nodes_.clear();
  keptTexts_.clear();
  cursor_ = 0;
  unacknowledgedCount_ = 0;
  if (!loading_) Notify(AlarmListChange::kReloaded, -1);
}

void CAlarmList::Notify(AlarmListChange change, int position) const {
  if (observer_) observer_(change, position);
}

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

AlarmListNode* CAlarmList::NodeAt(int position) {
  if (position < 0 || static_cast<std::size_t>(position) >= nodes_.size()) return nullptr;
  return &nodes_[static_cast<std::size_t>(position)];
}

const AlarmListNode* CAlarmList::NodeAt(int position) const {
  return const_cast<CAlarmList*>(this)->NodeAt(position);
}

const std::string* CAlarmList::Keep(const std::string& text) { return &*keptTexts_.insert(text).first; }

AlarmListNode* CAlarmList::LinkNode(const AlarmRecord& alarm, std::int64_t storeOffset, const AlarmSiteFacts* site) {
  AlarmListNode& node = nodes_.emplace_back();
  node.alarm = alarm;
  node.storeOffset = storeOffset;
  node.position = static_cast<int>(nodes_.size() - 1);
  node.siteDescription = Keep(site ? site->description : texts_.GetText(kUnknownSiteText));
  node.channelName = Keep(site ? site->channelName : std::string(kUnknownChannelName));
  node.siteImage = site ? site->loggerType : 255;
  if (!IsAlarmAcknowledged(alarm)) ++unacknowledgedCount_;
  return &node;
}

AlarmListNode* CAlarmList::AddNode(const AlarmRecord& alarm, std::int64_t storeOffset, Bytes siteRecord,
                                   int& knownSite) {
  knownSite = 0;
  AlarmSiteFacts facts;
  if (!sites_ || !sites_->FindSite(AlarmSiteId(alarm), AlarmChannel(alarm), siteRecord, facts)) {
    // The caller reads the description from this record: an unknown site has none.
    std::fill(siteRecord.begin(), siteRecord.end(), std::uint8_t{0});
    return LinkNode(alarm, storeOffset, nullptr);
  }
  if (settings_.mode == kModeRemote && !facts.hasForwardOffice) return nullptr;
  knownSite = 1;
  return LinkNode(alarm, storeOffset, &facts);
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

void CAlarmList::Load(bool takeUnacknowledged, bool takePeriod, std::int64_t periodSeconds, std::int64_t midnight) {
  const LoadNotice notice(*this);
  Clear();
  if (!takeUnacknowledged && !takePeriod) return;
  std::vector<std::uint8_t> image = ReadWholeAlarmStore(storePath_);
  const std::int64_t oldest = midnight - periodSeconds;
  if (sites_) sites_->BeginBatch();
  for (std::size_t off = 0; off + kAlarmStoreRecordSize <= image.size(); off += kAlarmStoreRecordSize) {
    ConstBytes record(image.data() + off, kAlarmStoreRecordSize);
    if (record[kAlarmStoreDeleted] != 0) continue;
    ConstBytes alarm = record.subspan(kAlarmStoreAlarm);
    bool take = (takeUnacknowledged && !IsAlarmAcknowledged(alarm)) ||
                (takePeriod && CLoggerStamp::StampToSeconds(AlarmStamp(alarm)) >= oldest);
    int knownSite = 0;
    if (take) AddNode(AlarmOfStoreRecord(record), static_cast<std::int64_t>(off), {}, knownSite);
  }
  if (sites_) sites_->EndBatch();
}

AlarmListNode* CAlarmList::Append(const AlarmRecord& alarm, Bytes siteRecord, int& knownSite, bool* stored) {
  knownSite = 0;
  if (stored) *stored = false;
  const AlarmRecord clean = CleanAlarmRecord(alarm);
  CAlarmStoreFile store(storePath_);
  if (!store.TryOpen(true)) {
    lastStoreCause_ = store.LastCause();
    return nullptr;
  }
  const std::int64_t offset = store.AppendRecord(StoreRecordOf(clean));
  store.Close();
  if (offset < 0) {
    lastStoreCause_ = kCauseDiskFull;
    return nullptr;
  }
  if (stored) *stored = true;
  AlarmListNode* node = AddNode(clean, offset, siteRecord, knownSite);
  // Forwarded once stored, and only then: an alarm that waits for the store and is entered
  // later is forwarded once, never on the failed try as well.
  if (knownSite == 1 && node && forwarder_) forwarder_(siteRecord, *node);
  MirrorStoreFile();
  if (node) Notify(AlarmListChange::kInserted, node->position);
  return node;
}

void CAlarmList::Acknowledge(AlarmListNode& node) {
  // Only a change from unacknowledged lowers the count: counting a second acknowledgement of the
  // same alarm would stop the flashing and the sound while other alarms still wait.
  if (!IsAlarmAcknowledged(node.alarm)) --unacknowledgedCount_;
  node.alarm[AlarmField::acknowledged] = 1;
  Notify(AlarmListChange::kChanged, node.position);
  CAlarmStoreFile store(storePath_);
  if (!store.Open(false)) return;
  AlarmStoreRecord stored{};
  bool written = false;
  if (store.ReadRecord(node.storeOffset, stored)) {
    std::copy(node.alarm.begin() + AlarmField::fromMessage, node.alarm.end(),
              stored.begin() + kAlarmStoreAlarm + AlarmField::fromMessage);
    if (SameAlarmBytes(stored, node.alarm)) written = store.WriteRecord(node.storeOffset, stored);
  }
  store.Close();
  if (written) MirrorStoreFile();
}

bool CAlarmList::Delete(AlarmListNode& node) {
  if (!IsAlarmAcknowledged(node.alarm)) return false;
  CAlarmStoreFile store(storePath_);
  if (!store.Open(false)) return false;
  AlarmStoreRecord stored{};
  bool written = false;
  if (store.ReadRecord(node.storeOffset, stored) && SameAlarmBytes(stored, node.alarm)) {
    stored[kAlarmStoreDeleted] = 1;
    written = store.WriteRecord(node.storeOffset, stored);
  }
  store.Close();
  if (written) MirrorStoreFile();
  if (written) Notify(AlarmListChange::kRemoved, node.position);
  return written;
}

void CAlarmList::MirrorStoreFile() {
  if (!settings_.secondDataFolderOn || settings_.secondDataFolder.empty()) return;
  std::string folder = settings_.secondDataFolder;
  MakeFolderPath(folder);
  CopyFileOver(storePath_, JoinFolder(folder, kAlarmStoreFileName));
}

bool CAlarmList::IsDuplicate(const AlarmRecord& alarm) {
  const std::string id = AlarmSiteId(alarm);
  for (cursor_ = 0; cursor_ < nodes_.size(); ++cursor_) {
    const AlarmListNode& node = nodes_[cursor_];
    if (SameAlarmMoment(node.alarm, alarm) && EqualsNoCase(AlarmSiteId(node.alarm), id)) return true;
  }
  return false;
}

AlarmListNode* CAlarmList::FindExact(const AlarmRecord& alarm) {
  const std::string id = AlarmSiteId(alarm);
  for (AlarmListNode& node : nodes_) {
    if (SameAlarmMoment(node.alarm, alarm) && AlarmSiteId(node.alarm) == id) return &node;
  }
  return nullptr;
}

int CAlarmList::SendDownloadRequest(const AlarmRecord& alarm, char kind, std::int32_t value) {
  std::int64_t now = settings_.now ? settings_.now() : static_cast<std::int64_t>(std::time(nullptr));
  CallRequest request;
  request.kind = kind;
  request.siteId = AlarmSiteId(alarm);
  request.value = value;
  request.time = static_cast<std::int32_t>(now + kDownloadDelaySeconds);
  return requests_.Send(request);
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
