#include "app/core/AlarmCore.h"

#include <algorithm>
#include <array>
#include <vector>

#include "app/core/AlarmPayload.h"
#include "app/core/AlarmSettingsFromApp.h"
#include "app/core/CaptureLines.h"
#include "app/core/SharedSiteLookup.h"
#include "app/core/SiteDatabaseLookup.h"
#include "store/settings/AppSettings.h"
#include "store/text/LanguageTable.h"
#include "store/sites/SiteList.h"
#include "store/sites/SiteFolders.h"
#include "store/sites/SiteRecord.h"
#include "store/sites/SiteSettingsFromApp.h"

namespace korv {
namespace {

constexpr std::size_t kSiteIdFromList = 8;
// The part of a timer second that the message-store walk may take; a longer walk goes on in the
// next second from where it stood.
constexpr std::chrono::milliseconds kMessageWalkTime{250};

AlarmRecord EntryAlarmOfDecoded(const AlarmRecord& decoded) {
  AlarmRecord alarm{};
  std::copy_n(decoded.begin(), AlarmField::siteIdSize, alarm.begin());
  std::copy_n(decoded.begin() + AlarmField::stamp, AlarmField::stampSize, alarm.begin() + AlarmField::stamp);
  alarm[AlarmField::channel] = decoded[AlarmField::channel];
  alarm[AlarmField::type] = RemapDecodedType(decoded[AlarmField::type]);
  alarm[AlarmField::fromMessage] = 1;
  return alarm;
}

}  // namespace

AlarmCoreSettings AlarmCoreSettingsFromApp(const CAppSettings& app, const CLanguageTable& texts, int mode) {
  AlarmCoreSettings s;
  s.list = AlarmListSettingsFromApp(app, mode);
  s.sites = SiteSettingsFromApp(app, texts);
  s.exchangeWidths = SiteIdWidthsFromApp(app);
  s.idRules = StandardReportIdRules(s.exchangeWidths.part1, s.exchangeWidths.part2);
  s.idRules.makeSiteId = [&app](const std::string& part1, const std::string& part2) {
    return app.MakeSiteId(part1, part2);
  };
  const int matchMode = SettingU8(app.GetRecord(), SettingsField::identityMatchMode);
  const SiteIdWidths widths = s.exchangeWidths;
  // Each split is tried against the logger database of the data folder, which also makes the
  // site folder of the split it knows.
  const SiteSettings sites = s.sites;
  s.idRules.resolveIdentity = [widths, matchMode, sites](std::string& identity, std::string& part1,
                                                         std::string& part2) {
    const SiteProbe probe = [&sites](std::string& p1, std::string& p2) { return ProbeSiteData(p1, p2, {}, "", sites); };
    CLoggerStamp(widths.part1, widths.part2).ResolveIdentity(identity, part1, part2, matchMode, probe);
  };
  s.forward = ForwardSettingsFromApp(app);
  s.downloadOption = app.GetDisplaySettings().downloadOption;
  s.downloadSeconds = app.GetDisplaySettings().downloadSeconds;
  return s;
}

CAlarmCore::CAlarmCore(AlarmCoreSettings settings, const CLanguageTable& texts, IAlarmWindow& window,
                       SiteLookupFactory sites)
    : settings_(std::move(settings)),
      texts_(texts),
      window_(window),
      siteLookups_(std::move(sites)),
      occurrences_(settings_.list.dataFolder),
      messages_(kMessageStoreFileName, settings_.list.dataFolder),
      pending_(settings_.pendingFolder),
      senderSites_(settings_.sites) {
  settings_.forward.outbox = &outbox_;
  // The first timer second reads the store, whatever its time.
  messages_.Force();
}

CAlarmCore::~CAlarmCore() = default;

// The lists share one lookup of the site database while what it read stands: a reload then reads
// no site again. A changed database gets a new lookup; the old one goes with the last list of it.
std::unique_ptr<IAlarmSiteLookup> CAlarmCore::SiteLookupForNewList() {
  if (siteLookups_) return siteLookups_();
  if (!sharedSites_ || !sharedSites_->Stands()) sharedSites_ = std::make_shared<CSiteDatabaseLookup>(settings_.sites);
  return std::make_unique<CSharedSiteLookup>(sharedSites_);
}

void CAlarmCore::TakeSettings(AlarmCoreSettings settings) {
  const bool newFolder = settings.list.dataFolder != settings_.list.dataFolder;
  settings.pendingFolder = settings_.pendingFolder;  // the waiting alarms are kept where they are
  settings_ = std::move(settings);
  settings_.forward.outbox = &outbox_;
  senderSites_.SetSettings(settings_.sites);
  sharedSites_.reset();  // the next list reads its sites with the new settings
  if (!newFolder) return;
  // The exchange file and the message store of the new folder; its messages are read at the next
  // second, whatever their time, as at the start.
  occurrences_ = COccurrenceFile(settings_.list.dataFolder);
  messages_.SetPath(kMessageStoreFileName, settings_.list.dataFolder.c_str());
  messages_.Force();
  storeDown_ = storeOutage_ = false;
}

std::unique_ptr<CAlarmList> CAlarmCore::NewAlarmList() {
  std::unique_ptr<IAlarmSiteLookup> lookup = SiteLookupForNewList();
  auto list = std::make_unique<CAlarmList>(settings_.list, texts_, std::move(lookup));
  CAlarmList* raw = list.get();
  list->SetForwarder([this, raw](Bytes siteRecord, AlarmListNode& node) {
    ForwardAlarm(siteRecord, node, raw->Requests(), settings_.forward, texts_);
  });
  return list;
}

CAlarmList& CAlarmCore::GetAlarmList() {
  if (!list_) list_ = NewAlarmList();
  return *list_;
}

void CAlarmCore::SetAlarmList(std::unique_ptr<CAlarmList> list) { list_ = std::move(list); }

void CAlarmCore::ShowReadingCapture(int port) { window_.SetPortStatusText(port, texts_.GetText(kReadingCaptureText)); }

int CAlarmCore::ParseCaptureFile(int port, const std::string& capturePath, CaptureParser parse) {
  const std::optional<std::string> capture = ReadCaptureFile(capturePath);
  if (capture) return (this->*parse)(port, capturePath, *capture);
  ShowReadingCapture(port);
  return 0;
}

int CAlarmCore::ParseReport(int port, const std::string& capturePath) {
  return ParseCaptureFile(port, capturePath, &CAlarmCore::ParseReport);
}

int CAlarmCore::ParseAlarmLines(int port, const std::string& capturePath) {
  return ParseCaptureFile(port, capturePath, &CAlarmCore::ParseAlarmLines);
}

int CAlarmCore::ParseReport(int port, const std::string& /*capturePath*/, std::string_view capture) {
  ShowReadingCapture(port);
  const std::vector<std::string> lines = SplitCaptureLines(capture);
  std::optional<AlarmRecord> alarm = ParseReportLines(lines, settings_.idRules);
  if (!alarm) return 0;
  EnterNewAlarm(*alarm);
  return 1;
}

int CAlarmCore::ParseAlarmLines(int port, const std::string& capturePath, std::string_view capture) {
  ShowReadingCapture(port);
  std::vector<std::string> lines = SplitCaptureLines(capture);
  int entered = 0;
  int notHexLines = 0;
  for (std::string& line : lines) {
    AlarmRecord alarm{};  // fresh for every line: nothing of the line before can stay in it
    bool notHex = false;
    if (!DecodeAlarmPayload(line, alarm, &notHex)) {
      notHexLines += notHex ? 1 : 0;
      continue;
    }
    EnterDecodedAlarm(alarm);
    ++entered;
  }
  if (notHexLines > 0) {
    AppendFileErrorLine(FileErrorStamp() + capturePath + ": " + std::to_string(notHexLines) +
                        " coded lines with characters that are no hex digits were not taken as alarms\r\n");
  }
  return entered;
}

int CAlarmCore::DecodeStoredMessage(ConstBytes record) {
  AlarmRecord alarm{};
  if (!DecodeMessageRecord(record, alarm)) return 0;
  if (const SiteListNode* site = senderSites_.MatchSender(StoredMessageSender(record))) {
    SetAlarmSiteId(alarm, site->id.substr(0, kSiteIdFromList));
  }
  if (EnterDecoded(alarm) != Entry::kNotStored) return 1;
  storeFailed_ = true;
  return 0;
}

CAlarmCore::Entry CAlarmCore::EnterDecoded(const AlarmRecord& decoded) { return Enter(EntryAlarmOfDecoded(decoded)); }

int CAlarmCore::EnterDecodedAlarm(const AlarmRecord& decoded) {
  // The alarm waits as the entry takes it: the type is re-mapped once only.
  const AlarmRecord alarm = EntryAlarmOfDecoded(decoded);
  WaitIfNotStored(Enter(alarm), alarm);
  return 1;
}

int CAlarmCore::EnterNewAlarm(const AlarmRecord& alarm) {
  WaitIfNotStored(Enter(alarm), alarm);
  return 1;
}

void CAlarmCore::WaitIfNotStored(Entry entry, const AlarmRecord& alarm) {
  if (entry == Entry::kNotStored) pending_.Add(CleanAlarmRecord(alarm));
}

int CAlarmCore::EnterPendingAlarms() {
  if (pending_.Count() == 0 || storeDown_) return 0;
  std::deque<AlarmRecord> waiting = pending_.TakeAll();
  int entered = 0;
  while (!waiting.empty() && !storeDown_) {
    if (Enter(waiting.front()) == Entry::kNotStored) break;
    waiting.pop_front();
    ++entered;
  }
  pending_.Keep(std::move(waiting));
  return entered;
}

void CAlarmCore::RequestDownload(CAlarmList& list, const AlarmRecord& alarm) {
  if (settings_.downloadOption == 1) list.RequestArchiveUpdate(alarm);
  if (settings_.downloadOption == 2) list.RequestManualFile(alarm, settings_.downloadSeconds);
}

// Once a second is enough to find the store free again; the outage is logged once.
void CAlarmCore::NoteStoreDown(int cause) {
  storeDown_ = true;
  if (storeOutage_) return;
  storeOutage_ = true;
  AppendFileErrorLine(FileErrorStamp() + GetAlarmList().StorePath() + ": new alarms wait, the store cannot be " +
                      (cause == kCauseDiskFull ? "written (disk full)" : "opened (cause " + std::to_string(cause) + ")") +
                      "\r\n");
}

CAlarmCore::Entry CAlarmCore::Enter(const AlarmRecord& given) {
  const AlarmRecord alarm = CleanAlarmRecord(given);
  CAlarmList& list = GetAlarmList();
  if (AlarmType(alarm) == 0 || list.IsDuplicate(alarm)) return Entry::kDropped;
  if (storeDown_) return Entry::kNotStored;
  auto site = std::make_unique<SiteRecord>();
  int knownSite = 0;
  bool stored = false;
  AlarmListNode* node = list.Append(alarm, *site, knownSite, &stored);
  if (!stored) {
    NoteStoreDown(list.LastStoreCause());
    return Entry::kNotStored;
  }
  storeOutage_ = false;
  if (knownSite == 1) RequestDownload(list, alarm);
  if (node) window_.AddAlarmRow(*node);
  // A site outside a remote instance's offices is still named on the map; an unknown one is not.
  WriteOccurrence(alarm, kOccurrenceNew, std::string_view(), SiteDescription(*site));
  UpdateAlarmCount();
  return Entry::kStored;
}

bool CAlarmCore::WriteOccurrence(const AlarmRecord& alarm, std::uint8_t state,
                                 std::optional<std::string_view> channelName,
                                 std::optional<std::string_view> siteDescription) {
  return korv::WriteOccurrence(occurrences_, settings_.list.mode, settings_.exchangeWidths, alarm, state, channelName,
                               siteDescription);
}

int CAlarmCore::ApplyRemoteAcknowledgements() {
  int n = korv::ApplyRemoteAcknowledgements(GetAlarmList(), occurrences_, window_);
  UpdateAlarmCount();
  return n;
}

void CAlarmCore::UpdateAlarmCount() {
  unacknowledgedCount_ = std::max(0, list_ ? list_->GetUnacknowledgedCount() : 0);
  window_.SetUnacknowledgedCount(unacknowledgedCount_);
}

void CAlarmCore::AcknowledgeAlarm(AlarmListNode& node) {
  GetAlarmList().Acknowledge(node);
  WriteOccurrence(node.alarm, kOccurrenceRemoteAcked);
  window_.UpdateAlarmRow(node);
  UpdateAlarmCount();
}

bool CAlarmCore::DeleteAlarm(AlarmListNode& node) {
  if (!GetAlarmList().Delete(node)) return false;
  window_.RemoveAlarmRow(node);
  return true;
}

// The store is tried before anything is read, decoded or matched to the site list for alarms
// that would only wait again: the quick try, or one attempt once a peer is known to hold it.
bool CAlarmCore::StoreTakesAlarms() {
  if (storeDown_) return false;
  if (GetAlarmList().StoreOpensNow(!storeOutage_)) return true;
  NoteStoreDown(GetAlarmList().LastStoreCause());
  return false;
}

int CAlarmCore::WalkMessageStore() {
  storeDown_ = false;  // a new second: one more try
  const bool messages = settings_.list.mode != kModeRemote && messages_.Check();
  if ((pending_.Count() == 0 && !messages) || !StoreTakesAlarms()) return 0;
  EnterPendingAlarms();
  if (!messages || storeDown_) return 0;
  std::array<std::uint8_t, kStoredMessageSize> record{};
  int deleted = 0;
  if (!messages_.WalkPaused()) storeFailed_ = false;
  // The senders of one walk are matched against the site database as the walk found it.
  const CSiteListCache::Hold sitesAsFound(senderSites_);
  for (std::int64_t pos = messages_.WalkOn(record, kMessageWalkTime); pos >= 0; pos = messages_.ReadNext(record)) {
    if (DecodeStoredMessage(record) == 1) deleted += messages_.MarkDeleted(record, pos);
  }
  // A message kept because the alarm store could not be opened is tried again next second: the
  // change stays reported. One without a payload waits for the next change of the file. A walk
  // that paused goes on next second.
  if (!storeFailed_ && messages_.WalkCoveredTheChange()) messages_.Clear();
  return deleted;
}

}  // namespace korv
