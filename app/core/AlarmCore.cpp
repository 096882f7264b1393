#include "app/core/AlarmCore.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <ctime>
#include <vector>

#include "app/core/AlarmPayload.h"
#include "app/core/AlarmSettingsFromApp.h"
#include "app/core/CaptureLines.h"
#include "app/core/SharedSiteLookup.h"
#include "app/core/CrashPoint.h"
#include "app/core/SiteDatabaseLookup.h"
#include "store/files/FolderJoin.h"
#include "store/files/SafeStdioFile.h"
#include "store/settings/AppSettings.h"
#include "store/text/LanguageTable.h"
#include "store/text/LogText.h"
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
// The part of a command's time that the first tries of its acknowledgements may take.
constexpr std::chrono::milliseconds kAcknowledgementShare{30};
// How many timer seconds a stored message waits for the site database to match its sender.
constexpr int kSenderWaitSeconds = 60;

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
  s.pendingFolder = app.WorkingFolder();
  return s;
}

CAlarmCore::CAlarmCore(AlarmCoreSettings settings, const CLanguageTable& texts, IAlarmWindow& window,
                       SiteLookupFactory sites)
    : settings_(std::move(settings)),
      texts_(texts),
      window_(window),
      siteLookups_(std::move(sites)),
      outbox_(settings_.mailQueueLimit),
      messages_(kMessageStoreFileName, settings_.list.dataFolder),
      road_(NewRoad()),
      senderSites_(settings_.sites) {
  settings_.forward.outbox = &outbox_;
  // The first timer second reads the store, whatever its time.
  messages_.Force();
  // A remote instance forwards nothing, so it leaves no temporaries of its own.
  if (settings_.list.mode != kModeRemote) RemoveLeftForwardTemporaries(settings_.forward);
  // A crash may have come between a change of the store and the same change of its copy.
  GetAlarmList().MakeCopyEqualStore();
}

FollowUpContext CAlarmCore::FollowUpContextOf() {
  FollowUpContext c;
  c.forward = settings_.forward;
  c.forward.outbox = &outbox_;
  c.dataFolder = settings_.list.dataFolder;
  c.phoneDigits = settings_.list.phoneDigits;
  c.mode = settings_.list.mode;
  c.exchangeWidths = settings_.exchangeWidths;
  c.downloadOption = settings_.downloadOption;
  c.downloadSeconds = settings_.downloadSeconds;
  c.now = settings_.list.now;
  c.sites = siteLookups_ ? siteLookups_ : [sites = settings_.sites]() -> std::unique_ptr<IAlarmSiteLookup> {
    return std::make_unique<CSiteDatabaseLookup>(sites);
  };
  return c;
}

// E-mails sent by now are done; those still waiting stay in the journal and go out after the
// next start (the outbox lists them in emailerror.xml as it closes). The mail thread ends first:
// it marks the journals of the roads.
CAlarmCore::~CAlarmCore() {
  outbox_.Close();
  road_->followUps.CollectMail();
  for (auto& road : earlierRoads_) road->followUps.CollectMail();
  WriteMarks();
}

std::unique_ptr<CFolderRoad> CAlarmCore::NewRoad() {
  return std::make_unique<CFolderRoad>(FollowUpContextOf(), settings_.list, settings_.pendingFolder,
                                       settings_.list.mode != kModeRemote, texts_, copyState_);
}

// The marks of the steps done since the last time, once their effects are on disk, in every road.
void CAlarmCore::WriteMarks() {
  road_->WriteMarks();
  for (auto& road : earlierRoads_) road->WriteMarks();
}

// The lists share one lookup of the site database: a reload reads no site again, and after the
// suite's editor changed the database only the sites whose records may have changed. New settings
// get a new lookup; the old one goes with the last list of it.
std::unique_ptr<IAlarmSiteLookup> CAlarmCore::SiteLookupForNewList() {
  if (siteLookups_) return siteLookups_();
  if (!sharedSites_) sharedSites_ = std::make_shared<CSiteDatabaseLookup>(settings_.sites);
  return std::make_unique<CSharedSiteLookup>(sharedSites_);
}

