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

// The new folder's exchange file, journal and message store; its messages are read at the next
// second, whatever their time, as at the start. The alarms waiting for the store go with the
// settings to the new folder's store; the old folder's stored alarms keep their steps there until
// each is done (a note the old store may hold stays in the old journal for the next start there).
void CAlarmCore::MoveToDataFolder() {
  std::unique_ptr<CFolderRoad> old = std::exchange(road_, NewRoad());
  TakeWaitingFrom(*old);
  old->followUps.CollectMail();
  old->WriteMarks();
  if (!old->Finished()) earlierRoads_.push_back(std::move(old));
  messages_.SetPath(kMessageStoreFileName, settings_.list.dataFolder.c_str());
  messages_.Force();
  storeDown_ = storeOutage_ = false;
}

// Alarms that wait for the store go to the store of the data folder in force. Their notes are on
// disk in the new journal before they leave the old one, whose removals reach the disk with that
// road's marks (a power cut between leaves a note in both: the entry takes its alarm once). Notes
// the new journal cannot take to disk now stay where they are, and move at a later second.
void CAlarmCore::TakeWaitingFrom(CFolderRoad& road) {
  const std::vector<CAlarmJournal::Id> waiting = road.journal.InOrder(JournalState::kWaiting);
  if (waiting.empty()) return;
  std::vector<CAlarmJournal::Id> moved;
  for (CAlarmJournal::Id id : waiting) moved.push_back(road_->journal.Add(road.journal.Entry(id)));
  if (road_->journal.WriteFailed() || !road_->journal.Sync()) {
    for (CAlarmJournal::Id id : moved) road_->journal.Remove(id);
    return;
  }
  for (CAlarmJournal::Id id : waiting) road.journal.RemoveAfterEffects(id);
}

// The notes left in data folders left behind, each once a second (a store write a crash
// interrupted there is looked for in that folder's store); a road with nothing left goes.
void CAlarmCore::RetryEarlierRoads() {
  for (auto& road : earlierRoads_) {
    road->followUps.NewSecond();
    road->ResolveInterruptedStores();
    TakeWaitingFrom(*road);
    road->followUps.RetryAll();
    if (road->journal.Count() == 0) road->WriteMarks();  // its last marks before it goes
  }
  std::erase_if(earlierRoads_, [](const auto& road) { return road->Finished(); });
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
  const SiteListNode* site = nullptr;
  const int match = senderSites_.MatchSender(StoredMessageSender(record), site);
  if (match == kSiteFound) SetAlarmSiteId(alarm, site->id.substr(0, kSiteIdFromList));
  if (match == kSiteUnreadable && SenderWaits()) {
    storeFailed_ = true;  // the walk comes back to it next second
    return 0;
  }
  if (Enter(EntryAlarmOfDecoded(alarm), std::nullopt, false) != Entry::kNotStored) return 1;
  storeFailed_ = true;
  return 0;
}

