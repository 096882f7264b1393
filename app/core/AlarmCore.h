#pragma once
// The alarm side of the main frame without the window: it takes alarms in (printed reports and
// coded lines from the ports' capture files, stored SMS messages from msgstore.sms), enters each
// new alarm into the list, the store, the forwarding, the call requests and the exchange file,
// and keeps the unacknowledged count. The frame owns one and lends it the window through
// IAlarmWindow; the operations keep the frame's names.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/AlarmExchange.h"
#include "app/core/AlarmFollowUps.h"
#include "app/core/AlarmForwarder.h"
#include "app/core/AlarmJournal.h"
#include "app/core/AlarmList.h"
#include "app/core/AlarmRecord.h"
#include "app/core/AlarmWindow.h"
#include "app/core/FolderRoad.h"
#include "app/core/OccurrenceFile.h"
#include "app/core/ReportParser.h"
#include "store/files/MessageStoreFile.h"
#include "store/sites/SiteListCache.h"
#include "store/sites/SiteSettings.h"

namespace korv {

class CAppSettings;
class CLanguageTable;

constexpr int kReadingCaptureText = 832;

struct AlarmCoreSettings {
  AlarmListSettings list;  // mode, data folders, date format, clock
  SiteSettings sites;      // the site database and the phone digits of the sender match
  ReportIdRules idRules;
  SiteIdWidths exchangeWidths;
  ForwardSettings forward;
  int downloadOption = 0;  // 1: archive update, 2: manual file, else none
  std::int32_t downloadSeconds = 0;
  // The most forwarded e-mails that may wait or be sent at once; a step beyond waits for room.
  std::size_t mailQueueLimit = CMailOutbox::kMaxWaiting;
  // This instance's journal of alarms on their way (waiting for the store, or stored with steps
  // left) is kept here (empty: the current folder).
  std::string pendingFolder;
};

AlarmCoreSettings AlarmCoreSettingsFromApp(const CAppSettings& app, const CLanguageTable& texts, int mode);

class CAlarmCore {
 public:
  using SiteLookupFactory = std::function<std::unique_ptr<IAlarmSiteLookup>()>;

  // Without a factory the lists read the logger site database of the settings.
  CAlarmCore(AlarmCoreSettings settings, const CLanguageTable& texts, IAlarmWindow& window,
             SiteLookupFactory sites = {});
  ~CAlarmCore();
  CAlarmCore(const CAlarmCore&) = delete;
  CAlarmCore& operator=(const CAlarmCore&) = delete;

  // New settings in force (the start's checks, a configuration change taken in place): the
  // forwarding, the call requests, the download requests, the exchange file, the sender match and
  // the report ids follow them from the next alarm on. The list in use keeps what it was made
  // with (the grid shows its nodes): the caller reloads it, and the reload's list takes the new
  // settings. The alarms waiting for the store and the e-mails on their way stay.
  void TakeSettings(AlarmCoreSettings settings);

  // The current list, made on first use; a reload builds a new one and hands it over.
  CAlarmList& GetAlarmList();
  std::unique_ptr<CAlarmList> NewAlarmList();
  void SetAlarmList(std::unique_ptr<CAlarmList> list);

  // A finished call's records capture: as a printed report (at most one alarm) or as coded
  // alarm lines (one alarm a decoded line). Answers the number of alarms handed to the entry.
  // The bytes are the ones the session poller read at the hand-over; the path names the file in
  // the error log.
  int ParseReport(int port, const std::string& capturePath, std::string_view capture);
  int ParseAlarmLines(int port, const std::string& capturePath, std::string_view capture);
  // The same, read from the file (0 when it cannot be read).
  int ParseReport(int port, const std::string& capturePath);
  int ParseAlarmLines(int port, const std::string& capturePath);

  // 1 when the stored message may go: it was decoded and its alarm stored, or dropped as a
  // duplicate or of type 0. 0 when it stays: no payload, or the alarm store could not be
  // opened (the next second tries again; an SMS alarm is never lost).
  int DecodeStoredMessage(ConstBytes record);

  // Always 1. An alarm that cannot be stored now waits (in the journal) and is entered at the
  // next second that the store opens; nothing of it is forwarded, requested or exchanged before.
  // A stored alarm's steps (forwarding, call requests, the exchange record) are noted in the
  // journal and done once each, now or, when a file is held or full, at a later second. The
  // alarms of one capture, of one walk of the message store and the waiting ones of a second are
  // entered together: their notes share one forced write before their store records.
  int EnterDecodedAlarm(const AlarmRecord& alarm);
  int EnterNewAlarm(const AlarmRecord& alarm);
  // Enters the waiting alarms, oldest first; answers how many were stored or dropped.
  int EnterPendingAlarms();

  bool WriteOccurrence(const AlarmRecord& alarm, std::uint8_t state,
                       std::optional<std::string_view> channelName = std::nullopt,
                       std::optional<std::string_view> siteDescription = std::nullopt);
  int ApplyRemoteAcknowledgements();
  void UpdateAlarmCount();
  int UnacknowledgedCount() const { return unacknowledgedCount_; }

  // The user's commands on listed alarms (their rows and the count follow). An acknowledgement
  // shows at once and is noted (forced to disk once for all the nodes); its store write and its
  // exchange record are steps that a held file only delays, never drops.
  void AcknowledgeAlarm(AlarmListNode& node);
  void AcknowledgeAlarms(const std::vector<AlarmListNode*>& nodes);
  // An operator's delete of an alarm: deleted, refused (not acknowledged, or no longer where the
  // list found it), or the store could not be opened with one quick try (a peer holds it; the
  // list's LastStoreCause tells why): the command never waits for the holder.
  enum class Deleted { kYes, kRefused, kStoreHeld };
  Deleted DeleteAlarm(AlarmListNode& node);

