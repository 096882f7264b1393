#include "app/core/AlarmFollowUps.h"

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "app/core/AlarmForwarder.h"
#include "app/core/AlarmList.h"
#include "app/core/CrashPoint.h"
#include "app/core/OccurrenceFile.h"
#include "app/core/StepEffects.h"
#include "store/files/FolderUtils.h"
#include "store/files/PathLookup.h"
#include "store/files/SafeStdioFile.h"
#include "store/sites/SiteRecord.h"
#include "store/text/LogText.h"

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

std::uint64_t MailSteps() {
  std::uint64_t steps = 0;
  for (int rule = 0; rule < kSiteForwardRules; ++rule) steps |= FollowUpBit({FollowUpKind::kEmail, rule});
  return steps;
}

const std::uint64_t kExchangeStep = FollowUpBit({FollowUpKind::kExchange, -1});

constexpr std::chrono::milliseconds kRetryShareOfASecond{200};

// An alarm as the error log names it: its site, its time, its type and its channel.
std::string AlarmText(const AlarmRecord& alarm) {
  const int channel = AlarmChannel(alarm);
  return "the alarm of " + LogText(AlarmSiteId(alarm)) + " at " + AlarmStampText(alarm) + ", type " +
         std::to_string(AlarmType(alarm)) +
         (channel == kAlarmNoChannel ? std::string(", no channel") : ", channel " + std::to_string(channel + 1));
}

ByteRange StoreRecordBytes(std::int64_t offset) {
  return {offset, offset + static_cast<std::int64_t>(kAlarmStoreRecordSize)};
}

int FolderEntryOf(int formatType) {
  return formatType == kForwardCodeText || formatType == kForwardKeyValueText ? formatType : 0;
}

}  // namespace

CAlarmFollowUps::CAlarmFollowUps(FollowUpContext context, CAlarmJournal& journal, COccurrenceFile& exchange,
                                 CAlarmList& store, CStepEffects& effects, const CLanguageTable& texts)
    : context_(std::move(context)),
      journal_(journal),
      exchange_(exchange),
      store_(&store),
      effects_(effects),
      texts_(texts),
      requests_(std::in_place, context_.dataFolder, context_.phoneDigits, nullptr) {}

CAlarmFollowUps::~CAlarmFollowUps() = default;

// The same folder's steps by settings changed while the program runs: the next step done reads
// them (the request file's phone digits, the download option, the site database, the forward
// rules' phone book, folders and mail server).
void CAlarmFollowUps::TakeContext(FollowUpContext context, CAlarmList& store) {
  context_ = std::move(context);
  store_ = &store;
  requests_.emplace(context_.dataFolder, context_.phoneDigits, nullptr);
  sites_.reset();
}

// The note says "stored" on disk only once the store's record is on disk: until then it says the
// store write is under way, and a power cut that took the record has the alarm entered again. A
// step marked done stays done, whatever the plan finds (an e-mail marked before a crash, while the
// site cannot be read now).
void CAlarmFollowUps::Plan(CAlarmJournal::Id id, const SiteNow& site) {
  JournalEntry& e = journal_.Entry(id);
  e.state = JournalState::kStored;
  e.planLater = site.answer == SiteAnswer::kUnreadable;
  if (e.planLater) siteWaits_.insert_or_assign(id, SiteWait{e.alarm, second_});
  e.toDo = e.planLater ? 0 : PlanFollowUps(site.answer == SiteAnswer::kFound, site.record, context_.downloadOption);
  effects_.Changed(store_->StorePath(), StoreRecordBytes(e.storeOffset), e.storeOffset == 0,
                   EffectOf(id, kStoreRecordStep));
  journal_.SaveAfterEffects(id);
}

void CAlarmFollowUps::PlanFromSite(CAlarmJournal::Id id) { Plan(id, LookUp(journal_.Entry(id).alarm)); }

// Once the site database could not be read in a second, the other looks wait for the next one
// (unless evenWhenDown: an alarm's last try of its own site).
SiteNow CAlarmFollowUps::LookUp(const AlarmRecord& alarm, bool evenWhenDown) {
  SiteNow site;
  site.record.assign(kSiteRecordSize, 0);
  if (Down(Target::kSites) && !evenWhenDown) {
    site.answer = SiteAnswer::kUnreadable;
    return site;
  }
  if (!sites_ && context_.sites) sites_ = context_.sites();
  AlarmSiteFacts facts;
  site.answer = sites_ ? sites_->FindSite(AlarmSiteId(alarm), AlarmChannel(alarm), site.record, facts)
                       : SiteAnswer::kNotFound;
  if (site.answer != SiteAnswer::kFound) std::fill(site.record.begin(), site.record.end(), std::uint8_t{0});
  site.channelName = facts.channelName;
  if (site.answer == SiteAnswer::kUnreadable) {
    Wait(Target::kSites, context_.sites ? "the site database" : "");
  } else {
    Available(Target::kSites);
  }
  return site;
}

