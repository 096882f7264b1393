#pragma once
// The steps that follow a stored alarm (FollowUpSteps.h), and those of an acknowledgement, each
// done exactly once. The steps are noted in the journal when the alarm is stored (or the
// acknowledgement made) and each is marked there as it is done. A step that cannot be done now
// (the exchange file, the request file or the store held by another program or on a full disk,
// the request folder or a forward folder missing or not writable, the mail queue full, the site
// database unreadable) waits and is tried again at every second with one quick try, so a held
// file never holds the program up; the first failure of each target in an outage is logged once,
// and in the rest of that second the other steps of that target wait without trying. Two waits
// would never end and are bounded: an alarm whose site the database cannot give for a minute of
// seconds goes on as one of an unknown site, and a forwarded file whose name the folder refuses
// at every try is not written; each is logged with the alarm.
//
// A step whose effect lies in a file is marked only once the files of the second's steps are on
// disk (StepEffects.h): the road forces them together and then writes the marks. A step whose
// file could not be forced is handed back (TakeBack) and done again, as one that may have been
// done before, before it is marked: its target waits as on a full disk. A step that may
// have been done just before the program ended (a crash between the step and its mark) is
// checked first: a call request is not written again when the request file still holds it,
// waiting or taken, an exchange record is not written again when the file holds a record of the
// alarm, and a forwarded file is not written again when its folder holds it. An e-mail is marked
// in the journal by the mail thread the moment the server accepted it (or the outbox gave it up for
// good: its failure is in emailerror.xml), before the next e-mail goes, and the mark is forced with
// the journal's next forced write: a crash repeats at most the e-mail in flight, a power cut also
// those accepted since that force. One still waiting when the program ended is posted again.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/core/AlarmExchange.h"
#include "app/core/AlarmForwarder.h"
#include "app/core/AlarmJournal.h"
#include "app/core/AlarmSiteLookup.h"
#include "app/core/CallRequestQueue.h"
#include "app/core/FollowUpSteps.h"
#include "store/files/WrittenFile.h"

namespace korv {

class CAlarmList;
class CLanguageTable;
class COccurrenceFile;
class CStepEffects;
struct LostEffects;
struct StepEffect;

// Memory only, beside the step bits: a new alarm's own record in the store, whose force lets its
// note say "stored".
constexpr std::uint64_t kStoreRecordStep = std::uint64_t{1} << 63;

// What the steps of one data folder's road follow: they keep it until their last step is done,
// whatever the settings become meanwhile in another folder.
struct FollowUpContext {
  std::string dataFolder;
  int phoneDigits = 9;
  int mode = 0;
  SiteIdWidths exchangeWidths;
  int downloadOption = 0;
  std::int32_t downloadSeconds = 0;
  std::function<std::int64_t()> now;  // program seconds with the configured offset
  std::function<std::unique_ptr<IAlarmSiteLookup>()> sites;
  ForwardSettings forward;  // the phone book, the forward folders and the mail server
};

// A site as a step finds it now.
struct SiteNow {
  SiteAnswer answer = SiteAnswer::kNotFound;
  std::vector<std::uint8_t> record;  // a whole site record; zeros unless found
  std::string channelName;
};

class CAlarmFollowUps {
 public:
  // The timer seconds a stored alarm waits for a site the database cannot give, at most: then it
  // goes on as an alarm of an unknown site (a stored message waits as long for its sender).
  static constexpr int kSiteWaitSeconds = 60;

  // store: writes this folder's alarm store (an acknowledgement's step).
  CAlarmFollowUps(FollowUpContext context, CAlarmJournal& journal, COccurrenceFile& exchange, CAlarmList& store,
                  CStepEffects& effects, const CLanguageTable& texts);
  ~CAlarmFollowUps();

  // Settings changed while the program runs, for the same data folder (and its store as the new
  // settings write it).
  void TakeContext(FollowUpContext context, CAlarmList& store);
  const FollowUpContext& Context() const { return context_; }

  // The steps of a stored alarm from its site as the store took it (and the download option),
  // noted in the journal; an alarm whose site could not be read has its steps planned once it can.
  void Plan(CAlarmJournal::Id id, const SiteNow& site);
  // The same for an alarm whose store write a crash interrupted: its site is looked up.
  void PlanFromSite(CAlarmJournal::Id id);
  // Tries the steps of one alarm that are left, each once, with its site as found.
  void Run(CAlarmJournal::Id id, const SiteNow& site);