void CAlarmCore::TakeSettings(AlarmCoreSettings settings) {
  const bool newFolder = settings.list.dataFolder != settings_.list.dataFolder;
  const bool newCopy = newFolder || settings.list.secondDataFolderOn != settings_.list.secondDataFolderOn ||
                       settings.list.secondDataFolder != settings_.list.secondDataFolder;
  // A store write that a crash interrupted is looked for in the store it was meant for.
  if (newFolder) road_->ResolveInterruptedStores();
  settings.pendingFolder = settings_.pendingFolder;  // the journal is kept where it is
  settings_ = std::move(settings);
  settings_.forward.outbox = &outbox_;
  senderSites_.SetSettings(settings_.sites);
  sharedSites_.reset();  // the next list reads its sites with the new settings
  // As at a start: the copy may have been left behind while another instance had the folders.
  if (newCopy) copyState_ = std::make_shared<StoreCopyState>();
  if (newFolder) {
    MoveToDataFolder();
  } else {
    road_->TakeSettings(FollowUpContextOf(), settings_.list, copyState_);
  }
  if (newCopy) NewAlarmList()->MakeCopyEqualStore();
}

std::unique_ptr<CAlarmList> CAlarmCore::NewAlarmList() {
  std::unique_ptr<IAlarmSiteLookup> lookup = SiteLookupForNewList();
  auto list = std::make_unique<CAlarmList>(settings_.list, texts_, std::move(lookup));
  list->ShareCopyState(copyState_);
  return list;
}

CAlarmList& CAlarmCore::GetAlarmList() {
  if (!list_) list_ = NewAlarmList();
  return *list_;
}

void CAlarmCore::SetAlarmList(std::unique_ptr<CAlarmList> list) {
  list_ = std::move(list);
  if (list_) ShowAcknowledgementsOnTheirWay(*list_);
}

// A list loaded while an acknowledgement waits for the store shows it all the same.
void CAlarmCore::ShowAcknowledgementsOnTheirWay(CAlarmList& list) {
  for (const AlarmRecord& alarm : road_->followUps.AcknowledgementsOnTheirWay()) {
    AlarmListNode* node = list.FindExact(alarm);
    if (node && !IsAlarmAcknowledged(node->alarm)) list.ShowAcknowledged(*node);
  }
}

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

// The alarms of one capture are entered together: their notes share one forced write.
int CAlarmCore::ParseAlarmLines(int port, const std::string& capturePath, std::string_view capture) {
  ShowReadingCapture(port);
  std::vector<std::string> lines = SplitCaptureLines(capture);
  std::vector<Arrival> arrivals;
  int notHexLines = 0;
  for (std::string& line : lines) {
    AlarmRecord alarm{};  // fresh for every line: nothing of the line before can stay in it
    bool notHex = false;
    if (!DecodeAlarmPayload(line, alarm, &notHex)) {
      notHexLines += notHex ? 1 : 0;
      continue;
    }
    // The alarm waits as the entry takes it: the type is re-mapped once only.
    arrivals.push_back({EntryAlarmOfDecoded(alarm), std::nullopt, true});
  }
  EnterAll(arrivals);
  const int entered = static_cast<int>(arrivals.size());
  if (notHexLines > 0) {
    AppendFileErrorLine(FileErrorStamp() + LogText(capturePath) + ": " + std::to_string(notHexLines) +
                        " coded lines with characters that are no hex digits were not taken as alarms\r\n");
  }
  return entered;
}

int CAlarmCore::DecodeStoredMessage(ConstBytes record) {
  const std::optional<AlarmRecord> alarm = MessageAlarm(record);
  if (!alarm) return 0;
  if (Enter(*alarm, std::nullopt, false) != Entry::kNotStored) return 1;
  storeFailed_ = true;
  return 0;
}