void CAlarmFollowUps::NewSecond() {
  ++second_;
  std::fill(std::begin(down_), std::end(down_), false);
  CollectMail();
}

// A target found held, full, missing or unreadable: its other steps wait for the next second.
void CAlarmFollowUps::Wait(Target target, const std::string& what) {
  const auto t = static_cast<std::size_t>(target);
  down_[t] = true;
  if (outage_[t]) return;
  outage_[t] = true;
  std::string line = FileErrorStamp() + LogText(what);
  if (target == Target::kMail) {
    line += ": the mail queue is full; e-mails of stored alarms wait and are posted again every second\r\n";
  } else if (target == Target::kSites) {
    line += " of " + LogText(context_.dataFolder) +
            " cannot be read now; the steps of stored alarms wait for their sites, tried again every second\r\n";
  } else {
    line += ": steps that follow stored alarms wait, it cannot be written now; tried again every second\r\n";
    std::error_code error;
    if (std::filesystem::is_symlink(ResolvePathCase(what), error)) {
      line += FileErrorStamp() + LogText(what) +
              ": a symbolic link stands in the file's place: not written through\r\n";
    }
  }
  AppendFileErrorLine(line);
}

void CAlarmFollowUps::Available(Target target) { outage_[static_cast<int>(target)] = false; }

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
  if (target == Target::kMail) return context_.forward.mailErrorPath;
  return ForwardFolder(context_.forward, forwarding.Rule(step.rule).formatType);
}

// A site the database cannot give now leaves every step waiting (the exchange record names the
// site too); one gone from it since the alarm was stored leaves its sends nothing to say.
void CAlarmFollowUps::Run(CAlarmJournal::Id id, const SiteNow& site) {
  if (site.answer == SiteAnswer::kUnreadable) return;
  const CAlarmForwarding forwarding(site.record, journal_.Entry(id).alarm, site.channelName, context_.forward, texts_);
  for (int bit = 0; bit < kFollowUpStepCount; ++bit) {
    const std::uint64_t mask = std::uint64_t{1} << bit;
    if ((journal_.Entry(id).Left() & ~Sending(id) & mask) == 0) continue;
    const FollowUpStep step = FollowUpStepAt(bit);
    const bool needsSite = step.kind != FollowUpKind::kExchange;
    const Target target = TargetOf(step, forwarding);
    if (Down(target)) continue;
    const std::string name = FollowUpName(step);
    CrashPoint("before-" + name);
    const Outcome outcome =
        needsSite && site.answer == SiteAnswer::kNotFound ? Outcome::kDone : Do(step, id, forwarding, site.record);
    if (outcome == Outcome::kWaits) {
      Wait(target, TargetPath(target, step, forwarding));
      continue;
    }
    if (outcome == Outcome::kWaitsAlone || outcome == Outcome::kSending) continue;
    CrashPoint("done-" + name);
    Available(target);
    MarkDone(id, mask);
  }
  FinishIfDone(id);
}

// The mark is written once the effects of the second's steps are on disk.
void CAlarmFollowUps::MarkDone(CAlarmJournal::Id id, std::uint64_t steps) {
  journal_.Entry(id).done |= steps;
  journal_.SaveAfterEffects(id);
}

