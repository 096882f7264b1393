#include "app/core/AlarmFollowUps.h"

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "app/core/AlarmForwarder.h"
#include "app/core/AlarmList.h"
#include "app/core/CrashPoint.h"
#include "app/core/OccurrenceFile.h"
#include "store/files/PathLookup.h"
#include "store/files/SafeStdioFile.h"
#include "store/sites/SiteRecord.h"

namespace korv {
namespace {

std::uint64_t FileSteps() {
  std::uint64_t steps = 0;
  for (int rule = 0; rule < kSiteForwardRules; ++rule) steps |= FollowUpBit({FollowUpKind::kFile, rule});
  return steps;
}

std::uint64_t RequestSteps() {
  std::uint64_t steps = FollowUpBit({FollowUpKind::kArchiveUpdate, -1}) | FollowUpBit({FollowUpKind::kManualFile, -1});
  for (int rule = 0; rule < kSiteForwardRules; ++rule) steps |= FollowUpBit({FollowUpKind::kSms, rule});
  return steps;
}

constexpr std::chrono::milliseconds kRetryShareOfASecond{200};

int FolderEntryOf(int formatType) {
  return formatType == kForwardCodeText || formatType == kForwardKeyValueText ? formatType : 0;
}

}  // namespace

CAlarmFollowUps::CAlarmFollowUps(FollowUpContext context, CAlarmJournal& journal, COccurrenceFile& exchange,
                                 const ForwardSettings& forward, const CLanguageTable& texts)
    : context_(std::move(context)),
      journal_(journal),
      exchange_(exchange),
      forward_(forward),
      texts_(texts),
      requests_(std::in_place, context_.dataFolder, context_.phoneDigits, nullptr) {}

CAlarmFollowUps::~CAlarmFollowUps() = default;

// The same folder's steps by settings changed while the program runs: the next step done reads
// them (the request file's phone digits, the download option, the site database).
void CAlarmFollowUps::TakeContext(FollowUpContext context) {
  context_ = std::move(context);
  requests_.emplace(context_.dataFolder, context_.phoneDigits, nullptr);
  sites_.reset();
}

void CAlarmFollowUps::Plan(CAlarmJournal::Id id, bool knownSite, ConstBytes siteRecord) {
  JournalEntry& e = journal_.Entry(id);
  e.state = JournalState::kStored;
  e.toDo = PlanFollowUps(knownSite, siteRecord, context_.downloadOption);
  e.done = 0;
  journal_.Save(id);
}

void CAlarmFollowUps::PlanFromSite(CAlarmJournal::Id id) {
  const SiteNow site = LookUp(journal_.Entry(id).alarm);
  Plan(id, site.known, site.record);
}

CAlarmFollowUps::SiteNow CAlarmFollowUps::LookUp(const AlarmRecord& alarm) {
  if (!sites_ && context_.sites) sites_ = context_.sites();
  SiteNow site;
  site.record.assign(kSiteRecordSize, 0);
  AlarmSiteFacts facts;
  site.known =
      sites_ && sites_->FindSite(AlarmSiteId(alarm), AlarmChannel(alarm), site.record, facts) == SiteAnswer::kFound;
  if (!site.known) std::fill(site.record.begin(), site.record.end(), std::uint8_t{0});
  site.channelName = facts.channelName;
  return site;
}

void CAlarmFollowUps::NewSecond() {
  std::fill(std::begin(down_), std::end(down_), false);
  CollectMail();
}

// A file or folder found held, full or missing: its other steps wait for the next second.
void CAlarmFollowUps::Wait(Target target, const std::string& path) {
  const auto t = static_cast<std::size_t>(target);
  down_[t] = true;
  if (outage_[t]) return;
  outage_[t] = true;
  std::string line = FileErrorStamp() + path +
                     ": steps that follow stored alarms wait, it cannot be written now; tried again every second\r\n";
  std::error_code error;
  if (std::filesystem::is_symlink(ResolvePathCase(path), error)) {
    line += FileErrorStamp() + path + ": a symbolic link stands in the file's place: not written through\r\n";
  }
  AppendFileErrorLine(line);
}

CAlarmFollowUps::Target CAlarmFollowUps::TargetOf(const FollowUpStep& step, const CAlarmForwarding& forwarding) const {
  switch (step.kind) {
    case FollowUpKind::kSms:
    case FollowUpKind::kArchiveUpdate:
    case FollowUpKind::kManualFile: return Target::kRequests;
    case FollowUpKind::kEmail: return Target::kMail;
    case FollowUpKind::kFile:
      return static_cast<Target>(static_cast<int>(Target::kFolder0) + FolderEntryOf(forwarding.Rule(step.rule).formatType));
    case FollowUpKind::kExchange: return Target::kExchange;
  }
  return Target::kExchange;
}

std::string CAlarmFollowUps::TargetPath(Target target, const FollowUpStep& step,
                                        const CAlarmForwarding& forwarding) const {
  if (target == Target::kExchange) return exchange_.FilePath();
  if (target == Target::kRequests) return requests_->RequestFilePath();
  return ForwardFolder(forward_, forwarding.Rule(step.rule).formatType);
}

void CAlarmFollowUps::Run(CAlarmJournal::Id id, bool knownSite, ConstBytes siteRecord, const std::string& channelName) {
  const CAlarmForwarding forwarding(siteRecord, journal_.Entry(id).alarm, channelName, forward_, texts_);
  for (int bit = 0; bit < kFollowUpStepCount; ++bit) {
    const std::uint64_t mask = std::uint64_t{1} << bit;
    if ((journal_.Entry(id).Left() & ~Sending(id) & mask) == 0) continue;
    const FollowUpStep step = FollowUpStepAt(bit);
    const Target target = TargetOf(step, forwarding);
    if (down_[static_cast<int>(target)]) continue;
    const std::string name = FollowUpName(step);
    CrashPoint("before-" + name);
    // A site gone from the database since the alarm was stored leaves its sends nothing to say.
    const bool needsSite = step.kind != FollowUpKind::kExchange;
    const Outcome outcome = needsSite && !knownSite ? Outcome::kDone : Do(step, id, forwarding, siteRecord);
    if (outcome == Outcome::kWaits) {
      Wait(target, TargetPath(target, step, forwarding));
      continue;
    }
    if (outcome == Outcome::kSending) continue;
    CrashPoint("done-" + name);
    outage_[static_cast<int>(target)] = false;
    journal_.Entry(id).done |= mask;
    journal_.Save(id);
  }
  FinishIfDone(id);
}

CAlarmFollowUps::Outcome CAlarmFollowUps::Do(const FollowUpStep& step, CAlarmJournal::Id id,
                                             const CAlarmForwarding& forwarding, ConstBytes siteRecord) {
  const JournalEntry& e = journal_.Entry(id);
  switch (step.kind) {
    case FollowUpKind::kSms: {
      const std::optional<CallRequest> sms = forwarding.Sms(step.rule);
      return sms ? Request(*sms, e.fromEarlierRun) : Outcome::kDone;
    }
    case FollowUpKind::kEmail: return Mail(id, FollowUpBit(step), forwarding, step.rule);
    case FollowUpKind::kFile:
      if (e.fromEarlierRun && FileWrittenEarlier(e, step.rule, forwarding)) return Outcome::kDone;
      return forwarding.WriteFile(step.rule) ? Outcome::kDone : Outcome::kWaits;
    case FollowUpKind::kArchiveUpdate:
    case FollowUpKind::kManualFile: {
      const bool manual = step.kind == FollowUpKind::kManualFile;
      const std::int64_t entered = e.enteredAt != 0 ? e.enteredAt : context_.now ? context_.now() : 0;
      return Request(DownloadRequest(AlarmSiteId(e.alarm), manual ? kRequestManualFile : kRequestArchiveUpdate,
                                     manual ? context_.downloadSeconds : 0, entered + kDownloadDelaySeconds),
                     e.fromEarlierRun);
    }
    case FollowUpKind::kExchange: {
      // A site outside a remote instance's offices is still named on the map; an unknown one is not.
      const bool written =
          WriteOccurrence(exchange_, context_.mode, context_.exchangeWidths, e.alarm, kOccurrenceNew, std::string_view(),
                          SiteDescription(siteRecord), FileWait::kQuickTry,
                          e.fromEarlierRun ? OccurrenceWrite::kUnlessPresent : OccurrenceWrite::kOverSame);
      return written ? Outcome::kDone : Outcome::kWaits;
    }
  }
  return Outcome::kDone;
}

// The folder holds a file of the rule's text beyond those of the alarm's rules that write the same
// file and are marked: the earlier run wrote it and ended before its mark.
bool CAlarmFollowUps::FileWrittenEarlier(const JournalEntry& e, int rule, const CAlarmForwarding& forwarding) {
  int marked = 0;
  for (int other = 0; other < kSiteForwardRules; ++other) {
    const bool done = (e.done & FollowUpBit({FollowUpKind::kFile, other})) != 0;
    if (other != rule && done && forwarding.SameFile(rule, other)) ++marked;
  }
  return forwarding.FilesWritten(rule) > marked;
}

CAlarmFollowUps::Outcome CAlarmFollowUps::Request(const CallRequest& request, bool fromEarlierRun) {
  if (fromEarlierRun) {
    const int held = requests_->Holds(request);
    if (held == 1) return Outcome::kDone;
    if (held < 0) return Outcome::kWaits;
  }
  return requests_->TrySend(request) == 1 ? Outcome::kDone : Outcome::kWaits;
}

// The outbox sends in the order it was given the e-mails: the one posted n-th is done once n of
// them have been sent or given up (the outbox counts for every road that posts to it).
CAlarmFollowUps::Outcome CAlarmFollowUps::Mail(CAlarmJournal::Id id, std::uint64_t bit,
                                               const CAlarmForwarding& forwarding, int rule) {
  std::optional<OutgoingMail> mail = forwarding.Email(rule);
  if (!mail || !forward_.outbox) return Outcome::kDone;
  mails_.push_back({id, bit, forward_.outbox->Post(std::move(*mail))});
  return Outcome::kSending;
}

void CAlarmFollowUps::CollectMail() {
  if (!forward_.outbox || mails_.empty()) return;
  const std::size_t finished = forward_.outbox->Sent() + forward_.outbox->Failed();
  std::vector<CAlarmJournal::Id> touched;
  auto done = std::stable_partition(mails_.begin(), mails_.end(), [finished](const MailInFlight& m) { return m.ticket > finished; });
  for (auto it = done; it != mails_.end(); ++it) {
    journal_.Entry(it->id).done |= it->bit;
    journal_.Save(it->id);
    touched.push_back(it->id);
  }
  mails_.erase(done, mails_.end());
  for (CAlarmJournal::Id id : touched) FinishIfDone(id);
}

std::uint64_t CAlarmFollowUps::Sending(CAlarmJournal::Id id) const {
  std::uint64_t steps = 0;
  for (const MailInFlight& m : mails_) {
    if (m.id == id) steps |= m.bit;
  }
  return steps;
}

void CAlarmFollowUps::FinishIfDone(CAlarmJournal::Id id) {
  if (journal_.Entry(id).state == JournalState::kStored && journal_.Entry(id).Left() == 0) journal_.Remove(id);
}

bool CAlarmFollowUps::AnyTargetFree(std::uint64_t steps) const {
  const auto free = [this](Target t) { return !down_[static_cast<int>(t)]; };
  const bool folders = free(Target::kFolder0) || free(Target::kFolder1) || free(Target::kFolder2);
  const std::uint64_t exchange = FollowUpBit({FollowUpKind::kExchange, -1});
  return ((steps & exchange) && free(Target::kExchange)) || ((steps & RequestSteps()) && free(Target::kRequests)) ||
         ((steps & FileSteps()) && folders) || (steps & ~(exchange | RequestSteps() | FileSteps()));
}

// After a long outage thousands of alarms may wait: a second gives them a share of its time and
// the rest follow in the next seconds, so the program stays responsive meanwhile.
void CAlarmFollowUps::RetryAll() {
  CollectMail();
  const auto start = std::chrono::steady_clock::now();
  for (CAlarmJournal::Id id : journal_.InOrder(JournalState::kStored)) {
    if (std::chrono::steady_clock::now() - start > kRetryShareOfASecond) break;
    const std::uint64_t left = journal_.Entry(id).Left() & ~Sending(id);
    if (left == 0 || !AnyTargetFree(left)) continue;
    const SiteNow site = LookUp(journal_.Entry(id).alarm);
    if (!site.known && (left & ~FollowUpBit({FollowUpKind::kExchange, -1})) != 0) {
      AppendFileErrorLine(FileErrorStamp() +
                          "the site of a stored alarm is no longer in the site database: the forwarding and download "
                          "of that alarm are dropped\r\n");
    }
    Run(id, site.known, site.record, site.channelName);
  }
}

bool CAlarmFollowUps::Holds(const AlarmRecord& alarm, std::optional<CAlarmJournal::Id> except) const {
  const std::string id = AlarmSiteId(alarm);
  for (JournalState state : {JournalState::kStored, JournalState::kAppending}) {
    for (CAlarmJournal::Id other : journal_.InOrder(state)) {
      const AlarmRecord& noted = journal_.Entry(other).alarm;
      if (other != except && SameAlarmMoment(noted, alarm) && EqualsNoCase(AlarmSiteId(noted), id)) return true;
    }
  }
  return false;
}

}  // namespace korv