// The alarm of a stored message, with its sender's site; none when the message holds no payload
// or its sender cannot be matched now.
std::optional<AlarmRecord> CAlarmCore::MessageAlarm(ConstBytes record) {
  AlarmRecord alarm{};
  if (!DecodeMessageRecord(record, alarm)) return std::nullopt;
  const SiteListNode* site = nullptr;
  const int match = senderSites_.MatchSender(StoredMessageSender(record), site);
  if (match == kSiteFound) SetAlarmSiteId(alarm, site->id.substr(0, kSiteIdFromList));
  if (match == kSiteUnreadable && SenderWaits()) {
    storeFailed_ = true;  // the walk comes back to it next second
    return std::nullopt;
  }
  return EntryAlarmOfDecoded(alarm);
}

// A sender the site database cannot be asked about now may be another site's: its message waits,
// a minute of seconds at most, and then goes with the site id it carries (logged), so that a
// database gone for good never holds the SMS alarms back.
bool CAlarmCore::SenderWaits() {
  senderUnreadable_ = true;
  if (senderOutageSeconds_ == 0) {
    AppendFileErrorLine(FileErrorStamp() + LogText(settings_.sites.dataFolder) +
                        ": the senders of stored messages cannot be matched now (the site database cannot be "
                        "read); the messages wait for it\r\n");
  }
  if (senderOutageSeconds_ < kSenderWaitSeconds) return true;
  if (senderOutageSeconds_ == kSenderWaitSeconds) {
    AppendFileErrorLine(FileErrorStamp() + LogText(settings_.sites.dataFolder) +
                        ": the site database still cannot be read; stored messages go with the site ids they "
                        "carry\r\n");
  }
  return false;
}

int CAlarmCore::EnterDecodedAlarm(const AlarmRecord& decoded) {
  // The alarm waits as the entry takes it: the type is re-mapped once only.
  Enter(EntryAlarmOfDecoded(decoded), std::nullopt, true);
  return 1;
}

int CAlarmCore::EnterNewAlarm(const AlarmRecord& alarm) {
  Enter(alarm, std::nullopt, true);
  return 1;
}

std::int64_t CAlarmCore::Now() const {
  return settings_.list.now ? settings_.list.now() : static_cast<std::int64_t>(std::time(nullptr));
}

bool CAlarmCore::WriteOccurrence(const AlarmRecord& alarm, std::uint8_t state,
                                 std::optional<std::string_view> channelName,
                                 std::optional<std::string_view> siteDescription) {
  return korv::WriteOccurrence(road_->exchange, settings_.list.mode, settings_.exchangeWidths, alarm, state, channelName,
                               siteDescription);
}

// Every acknowledgement a remote instance handed back in the exchange file and not noted yet: the
// alarm shows it at once; its store write comes first, and only then is the record marked done,
// so an acknowledgement is never lost to a store held at that moment. One whose alarm is not
// listed here is marked done all the same.
int CAlarmCore::ApplyRemoteAcknowledgements() {
  int acknowledged = 0;
  std::vector<CAlarmJournal::Id> ids;
  for (const OccurrenceBody& body : road_->exchange.ReadAcknowledged()) {
    const AlarmRecord key = AlarmOfOccurrence(body);
    if (road_->followUps.Acknowledging(key)) continue;
    AlarmListNode* node = GetAlarmList().FindExact(key);
    if (!node) {
      ids.push_back(road_->followUps.NoteAcknowledgement(key, -1, kAckExchangeStep));
      continue;
    }
    if (!IsAlarmAcknowledged(node->alarm)) {
      GetAlarmList().ShowAcknowledged(*node);
      window_.UpdateAlarmRow(*node);
      ++acknowledged;
    }
    ids.push_back(road_->followUps.NoteAcknowledgement(node->alarm, node->storeOffset, kAckStoreStep | kAckExchangeStep));
  }
  RunAcknowledgements(ids);
  UpdateAlarmCount();
  return acknowledged;
}

// The notes reach the disk before any store record changes (once for them all); their first tries
// take a short share of the GUI thread, the rest come at the next seconds. Notes that could not
// be forced leave every store record as it is: the acknowledgements show and wait, as for a full
// disk, and a later second forces the notes again before it tries them.
void CAlarmCore::RunAcknowledgements(const std::vector<CAlarmJournal::Id>& ids) {
  if (ids.empty() || !road_->journal.Sync()) return;
  const auto start = std::chrono::steady_clock::now();
  for (CAlarmJournal::Id id : ids) {
    if (std::chrono::steady_clock::now() - start > kAcknowledgementShare) break;
    road_->followUps.RunAcknowledgement(id);
  }
}