CAlarmFollowUps::Outcome CAlarmFollowUps::Do(const FollowUpStep& step, CAlarmJournal::Id id,
                                             const CAlarmForwarding& forwarding, ConstBytes siteRecord) {
  const JournalEntry& e = journal_.Entry(id);
  const StepEffect effect = EffectOf(id, FollowUpBit(step));
  switch (step.kind) {
    case FollowUpKind::kSms: {
      const std::optional<CallRequest> sms = forwarding.Sms(step.rule);
      return sms ? Request(*sms, e.fromEarlierRun, effect) : Outcome::kDone;
    }
    case FollowUpKind::kEmail: return Mail(id, FollowUpBit(step), forwarding, step.rule);
    case FollowUpKind::kFile: return File(e, step.rule, forwarding, effect);
    case FollowUpKind::kArchiveUpdate:
    case FollowUpKind::kManualFile: {
      const bool manual = step.kind == FollowUpKind::kManualFile;
      const std::int64_t entered = e.enteredAt != 0 ? e.enteredAt : context_.now ? context_.now() : 0;
      return Request(DownloadRequest(AlarmSiteId(e.alarm), manual ? kRequestManualFile : kRequestArchiveUpdate,
                                     manual ? context_.downloadSeconds : 0, entered + kDownloadDelaySeconds),
                     e.fromEarlierRun, effect);
    }
    case FollowUpKind::kExchange:
      // A site outside a remote instance's offices is still named on the map; an unknown one is not.
      return Exchange(e, kOccurrenceNew, {std::string_view(), SiteDescription(siteRecord)},
                      e.fromEarlierRun ? OccurrenceWrite::kUnlessPresent : OccurrenceWrite::kOverSame, effect);
  }
  return Outcome::kDone;
}

StepEffect CAlarmFollowUps::EffectOf(CAlarmJournal::Id id, std::uint64_t steps) const {
  return {id, journal_.Entry(id).sequence, steps};
}

CAlarmFollowUps::Outcome CAlarmFollowUps::Exchange(const JournalEntry& e, std::uint8_t state, OccurrenceTexts texts,
                                                   OccurrenceWrite how, const StepEffect& step) {
  const bool existed = FileExists(exchange_.FilePath());
  WrittenFile written;
  if (!WriteOccurrence(exchange_, context_.mode, context_.exchangeWidths, e.alarm, state, texts.channelName,
                       texts.siteDescription, FileWait::kQuickTry, how, &written)) {
    return Outcome::kWaits;
  }
  // The file and its folder may have been made for it just now, or by a run that ended before
  // their names reached the disk.
  const bool named = !existed || e.fromEarlierRun;
  effects_.Changed(std::move(written), named, step);
  if (named) effects_.Named(ParentFolder(exchange_.FilePath()), step);
  return Outcome::kDone;
}

// A file written now has its data on disk before its name appears: its folder's entry is left.
CAlarmFollowUps::Outcome CAlarmFollowUps::File(const JournalEntry& e, int rule, const CAlarmForwarding& forwarding,
                                               const StepEffect& step) {
  std::vector<WrittenFile> found;
  if (e.fromEarlierRun) {
    // The run that ended may have made the folder (it makes its levels' names reach the disk at
    // once, but it may have ended just before).
    effects_.Named(NormaliseSeparators(ForwardFolder(context_.forward, forwarding.Rule(rule).formatType)), step);
    if (FileWrittenEarlier(e, rule, forwarding, found)) {
      // The run that wrote it may have ended before its data reached the disk.
      for (WrittenFile& file : found) effects_.Changed(std::move(file), true, step);
      return Outcome::kDone;
    }
  }
  const ForwardFileWrite write = forwarding.WriteFile(rule);
  switch (write.result) {
    case ForwardFileWrite::Result::kWaits: return Outcome::kWaits;
    case ForwardFileWrite::Result::kNamesTaken:
      // The folder takes other files meanwhile: only this one waits for its reader to take some.
      if (namesTakenTold_.insert({step.sequence, rule}).second) {
        const std::string folder = ForwardFolder(context_.forward, forwarding.Rule(rule).formatType);
        AppendFileErrorLine(FileErrorStamp() + LogText(folder) + ": every name the forwarded file of " +
                            AlarmText(e.alarm) + " may take is taken; it waits, tried again every second\r\n");
      }
      return Outcome::kWaitsAlone;
    case ForwardFileWrite::Result::kNameRefused:
      // No later try can write it: the step ends, told once.
      AppendFileErrorLine(FileErrorStamp() + LogText(write.path) +
                          ": the folder refuses this name at every try (its file system cannot hold it); the " +
                          "forwarded file of " + AlarmText(e.alarm) + " is not written\r\n");
      return Outcome::kDone;
    case ForwardFileWrite::Result::kWritten:
      namesTakenTold_.erase({step.sequence, rule});
      if (!write.path.empty()) effects_.Named(write.path, step);
      return Outcome::kDone;
  }
  return Outcome::kDone;
}