// A sender the site database cannot be asked about now may be another site's: its message waits,
// a minute of seconds at most, and then goes with the site id it carries (logged), so that a
// database gone for good never holds the SMS alarms back.
bool CAlarmCore::SenderWaits() {
  senderUnreadable_ = true;
  if (senderOutageSeconds_ == 0) {
    AppendFileErrorLine(FileErrorStamp() + settings_.sites.dataFolder +
                        ": the senders of stored messages cannot be matched now (the site database cannot be "
                        "read); the messages wait for it\r\n");
  }
  if (senderOutageSeconds_ < kSenderWaitSeconds) return true;
  if (senderOutageSeconds_ == kSenderWaitSeconds) {
    AppendFileErrorLine(FileErrorStamp() + settings_.sites.dataFolder +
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

int CAlarmCore::EnterPendingAlarms() {
  int entered = 0;
  for (CAlarmJournal::Id id : road_->journal.InOrder(JournalState::kWaiting)) {
    if (storeDown_ || Enter(road_->journal.Entry(id).alarm, id, true) == Entry::kNotStored) break;
    ++entered;
  }
  return entered;
}

std::int64_t CAlarmCore::Now() const {
  return settings_.list.now ? settings_.list.now() : static_cast<std::int64_t>(std::time(nullptr));
}

// The journal's note of the alarm in a state: a new note, or the alarm's own changed.
CAlarmJournal::Id CAlarmCore::Note(const AlarmRecord& alarm, std::optional<CAlarmJournal::Id> id, JournalState state,
                                   std::int64_t offset) {
  if (!id) {
    JournalEntry entry;
    entry.alarm = alarm;
    entry.enteredAt = Now();
    id = road_->journal.Add(entry);
  }
  JournalEntry& entry = road_->journal.Entry(*id);
  entry.state = state;
  entry.storeOffset = offset;
  road_->journal.Save(*id);
  return *id;
}

// Noted while the store is held, just before the record is written, and forced to disk before it:
// after a crash or a power cut the next start finds the record there, or enters the alarm again
// from the note. The note is the one forced write of a new alarm: the record, its steps' effects
// and their marks reach the disk together once a second, and only then does the note say the
// alarm is stored (a message taken from msgstore.sms meanwhile has its alarm in the note).
CAlarmJournal::Id CAlarmCore::NoteStoreWrite(const AlarmRecord& alarm, std::optional<CAlarmJournal::Id> id,
                                             std::int64_t offset) {
  const CAlarmJournal::Id noted = Note(alarm, id, JournalState::kAppending, offset);
  road_->journal.Sync();
  CrashPoint("alarm-noted");
  return noted;
}

// An alarm of a capture that waits is forced to disk: the capture is not kept for it.
CAlarmCore::Entry CAlarmCore::NotStored(const AlarmRecord& alarm, std::optional<CAlarmJournal::Id> id, bool waits) {
  if (waits) {
    Note(alarm, id, JournalState::kWaiting, -1);
    road_->journal.Sync();
  } else if (id) {
    road_->journal.Remove(*id);
  }
  return Entry::kNotStored;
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

CAlarmCore::Entry CAlarmCore::Dropped(std::optional<CAlarmJournal::Id> id) {
  if (id) road_->journal.Remove(*id);
  return Entry::kDropped;
}

// An alarm that is listed, or noted as stored or on its way into the store, is a duplicate: an
// alarm whose road a crash interrupted is finished from the journal, never entered twice. So is
// one that another instance on the data folder stored first: its steps are that instance's.
CAlarmCore::Entry CAlarmCore::Enter(const AlarmRecord& given, std::optional<CAlarmJournal::Id> id, bool waits) {
  const AlarmRecord alarm = CleanAlarmRecord(given);
  CAlarmList& list = GetAlarmList();
  if (AlarmType(alarm) == 0 || list.IsDuplicate(alarm) || road_->followUps.Holds(alarm, id)) return Dropped(id);
  if (storeDown_) return NotStored(alarm, id, waits);
  auto site = std::make_unique<SiteRecord>();
  SiteAnswer siteAnswer = SiteAnswer::kNotFound;
  AlarmAppend outcome = AlarmAppend::kNotStored;
  AlarmListNode* node = list.Append(alarm, *site, siteAnswer, &outcome,
                                    [&](std::int64_t offset) { id = NoteStoreWrite(alarm, id, offset); });
  if (outcome == AlarmAppend::kStoredByPeer) return Dropped(id);
  if (outcome != AlarmAppend::kStored) {
    NoteStoreDown(list.LastStoreCause());
    return NotStored(alarm, id, waits);
  }
  storeOutage_ = false;
  CrashPoint("alarm-stored");
  SiteNow now{siteAnswer, std::vector<std::uint8_t>(site->begin(), site->end()),
              node ? node->ChannelName() : std::string()};
  road_->followUps.Plan(*id, now);
  road_->followUps.Run(*id, now);
  // Last: the window may reload the list, and the node with it.
  if (node) window_.AddAlarmRow(*node);
  UpdateAlarmCount();
  return Entry::kStored;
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
// take a short share of the GUI thread, the rest come at the next seconds.
void CAlarmCore::RunAcknowledgements(const std::vector<CAlarmJournal::Id>& ids) {
  if (ids.empty()) return;
  road_->journal.Sync();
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

bool CAlarmCore::StoreReadsNow() const {
  CSafeStdioFile store;
  return store.TryOpen(JoinFolder(settings_.list.dataFolder, kAlarmStoreFileName),
                       FileMode::modeRead | FileMode::shareDenyNone | FileMode::typeBinary) ||
         store.LastCause() == kCauseFileNotFound;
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
  road_->followUps.RetryAll();
  RetryEarlierRoads();
  const bool messages = settings_.list.mode != kModeRemote && messages_.Check();
  if ((road_->journal.Count(JournalState::kWaiting) == 0 && !messages) || !StoreTakesAlarms()) return 0;
  EnterPendingAlarms();
  if (!messages || storeDown_) return 0;
  std::array<std::uint8_t, kStoredMessageSize> record{};
  int deleted = 0;
  if (!messages_.WalkPaused()) storeFailed_ = false;
  // The senders of one walk are matched against the site database as the walk found it.
  const CSiteListCache::Hold sitesAsFound(senderSites_);
  for (std::int64_t pos = messages_.WalkOn(record, kMessageWalkTime); pos >= 0; pos = messages_.ReadNext(record)) {
    if (DecodeStoredMessage(record) != 1) continue;
    CrashPoint("message-entered");
    deleted += messages_.MarkDeleted(record, pos);
  }
  // A message kept because the alarm store could not be opened is tried again next second: the
  // change stays reported. One without a payload waits for the next change of the file. A walk
  // that paused goes on next second.
  if (!storeFailed_ && messages_.WalkCoveredTheChange()) messages_.Clear();
  return deleted;
}

}  // namespace korv