void CAlarmCore::UpdateAlarmCount() {
  unacknowledgedCount_ = std::max(0, list_ ? list_->GetUnacknowledgedCount() : 0);
  window_.SetUnacknowledgedCount(unacknowledgedCount_);
}

void CAlarmCore::AcknowledgeAlarm(AlarmListNode& node) { AcknowledgeAlarms({&node}); }

void CAlarmCore::AcknowledgeAlarms(const std::vector<AlarmListNode*>& nodes) {
  std::vector<CAlarmJournal::Id> ids;
  for (AlarmListNode* node : nodes) {
    if (IsAlarmAcknowledged(node->alarm) && road_->followUps.Acknowledging(node->alarm)) continue;
    GetAlarmList().ShowAcknowledged(*node);
    window_.UpdateAlarmRow(*node);
    ids.push_back(road_->followUps.NoteAcknowledgement(node->alarm, node->storeOffset, kAckStoreStep | kAckExchangeStep));
  }
  UpdateAlarmCount();
  RunAcknowledgements(ids);
}

CAlarmCore::Deleted CAlarmCore::DeleteAlarm(AlarmListNode& node) {
  bool storeNotOpened = false;
  if (!GetAlarmList().Delete(node, &storeNotOpened)) return storeNotOpened ? Deleted::kStoreHeld : Deleted::kRefused;
  window_.RemoveAlarmRow(node);
  return Deleted::kYes;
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
  senderOutageSeconds_ = std::exchange(senderUnreadable_, false) ? senderOutageSeconds_ + 1 : 0;
  WriteMarks();
  GetAlarmList().RetryUnreadSites();
  road_->followUps.NewSecond();
  road_->ResolveInterruptedStores();
  HandOver(*road_);
  road_->followUps.RetryAll();
  RetryEarlierRoads();
  const bool messages = settings_.list.mode != kModeRemote && messages_.Check();
  if ((road_->journal.Count(JournalState::kWaiting) == 0 && !messages) || !StoreTakesAlarms()) return 0;
  EnterPendingAlarms();
  if (!messages || storeDown_) return 0;
  StoredMessage message;
  std::vector<StoredMessage> taken;
  int deleted = 0;
  if (!messages_.WalkPaused()) storeFailed_ = false;
  // The senders of one walk are matched against the site database as the walk found it.
  const CSiteListCache::Hold sitesAsFound(senderSites_);
  for (message.position = messages_.WalkOn(message.record, kMessageWalkTime); message.position >= 0;
       message.position = messages_.ReadNext(message.record)) {
    message.alarm = MessageAlarm(message.record);
    if (!message.alarm) continue;
    taken.push_back(message);
    if (taken.size() == kAlarmsABatch) deleted += EnterMessages(taken);
  }
  deleted += EnterMessages(taken);
  // A message kept because the alarm store could not be opened is tried again next second: the
  // change stays reported. One without a payload waits for the next change of the file. A walk
  // that paused goes on next second.
  if (!storeFailed_ && messages_.WalkCoveredTheChange()) messages_.Clear();
  return deleted;
}

// The alarms of messages taken by the walk are entered together; each message goes once its alarm
// is stored (or dropped), and one whose alarm could not be stored stays for the next second.
int CAlarmCore::EnterMessages(std::vector<StoredMessage>& taken) {
  std::vector<Arrival> arrivals;
  for (const StoredMessage& m : taken) arrivals.push_back({*m.alarm, std::nullopt, false});
  EnterAll(arrivals);
  int deleted = 0;
  for (std::size_t i = 0; i < taken.size(); ++i) {
    if (arrivals[i].entry == Entry::kNotStored) {
      storeFailed_ = true;
      continue;
    }
    CrashPoint("message-entered");
    deleted += messages_.MarkDeleted(taken[i].record, taken[i].position);
  }
  taken.clear();
  return deleted;
}

}  // namespace korv
