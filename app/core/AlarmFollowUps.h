#pragma once
// The steps that follow a stored alarm (FollowUpSteps.h), each done exactly once. The steps are
// noted in the journal when the alarm is stored and each is marked there as it is done. A step
// that cannot be done now (the exchange file or the request file held by another program or on a
// full disk, the request folder or a forward folder missing or not writable) waits and is tried
// again at every second with one quick try, so a held file never holds the program up; the
// first failure of each file or folder in an outage is logged once, and in the rest of that
// second the other steps of that file wait without trying.
//
// A step that may have been done just before the program ended (a crash between the step and
// its mark) is checked first: a call request is not written again when the request file still
// holds it, waiting or taken, an exchange record is not written again when the file holds a
// record of the alarm, and a forwarded file is not written again when its folder holds it.
// E-mails are done once the outbox has sent them or given them up (its failures go to
// emailerror.xml); one still waiting when the program ended is posted again.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/AlarmExchange.h"
#include "app/core/AlarmJournal.h"
#include "app/core/AlarmSiteLookup.h"
#include "app/core/CallRequestQueue.h"
#include "app/core/FollowUpSteps.h"

namespace korv {

class CAlarmForwarding;
class CLanguageTable;
class COccurrenceFile;
struct ForwardSettings;

struct FollowUpContext {
  std::string dataFolder;
  int phoneDigits = 9;
  int mode = 0;
  SiteIdWidths exchangeWidths;
  int downloadOption = 0;
  std::int32_t downloadSeconds = 0;
  std::function<std::int64_t()> now;  // program seconds with the configured offset
  std::function<std::unique_ptr<IAlarmSiteLookup>()> sites;
};

class CAlarmFollowUps {
 public:
  CAlarmFollowUps(FollowUpContext context, CAlarmJournal& journal, COccurrenceFile& exchange,
                  const ForwardSettings& forward, const CLanguageTable& texts);
  ~CAlarmFollowUps();

  // Settings changed while the program runs, for the same data folder.
  void TakeContext(FollowUpContext context);

  // The steps of a stored alarm from its site (and the download option): noted in the journal.
  void Plan(CAlarmJournal::Id id, bool knownSite, ConstBytes siteRecord);
  // The same for an alarm whose store write a crash interrupted: its site is looked up.
  void PlanFromSite(CAlarmJournal::Id id);
  // Tries the steps of one alarm that are left, each once; the site as the store took it.
  void Run(CAlarmJournal::Id id, bool knownSite, ConstBytes siteRecord, const std::string& channelName);

  // A new second: every file and folder may be tried once more.
  void NewSecond();
  // The steps left of every stored alarm, oldest alarm first, within a share of the second (after
  // a long outage the rest follow in the next seconds).
  void RetryAll();

  // Marks done the e-mails that the outbox has sent or given up since the last look.
  void CollectMail();

  // Whether an alarm that is stored, or on its way into the store, is noted with this key.
  bool Holds(const AlarmRecord& alarm, std::optional<CAlarmJournal::Id> except) const;

 private:
  enum class Target { kExchange, kRequests, kFolder0, kFolder1, kFolder2, kMail, kCount };
  enum class Outcome { kDone, kWaits, kSending };
  struct SiteNow {
    bool known = false;
    std::vector<std::uint8_t> record;
    std::string channelName;
  };
  struct MailInFlight {
    CAlarmJournal::Id id;
    std::uint64_t bit;
    std::size_t ticket;
  };

  SiteNow LookUp(const AlarmRecord& alarm);
  Target TargetOf(const FollowUpStep& step, const CAlarmForwarding& forwarding) const;
  std::string TargetPath(Target target, const FollowUpStep& step, const CAlarmForwarding& forwarding) const;
  Outcome Do(const FollowUpStep& step, CAlarmJournal::Id id, const CAlarmForwarding& forwarding, ConstBytes siteRecord);
  Outcome Request(const CallRequest& request, bool fromEarlierRun);
  static bool FileWrittenEarlier(const JournalEntry& e, int rule, const CAlarmForwarding& forwarding);
  Outcome Mail(CAlarmJournal::Id id, std::uint64_t bit, const CAlarmForwarding& forwarding, int rule);
  void Wait(Target target, const std::string& path);
  std::uint64_t Sending(CAlarmJournal::Id id) const;
  void FinishIfDone(CAlarmJournal::Id id);
  bool AnyTargetFree(std::uint64_t steps) const;

  FollowUpContext context_;
  CAlarmJournal& journal_;
  COccurrenceFile& exchange_;
  const ForwardSettings& forward_;
  const CLanguageTable& texts_;
  std::optional<CCallRequestQueue> requests_;  // made again when the settings change
  std::unique_ptr<IAlarmSiteLookup> sites_;
  bool down_[static_cast<int>(Target::kCount)] = {};     // failed this second
  bool outage_[static_cast<int>(Target::kCount)] = {};   // logged until it takes a write again
  std::vector<MailInFlight> mails_;
};

}  // namespace korv