  // The alarm work of the timer second: the steps left of stored alarms are tried again (one
  // quick try a file), an alarm whose store write a crash interrupted is looked for in the
  // store, the alarms waiting for the store are entered; then, in normal and service mode when
  // msgstore.sms changed, every 220-byte message is decoded and deleted when it may go. Answers
  // the number of messages deleted. While the alarm store cannot be opened a second costs one
  // quick try before anything is read, not one per message, and once the outage is known one
  // attempt without a pause. The walk takes at most a quarter of the second and goes on in the
  // next one from where it stood.
  int WalkMessageStore();

  COccurrenceFile& OccurrenceFile() { return road_->exchange; }
  CMessageStoreFile& MessageStore() { return messages_; }
  const CSiteListCache& SenderSites() const { return senderSites_; }
  const AlarmCoreSettings& Settings() const { return settings_; }
  const CAlarmJournal& Journal() const { return road_->journal; }
  const CAlarmFollowUps& FollowUps() const { return road_->followUps; }
  // The roads of data folders left by a settings change whose steps are not all done yet.
  std::size_t EarlierFolderRoads() const { return earlierRoads_.size(); }
  // The forwarded e-mails still waiting or being sent; closing the core lists them in
  // emailerror.xml.
  CMailOutbox& MailOutbox() { return outbox_; }

 private:
  enum class Entry { kDropped, kStored, kNotStored };
  // An alarm on its way in, and what became of it. waits: an alarm that cannot be stored now
  // waits in the journal (a stored message's alarm does not: its message stays in msgstore.sms).
  struct Arrival {
    AlarmRecord alarm{};
    std::optional<CAlarmJournal::Id> id;  // its note, when it has one already (a waiting alarm)
    bool waits = true;
    Entry entry = Entry::kNotStored;
  };
  // A message the walk took from msgstore.sms, with its alarm.
  struct StoredMessage {
    std::array<std::uint8_t, kStoredMessageSize> record{};
    std::int64_t position = -1;
    std::optional<AlarmRecord> alarm;
  };
  // The most alarms entered together: a batch's entry takes a few tens of milliseconds, well
  // inside the share of a second that the message walk may take.
  static constexpr std::size_t kAlarmsABatch = 128;

  Entry Enter(const AlarmRecord& alarm, std::optional<CAlarmJournal::Id> id, bool waits);
  void EnterAll(std::vector<Arrival>& arrivals);
  void EnterBatch(std::span<Arrival> batch);
  std::vector<Arrival*> Admit(std::span<Arrival> batch);
  void Store(const std::vector<Arrival*>& going);
  bool NoteStoreWrites(const std::vector<Arrival*>& going, const std::vector<AppendedAlarm>& placed);
  void FollowStored(const std::vector<Arrival*>& going, const std::vector<AppendedAlarm>& appended);
  void WaitForTheStore(std::span<Arrival> batch);
  Entry Dropped(std::optional<CAlarmJournal::Id> id);
  CAlarmJournal::Id Note(const AlarmRecord& alarm, std::optional<CAlarmJournal::Id> id, JournalState state,
                         std::int64_t offset);
  std::optional<AlarmRecord> MessageAlarm(ConstBytes record);
  int EnterMessages(std::vector<StoredMessage>& taken);
  void RunAcknowledgements(const std::vector<CAlarmJournal::Id>& ids);
  void ShowAcknowledgementsOnTheirWay(CAlarmList& list);
  void WriteMarks();
  std::int64_t Now() const;
  void NoteStoreDown(int cause);
  bool SenderWaits();
  bool StoreTakesAlarms();
  FollowUpContext FollowUpContextOf();
  std::unique_ptr<CFolderRoad> NewRoad();
  void MoveToDataFolder();
  void HandOver(CFolderRoad& from);
  void MarkWaitingMoved(CFolderRoad& from);
  void SettleMoved(CFolderRoad& from, CAlarmJournal::Id id);
  CFolderRoad* RoadOf(const std::string& dataFolder, const CFolderRoad& except);
  void RetryEarlierRoads();
  std::unique_ptr<IAlarmSiteLookup> SiteLookupForNewList();
  void ShowReadingCapture(int port);
  using CaptureParser = int (CAlarmCore::*)(int port, const std::string& capturePath, std::string_view capture);
  int ParseCaptureFile(int port, const std::string& capturePath, CaptureParser parse);

  AlarmCoreSettings settings_;
  const CLanguageTable& texts_;
  IAlarmWindow& window_;
  SiteLookupFactory siteLookups_;
  CMailOutbox outbox_;  // before the list, whose forwarding posts to it
  std::shared_ptr<StoreCopyState> copyState_ = std::make_shared<StoreCopyState>();  // shared by the lists
  std::unique_ptr<CAlarmList> list_;
  CMessageStoreFile messages_;
  std::unique_ptr<CFolderRoad> road_;  // of the data folder in force
  std::vector<std::unique_ptr<CFolderRoad>> earlierRoads_;
  int unacknowledgedCount_ = 0;
  bool storeDown_ = false;    // the store failed this second: no more tries until the next
  bool storeOutage_ = false;  // logged once until an alarm is stored again
  bool storeFailed_ = false;  // a stored message's alarm could not be stored in this walk
  CSiteListCache senderSites_;  // the sites a sender is matched against, while the database stays
  bool senderUnreadable_ = false;  // a sender could not be matched in this walk
  int senderOutageSeconds_ = 0;    // walks in a row in which one could not
  std::shared_ptr<class CSiteDatabaseLookup> sharedSites_;  // the lists' sites, under the settings in force
};

}  // namespace korv
