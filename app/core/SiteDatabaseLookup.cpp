#include "app/core/SiteDatabaseLookup.h"

#include <algorithm>

#include "app/core/SiteReadAhead.h"
#include "app/core/WorkCrew.h"
#include "store/sites/SensorTypeName.h"
#include "store/sites/SiteDatabase.h"

namespace korv {
namespace {

const std::string kNoText;
// Fewer sites than this a piece are read in order: the crew would cost more than it saves.
constexpr std::size_t kFewestToReadAhead = 64;
// The reads planned at once: their facts wait in memory until they are kept in order.
constexpr std::size_t kReadsAChunk = 1024;
// The data files a chunk's plans keep open at most, beside the ones the database holds.
constexpr std::size_t kFilesAChunk = 32;

SiteAnswer AnswerOfRead(int read) {
  if (read == kSiteFound) return SiteAnswer::kFound;
  return read == kSiteUnreadable ? SiteAnswer::kUnreadable : SiteAnswer::kNotFound;
}

}  // namespace

CSiteDatabaseLookup::CSiteDatabaseLookup(SiteSettings settings, LocalCopyEnvironment* localCopy)
    : settings_(std::move(settings)),
      localCopy_(localCopy),
      offices_(settings_.dataFolder),
      scratch_(std::make_unique<SiteRecord>()),
      watch_(settings_.dataFolder) {
  offices_.Load();
}

CSiteDatabaseLookup::~CSiteDatabaseLookup() { EndBatch(); }

SiteAnswer CSiteDatabaseLookup::ReadFromDatabase(CSiteDatabase& database, std::string_view siteId, Bytes siteRecord,
                                                 CSiteDatabase::RecordSource* source) {
  ++databaseReads_;
  return AnswerOfRead(database.ReadSite(siteId, siteRecord, source));
}

SiteAnswer CSiteDatabaseLookup::ReadOnce(std::string_view siteId, Bytes siteRecord) {
  CSiteDatabase database(settings_, localCopy_);
  database.UseIndexMap(&indexMap_);
  database.OpenLoggerDatabase(settings_.dataFolder, true);
  const SiteAnswer answer = ReadFromDatabase(database, siteId, siteRecord);
  database.Close();
  return answer;
}

SiteAnswer CSiteDatabaseLookup::FindSite(std::string_view siteId, std::uint8_t channel, Bytes siteRecord,
                                         AlarmSiteFacts& facts) {
  // A caller that does not want the record (the load) gets no copy of it.
  const bool wantRecord = siteRecord.size() >= kSiteRecordSize;
  if (!batch_) {
    Bytes target = wantRecord ? siteRecord : Bytes(*scratch_);
    const SiteAnswer answer = ReadOnce(siteId, target);
    if (answer == SiteAnswer::kFound) Answer(FactsOf(target), channel, facts);
    return answer;
  }
  const SiteFacts* site = BatchFacts(siteId, wantRecord);
  if (!site) return SiteAnswer::kUnreadable;
  if (!site->found) return SiteAnswer::kNotFound;
  if (wantRecord) std::copy(site->record.begin(), site->record.end(), siteRecord.begin());
  Answer(*site, channel, facts);
  return SiteAnswer::kFound;
}

const CSiteDatabaseLookup::SiteFacts* CSiteDatabaseLookup::BatchFacts(std::string_view siteId, bool wantRecord) {
  auto it = cache_.find(std::string(siteId));
  if (it != cache_.end() && (!wantRecord || !it->second.found || !it->second.record.empty())) return &it->second;
  SiteFacts site;
  const SiteAnswer answer = ReadFromDatabase(BatchDatabase(), siteId, *scratch_);
  if (answer == SiteAnswer::kUnreadable) return nullptr;
  if (answer == SiteAnswer::kFound) {
    site = FactsOf(*scratch_);
    if (wantRecord) site.record.assign(scratch_->begin(), scratch_->end());
  }
  return &cache_.insert_or_assign(std::string(siteId), std::move(site)).first->second;
}

CSiteDatabase& CSiteDatabaseLookup::BatchDatabase() {
  if (!batchDatabase_) {
    batchDatabase_ = std::make_unique<CSiteDatabase>(settings_, localCopy_);
    batchDatabase_->UseIndexMap(&indexMap_);
    batchDatabase_->OpenLoggerDatabase(settings_.dataFolder, true);
    batchDatabase_->HoldFiles(true);
  }
  return *batchDatabase_;
}

// A load asks once a site: the batch's cache by id is left out, the held files are not; an
// answer of an earlier load stands as long as the site's record does.
SiteAnswer CSiteDatabaseLookup::FindSiteChannels(std::string_view siteId, AlarmSiteChannels& site) {
  if (!batch_) return ReadChannels(siteId, site);
  if (!unreadAhead_.empty() && unreadAhead_.erase(std::string(siteId)) > 0) return SiteAnswer::kUnreadable;
  auto it = loaded_.find(std::string(siteId));
  if (it == loaded_.end() || !StillStands(siteId, it->second)) {
    it = Keep(siteId, ReadAnswer(siteId));
    if (it == loaded_.end()) return SiteAnswer::kUnreadable;
  }
  if (!it->second.site) return SiteAnswer::kNotFound;
  site = *it->second.site;
  return SiteAnswer::kFound;
}

// The load's answer for the id from now on; a site that could not be read lets go of the answer
// kept before, so that the next ask reads it again.
CSiteDatabaseLookup::LoadedAnswers::iterator CSiteDatabaseLookup::Keep(std::string_view siteId,
                                                                       std::optional<KeptAnswer> answer) {
  if (!answer) {
    loaded_.erase(std::string(siteId));
    return loaded_.end();
  }
  return loaded_.insert_or_assign(std::string(siteId), std::move(*answer)).first;
}

void CSiteDatabaseLookup::KeepReadAhead(std::string_view siteId, std::optional<KeptAnswer> answer) {
  if (!answer) unreadAhead_.emplace(siteId);
  Keep(siteId, std::move(answer));
}

// Taken as FindSiteChannels would take it, without changing anything: as it is while the database
// stands or once this load checked it; after a change, where StillStands would find it standing
// without looking up the id (the place stands by the index alone, the data file is as it was).
// Otherwise none, and FindSiteChannels decides.
const std::optional<AlarmSiteChannels>* CSiteDatabaseLookup::StandingChannels(std::string_view siteId) const {
  if (!batch_) return nullptr;
  const auto it = loaded_.find(std::string(siteId));
  if (it == loaded_.end()) return nullptr;
  const KeptAnswer& kept = it->second;
  return standing_ || kept.load == loads_ || StandsAsFound(kept) ? &kept.site : nullptr;
}

bool CSiteDatabaseLookup::StandsAsFound(const KeptAnswer& kept) const {
  if (!indexNow_ || !PlaceStands(kept, *indexNow_)) return false;
  if (!HasEntry(kept)) return true;
  const auto file = filesNow_.find(kept.source.place.dataFileNumber);
  return file != filesNow_.end() && FileAsRead(kept, file->second);
}

// After a change, before a load asks from several threads: the index and the kept answers' data
// files as this load finds them (the same the checks in order find: the batch keeps them).
void CSiteDatabaseLookup::FindFilesNow() {
  filesNow_.clear();
  if (loaded_.empty()) return;
  IndexNow();
  for (int number : answerFiles_) filesNow_.emplace(number, BatchDatabase().DataFileStateOf(number));
}

// Taken as it is while the database stands. After a change it is checked once a load: the id's
// entry points where it pointed (or there still is none) and that data file is as it was when
// the answer was read; a file that had not settled then may have changed unseen since.
bool CSiteDatabaseLookup::StillStands(std::string_view siteId, KeptAnswer& kept) {
  if (standing_ || kept.load == loads_) return true;
  kept.load = loads_;
  CSiteDatabase& database = BatchDatabase();
  const std::optional<CSiteIndexMap::Version>& index = IndexNow();
  if (!PlaceStands(kept, index)) {
    CSiteDatabase::WalkPlace place;
    if (database.FindPlace(siteId, place) == kSiteUnreadable || !(place == kept.source.place)) return false;
  }
  kept.index = index.value_or(CSiteIndexMap::Version{});
  if (!HasEntry(kept)) return true;
  return FileAsRead(kept, database.DataFileStateOf(kept.source.place.dataFileNumber));
}

// The answer's data file is as it was when the answer was read, and had settled then: a file that
// had not may have changed unseen since.
bool CSiteDatabaseLookup::FileAsRead(const KeptAnswer& kept, const CSiteDatabase::DataFileState& now) {
  return kept.source.data.settled && now.stamp == kept.source.data.stamp;
}

// The place of an answer needs no look-up when the index is the one it was found in, or one that
// only gained entries at its end since (an id that had an entry has it first still; one that had
// none may have one now).
bool CSiteDatabaseLookup::PlaceStands(const KeptAnswer& kept, const std::optional<CSiteIndexMap::Version>& index) {
  if (!index || kept.index.generation == 0 || kept.index.generation != index->generation) return false;
  return kept.index.imageSize == index->imageSize || (HasEntry(kept) && kept.index.imageSize < index->imageSize);
}

// The index as this load finds it, looked at once a load (none: it cannot answer whole).
const std::optional<CSiteIndexMap::Version>& CSiteDatabaseLookup::IndexNow() {
  if (!indexNow_) indexNow_ = BatchDatabase().CurrentIndexMapVersion();
  return *indexNow_;
}

std::optional<CSiteDatabaseLookup::KeptAnswer> CSiteDatabaseLookup::ReadAnswer(std::string_view siteId) {
  IndexNow();  // as the load found the index before its first read
  CSiteDatabase::RecordSource source;
  std::optional<PlainSiteFacts> facts;
  const SiteAnswer answer = ReadFromDatabase(BatchDatabase(), siteId, *scratch_, &source);
  if (answer == SiteAnswer::kFound) facts = PlainFactsOf(*scratch_, offices_, settings_);
  return AnswerOf(siteId, answer, source, std::move(facts));
}

// The answer of one read made this load, by ReadAnswer or ahead of it; none for a site that could
// not be read.
std::optional<CSiteDatabaseLookup::KeptAnswer> CSiteDatabaseLookup::AnswerOf(
    std::string_view siteId, SiteAnswer answer, const CSiteDatabase::RecordSource& source,
    std::optional<PlainSiteFacts> facts) {
  if (answer == SiteAnswer::kUnreadable) return std::nullopt;
  KeptAnswer kept;
  kept.load = loads_;
  kept.index = IndexNow().value_or(CSiteIndexMap::Version{});
  kept.source = source;
  if (facts) kept.site = ChannelsOf(KeptFacts(std::move(*facts)));
  if (HasEntry(kept)) answerFiles_.insert(kept.source.place.dataFileNumber);
  if (Unsettled(kept)) unsettledIds_.emplace_back(siteId);
  return kept;
}

// Each id is decided as FindSiteChannels decides it, in order; those due to be read are read
// ahead.
void CSiteDatabaseLookup::ReadAhead(std::span<const std::string_view> siteIds, CWorkCrew& crew) {
  if (!batch_ || crew.Size() < 2 || siteIds.size() < kFewestToReadAhead) return;
  IndexNow();  // as the load found the index before its first read
  for (std::size_t first = 0; first < siteIds.size();) first = ReadAheadChunk(siteIds, first, crew);
}

// An id whose kept answer no longer stands is read in any case: it is marked as checked this load.
bool CSiteDatabaseLookup::DueThisLoad(std::string_view siteId) {
  const auto it = loaded_.find(std::string(siteId));
  return it == loaded_.end() || !StillStands(siteId, it->second);
}

// Plans the reads of the due ids from first on, as many as a chunk takes, in order on this thread
// (a read that cannot be planned is made at once); the crew reads the records; the answers are
// kept in order. Returns where the next chunk begins.
std::size_t CSiteDatabaseLookup::ReadAheadChunk(std::span<const std::string_view> siteIds, std::size_t first,
                                                CWorkCrew& crew) {
  CSiteDatabase& database = BatchDatabase();
  std::vector<std::string_view> ids;
  std::vector<CSiteDatabase::PlannedRead> plans;
  std::set<const CSafeStdioFile*> files;
  std::size_t next = first;
  for (; next < siteIds.size() && plans.size() < kReadsAChunk && files.size() < kFilesAChunk; ++next) {
    const std::string_view id = siteIds[next];
    if (!DueThisLoad(id)) continue;
    CSiteDatabase::PlannedRead plan;
    if (!database.PlanRead(id, plan)) {
      KeepReadAhead(id, ReadAnswer(id));
      continue;
    }
    if (plan.data) files.insert(plan.data.get());
    ids.push_back(id);
    plans.push_back(std::move(plan));
  }
  std::vector<PlannedSiteFacts> read = ReadPlannedSites(database, plans, offices_, settings_, crew);
  databaseReads_ += static_cast<int>(plans.size());
  readsAhead_ += static_cast<int>(plans.size());
  for (std::size_t n = 0; n < plans.size(); ++n) {
    const SiteAnswer answer = AnswerOfRead(read[n].read);
    std::optional<PlainSiteFacts> facts;
    if (answer == SiteAnswer::kFound) facts = std::move(read[n].facts);
    KeepReadAhead(ids[n], AnswerOf(ids[n], answer, plans[n].source, std::move(facts)));
  }
  return next;
}

SiteAnswer CSiteDatabaseLookup::ReadChannels(std::string_view siteId, AlarmSiteChannels& site) {
  const SiteAnswer answer = ReadOnce(siteId, *scratch_);
  if (answer == SiteAnswer::kFound) site = ChannelsOf(FactsOf(*scratch_));
  return answer;
}

AlarmSiteChannels CSiteDatabaseLookup::ChannelsOf(const SiteFacts& facts) {
  AlarmSiteChannels site;
  site.description = facts.description;
  site.channelNames = facts.channelNames;
  site.loggerType = facts.loggerType;
  site.hasForwardOffice = facts.hasForwardOffice;
  return site;
}

CSiteDatabaseLookup::SiteFacts CSiteDatabaseLookup::FactsOf(ConstBytes site) {
  return KeptFacts(PlainFactsOf(site, offices_, settings_));
}

// The facts with their texts kept once for the lookup's life.
CSiteDatabaseLookup::SiteFacts CSiteDatabaseLookup::KeptFacts(PlainSiteFacts plain) {
  SiteFacts facts;
  facts.found = true;
  facts.description = KeepText(std::move(plain.description));
  facts.loggerType = plain.loggerType;
  facts.hasForwardOffice = plain.hasForwardOffice;
  AlarmChannelNames names{};
  for (int channel = 0; channel < kSiteChannels; ++channel) {
    const int type = plain.sensorTypes[channel];
    names[channel] = type > kLastBuiltInSensorType ? KeepText(std::move(plain.ownNames[channel])) : BuiltInTypeName(type);
  }
  facts.channelNames = KeepNames(names);
  return facts;
}

void CSiteDatabaseLookup::Answer(const SiteFacts& site, std::uint8_t channel, AlarmSiteFacts& facts) const {
  facts.description = *site.description;
  // The site record holds 16 channels; "no channel" (255) and any channel beyond the table have
  // no name.
  facts.channelName = channel < kSiteChannels ? *(*site.channelNames)[channel] : kNoText;
  facts.loggerType = site.loggerType;
  facts.hasForwardOffice = site.hasForwardOffice;
}

const std::string* CSiteDatabaseLookup::BuiltInTypeName(int type) {
  // A built-in type is named by a language text (or the type's own file): one read per type.
  auto [it, added] = sensorTypeNames_.try_emplace(type, nullptr);
  if (added) it->second = KeepText(GetSensorTypeName(type, settings_));
  return it->second;
}

void CSiteDatabaseLookup::BeginBatch() {
  EndBatch();
  batch_ = true;
  ++loads_;
  indexNow_.reset();
  batchBefore_ = watch_.Now();
  standing_ = watch_.Current(batchBefore_);
  // The offices decide whether a remote instance lists a site: a changed list reads every site.
  const std::vector<std::uint8_t> offices(offices_.Entries().begin(), offices_.Entries().end());
  offices_.Load();
  const bool officesSame = std::equal(offices.begin(), offices.end(), offices_.Entries().begin(), offices_.Entries().end());
  if (!officesSame) loaded_.clear();
  if (!standing_) CheckVersion();
  if (!standing_) FindFilesNow();
}

// Answers read in another version of the database were converted from another layout.
void CSiteDatabaseLookup::CheckVersion() {
  SiteHeaderInfo header;
  BatchDatabase().ReadHeader(header);
  if (header.version != answersVersion_) loaded_.clear();
  answersVersion_ = header.version;
}

bool CSiteDatabaseLookup::Unsettled(const KeptAnswer& kept) {
  return kept.source.place.dataFileNumber >= 0 && !kept.source.data.settled;
}

void CSiteDatabaseLookup::EndBatch() {
  if (batch_) {
    watch_.Accept(batchBefore_);  // what the load read stands while the index and marker stay
    // An answer from a data file changed a moment before is read again by the next load (only
    // this load can have read one: the loads before let theirs go).
    for (const std::string& id : unsettledIds_) {
      const auto it = loaded_.find(id);
      if (it != loaded_.end() && Unsettled(it->second)) loaded_.erase(it);
    }
    unsettledIds_.clear();
    unreadAhead_.clear();
  }
  batch_ = false;
  cache_.clear();
  sensorTypeNames_.clear();
  filesNow_.clear();
  if (batchDatabase_) batchDatabase_->Close();
  batchDatabase_.reset();
}

}  // namespace korv