// The folder holds a file of the rule's text beyond those of the alarm's rules that write the same
// file and are marked: the earlier run wrote it and ended before its mark. found: the files of the
// rule's text.
bool CAlarmFollowUps::FileWrittenEarlier(const JournalEntry& e, int rule, const CAlarmForwarding& forwarding,
                                         std::vector<WrittenFile>& found) {
  int marked = 0;
  for (int other = 0; other < kSiteForwardRules; ++other) {
    const bool done = (e.done & FollowUpBit({FollowUpKind::kFile, other})) != 0;
    if (other != rule && done && forwarding.SameFile(rule, other)) ++marked;
  }
  return forwarding.FilesWritten(rule, &found) > marked;
}

CAlarmFollowUps::Outcome CAlarmFollowUps::Request(const CallRequest& request, bool fromEarlierRun,
                                                  const StepEffect& step) {
  const std::string path = requests_->RequestFilePath();
  const bool existed = FileExists(path);
  // A run that ended may have made the file, and its name may not have reached the disk.
  const bool named = !existed || fromEarlierRun;
  WrittenFile written;
  if (fromEarlierRun) {
    const int held = requests_->Holds(request, &written);
    if (held < 0) return Outcome::kWaits;
    if (held == 1) {
      effects_.Changed(std::move(written), named, step);
      return Outcome::kDone;
    }
  }
  if (requests_->TrySend(request, &written) != 1) return Outcome::kWaits;
  effects_.Changed(std::move(written), named, step);
  return Outcome::kDone;
}

// Posted with a mark that the mail thread writes the moment the e-mail is sent or given up; a
// full queue takes it at a later second.
CAlarmFollowUps::Outcome CAlarmFollowUps::Mail(CAlarmJournal::Id id, std::uint64_t bit,
                                               const CAlarmForwarding& forwarding, int rule) {
  std::optional<OutgoingMail> mail = forwarding.Email(rule);
  CMailOutbox* outbox = context_.forward.outbox;
  if (!mail || !outbox) return Outcome::kDone;
  CAlarmJournal* journal = &journal_;
  const std::uint64_t sequence = journal_.Entry(id).sequence;
  if (!outbox->Post(std::move(*mail), [journal, id, sequence, bit] { journal->MarkMailed(id, sequence, bit); })) {
    return Outcome::kWaits;
  }
  mails_.push_back({id, sequence, bit});
  return Outcome::kSending;
}

// The marks the mail thread wrote: the journal forces them with its next Sync.
void CAlarmFollowUps::CollectMail() {
  std::vector<CAlarmJournal::Id> touched;
  std::erase_if(mails_, [&](const MailInFlight& m) {
    if (!journal_.Holds(m.id, m.sequence)) return true;  // the note left meanwhile
    if ((journal_.Mailed(m.id) & m.bit) == 0) return false;
    journal_.Entry(m.id).done |= m.bit;
    touched.push_back(m.id);
    return true;
  });
  for (CAlarmJournal::Id id : touched) FinishIfDone(id);
}

// What was there may be lost, so what counts is what is there when the step comes again: a step
// done before the take-back is checked first, as one that a run may have done before it ended.
void CAlarmFollowUps::TakeBack(const LostEffects& lost) {
  for (const StepEffect& effect : lost.steps) {
    if (!journal_.Reopen(effect.id, effect.sequence)) continue;
    JournalEntry& e = journal_.Entry(effect.id);
    if (effect.steps & kStoreRecordStep) e.state = JournalState::kAppending;  // looked for in the store again
    e.done &= ~effect.steps;
    e.fromEarlierRun = true;
    journal_.SaveAfterEffects(effect.id);
  }
  if (forceOutage_) return;
  forceOutage_ = true;
  AppendFileErrorLine(FileErrorStamp() + LogText(lost.path) +
                      ": steps that follow stored alarms wait, it cannot be forced to disk; they are done again and "
                      "marked once it can\r\n");
}

std::uint64_t CAlarmFollowUps::Sending(CAlarmJournal::Id id) const {
  std::uint64_t steps = 0;
  for (const MailInFlight& m : mails_) {
    if (m.id == id) steps |= m.bit;
  }
  return steps;
}

// The note goes once the effects of its last steps are on disk.
void CAlarmFollowUps::FinishIfDone(CAlarmJournal::Id id) {
  const JournalEntry& e = journal_.Entry(id);
  const bool stored = e.state == JournalState::kStored && !e.planLater;
  if ((stored || e.state == JournalState::kAcknowledging) && e.Left() == 0 && Sending(id) == 0) {
    journal_.RemoveAfterEffects(id);
  }
}