  // An acknowledgement of the alarm stored at storeOffset, with the steps given (kAckStoreStep,
  // kAckExchangeStep), noted in the journal. The caller forces the journal before the first try
  // (RunAcknowledgement): a store record acknowledged must never outlive its note.
  CAlarmJournal::Id NoteAcknowledgement(const AlarmRecord& alarm, std::int64_t storeOffset, std::uint64_t steps);
  // Tries the steps left of an acknowledgement once: the store write, then the exchange record.
  void RunAcknowledgement(CAlarmJournal::Id id);
  // Whether an acknowledgement of the alarm is noted and not finished.
  bool Acknowledging(const AlarmRecord& alarm) const;
  // The alarms whose acknowledgement is noted and not finished (a list loaded meanwhile shows them
  // acknowledged).
  std::vector<AlarmRecord> AcknowledgementsOnTheirWay() const;

  // A new second: every file and folder may be tried once more.
  void NewSecond();
  // The steps left of every alarm and acknowledgement, oldest first, within a share of the second
  // (after a long outage the rest follow in the next seconds).
  void RetryAll();

  // Folds in the e-mails the mail thread marked since the last look.
  void CollectMail();

  // The effects in a file or folder that could not be forced: their steps are not marked and are
  // done again (a store record looked for in the store again); the outage is logged once, until
  // the effects of a second are all forced (EffectsForced).
  void TakeBack(const LostEffects& lost);
  void EffectsForced() { forceOutage_ = false; }

  // Whether an alarm that is stored, or on its way into the store, is noted with this key.
  bool Holds(const AlarmRecord& alarm, std::optional<CAlarmJournal::Id> except) const;

 private:
  enum class Target { kExchange, kRequests, kFolder0, kFolder1, kFolder2, kMail, kStore, kSites, kCount };
  // kWaits: its target failed, and the target's other steps wait with it for the next second;
  // kWaitsAlone: the step waits for something of its own (the names its file may take), its
  // target takes the other steps.
  enum class Outcome { kDone, kWaits, kWaitsAlone, kSending };
  struct MailInFlight {
    CAlarmJournal::Id id;
    std::uint64_t sequence;  // of the note
    std::uint64_t bit;
  };

  SiteNow LookUp(const AlarmRecord& alarm, bool evenWhenDown = false);
  std::optional<SiteNow> SiteForRetry(CAlarmJournal::Id id);
  bool Down(Target target) const { return down_[static_cast<int>(target)]; }
  Target TargetOf(const FollowUpStep& step, const CAlarmForwarding& forwarding) const;
  std::string TargetPath(Target target, const FollowUpStep& step, const CAlarmForwarding& forwarding) const;
  Outcome Do(const FollowUpStep& step, CAlarmJournal::Id id, const CAlarmForwarding& forwarding, ConstBytes siteRecord);
  StepEffect EffectOf(CAlarmJournal::Id id, std::uint64_t steps) const;
  Outcome Request(const CallRequest& request, bool fromEarlierRun, const StepEffect& step);
  Outcome File(const JournalEntry& e, int rule, const CAlarmForwarding& forwarding, const StepEffect& step);
  struct OccurrenceTexts {
    std::optional<std::string_view> channelName;
    std::optional<std::string_view> siteDescription;
  };
  Outcome Exchange(const JournalEntry& e, std::uint8_t state, OccurrenceTexts texts, OccurrenceWrite how,
                   const StepEffect& step);
  static bool FileWrittenEarlier(const JournalEntry& e, int rule, const CAlarmForwarding& forwarding,
                                 std::vector<WrittenFile>& found);
  Outcome Mail(CAlarmJournal::Id id, std::uint64_t bit, const CAlarmForwarding& forwarding, int rule);
  void Wait(Target target, const std::string& what);
  void Available(Target target);
  void MarkDone(CAlarmJournal::Id id, std::uint64_t steps);
  std::uint64_t Sending(CAlarmJournal::Id id) const;
  void FinishIfDone(CAlarmJournal::Id id);
  bool AnyTargetFree(std::uint64_t steps) const;
  void RetryStored(CAlarmJournal::Id id);

  FollowUpContext context_;
  CAlarmJournal& journal_;
  COccurrenceFile& exchange_;
  CAlarmList* store_;
  CStepEffects& effects_;
  const CLanguageTable& texts_;
  std::optional<CCallRequestQueue> requests_;  // made again when the settings change
  std::unique_ptr<IAlarmSiteLookup> sites_;
  bool down_[static_cast<int>(Target::kCount)] = {};     // failed this second
  bool outage_[static_cast<int>(Target::kCount)] = {};   // logged until it takes a write again
  bool forceOutage_ = false;  // effects could not be forced: logged until a second's all are
  std::vector<MailInFlight> mails_;
  // The alarms waiting for a site the database cannot give, since the second their wait began.
  struct SiteWait {
    AlarmRecord alarm;
    int since = 0;
  };
  std::unordered_map<CAlarmJournal::Id, SiteWait> siteWaits_;
  int second_ = 0;  // timer seconds counted by NewSecond
  // The forwarded files (an alarm's arrival sequence and its rule) whose names were all taken,
  // logged once each.
  std::set<std::pair<std::uint64_t, int>> namesTakenTold_;
};

}  // namespace korv