bool CAlarmFollowUps::AnyTargetFree(std::uint64_t steps) const {
  const auto free = [this](Target t) { return !Down(t); };
  const bool folders = free(Target::kFolder0) || free(Target::kFolder1) || free(Target::kFolder2);
  return ((steps & kExchangeStep) && free(Target::kExchange)) || ((steps & RequestSteps()) && free(Target::kRequests)) ||
         ((steps & FileSteps()) && folders) || ((steps & MailSteps()) && free(Target::kMail));
}

void CAlarmFollowUps::RetryStored(CAlarmJournal::Id id) {
  JournalEntry& e = journal_.Entry(id);
  const std::uint64_t left = e.Left() & ~Sending(id);
  if (!e.planLater && left == 0) {
    FinishIfDone(id);  // a crash came between the last mark and the note's end
    return;
  }
  if (!e.planLater && !AnyTargetFree(left)) return;
  const std::optional<SiteNow> site = SiteForRetry(id);
  if (!site) return;
  if (e.planLater) Plan(id, *site);
  Run(id, *site);
}

// Every step needs the site, the exchange record too (it names the site): none while the alarm
// waits for it. A site the database cannot give for a minute of seconds (the database gone, a
// record that never reads whole) no longer holds the alarm back: after one more try of its own,
// the alarm goes on as one of an unknown site, logged. Its exchange record is written, without
// the site's description; it is neither forwarded nor its data asked for.
std::optional<SiteNow> CAlarmFollowUps::SiteForRetry(CAlarmJournal::Id id) {
  const JournalEntry& e = journal_.Entry(id);
  auto wait = siteWaits_.find(id);
  if (wait != siteWaits_.end() && wait->second.alarm != e.alarm) {  // the note of another alarm now
    siteWaits_.erase(wait);
    wait = siteWaits_.end();
  }
  const bool waitedOut = wait != siteWaits_.end() && second_ - wait->second.since >= kSiteWaitSeconds;
  SiteNow site = LookUp(e.alarm, waitedOut);
  if (site.answer == SiteAnswer::kUnreadable && !waitedOut) {
    if (wait == siteWaits_.end()) siteWaits_.emplace(id, SiteWait{e.alarm, second_});
    return std::nullopt;
  }
  if (wait != siteWaits_.end()) siteWaits_.erase(wait);
  if (site.answer == SiteAnswer::kUnreadable) {
    site.answer = SiteAnswer::kNotFound;
    AppendFileErrorLine(FileErrorStamp() + LogText(context_.dataFolder) +
                        ": the site database could not give the site of " +
                        AlarmText(e.alarm) + " for a minute; the alarm goes on as one of an unknown site: its " +
                        "exchange record is written, it is neither forwarded nor its data asked for\r\n");
  } else if (site.answer == SiteAnswer::kNotFound && !e.planLater && (e.Left() & ~kExchangeStep) != 0) {
    AppendFileErrorLine(FileErrorStamp() +
                        "the site of a stored alarm is no longer in the site database: the forwarding and download "
                        "of that alarm are dropped\r\n");
  }
  return site;
}

// After a long outage thousands of alarms may wait: a second gives them a share of its time and
// the rest follow in the next seconds, so the program stays responsive meanwhile.
void CAlarmFollowUps::RetryAll() {
  CollectMail();
  const auto start = std::chrono::steady_clock::now();
  const auto timeLeft = [&] { return std::chrono::steady_clock::now() - start <= kRetryShareOfASecond; };
  // An acknowledgement's store write never comes before its note is on disk.
  if (journal_.Count(JournalState::kAcknowledging) > 0 && journal_.Sync()) {
    for (CAlarmJournal::Id id : journal_.InOrder(JournalState::kAcknowledging)) {
      if (!timeLeft()) return;
      RunAcknowledgement(id);
    }
  }
  for (CAlarmJournal::Id id : journal_.InOrder(JournalState::kStored)) {
    if (!timeLeft()) return;
    RetryStored(id);
  }
}

bool CAlarmFollowUps::Holds(const AlarmRecord& alarm, std::optional<CAlarmJournal::Id> except) const {
  for (CAlarmJournal::Id other : journal_.WithKey(alarm)) {
    const JournalState state = journal_.Entry(other).state;
    if (other != except && (state == JournalState::kStored || state == JournalState::kAppending)) return true;
  }
  return false;
}

}  // namespace korv
