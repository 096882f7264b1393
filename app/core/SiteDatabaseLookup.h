#pragma once
// The alarm list's sites from the logger site database of the data folder (its local copy when
// the folder is on another device). Each lookup outside a batch opens and closes the database, so
// a change made by the suite's site editor is seen at once; the index is kept as a hash map that
// is rebuilt when the index file changes, so a read costs one look-up. Within a batch (one load
// of the alarm store) the database stays open and each site is read once; of it only what the
// list shows is kept (description, logger type, channel names, office rule), not the record.
// Texts are kept once for the lookup's life, so the list's nodes may point at them.
// What the loads read of each site is kept from one load to the next while the office list reads
// the same, so the lists of one database share a lookup and a reload reads no site again. While
// the database stands (its index and change marker unchanged, see SiteDatabaseWatch.h) the kept
// answers are taken as they are; after a change each answer is kept while the site's index entry
// still points where it pointed and that data file is as it was when the answer was read, so a
// reload after the suite's editor changed or added a site reads only the sites of the data files
// it rewrote. A site that could not be read is kept neither in the batch nor from one load to the
// next. The database's opens are quick tries: a caller on the window's thread asks again at a
// later second while a peer holds the database, and is never held up.

#include <array>
#include <map>
#include <set>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "app/core/AlarmSiteLookup.h"
#include "app/core/PlainSiteFacts.h"
#include "store/exports/OfficeList.h"
#include "store/sites/SiteDatabase.h"
#include "store/sites/SiteDatabaseWatch.h"
#include "store/sites/SiteIndexMap.h"
#include "store/sites/SiteLocalCopy.h"
#include "store/sites/SiteRecord.h"
#include "store/sites/SiteSettings.h"

namespace korv {

class CSiteDatabaseLookup : public IAlarmSiteLookup {
 public:
  // Reads the office list of the data folder (the remote mode lists only sites of its offices).
  // localCopy: the machine as the local database copy sees it (none: the real one).
  explicit CSiteDatabaseLookup(SiteSettings settings, LocalCopyEnvironment* localCopy = nullptr);
  ~CSiteDatabaseLookup() override;

  SiteAnswer FindSite(std::string_view siteId, std::uint8_t channel, Bytes siteRecord, AlarmSiteFacts& facts) override;
  void BeginBatch() override;
  void EndBatch() override;
  SiteAnswer FindSiteChannels(std::string_view siteId, AlarmSiteChannels& site) override;
  // An answer a load read before, while the database stands; after a change, one whose place and
  // data file the load's start found as they were (see StillStands).
  const std::optional<AlarmSiteChannels>* StandingChannels(std::string_view siteId) const override;
  // The sites a load's piece meets for the first time are read on its crew when there are enough
  // of them (a current-version database; another version is read in order), in chunks whose
  // texts are kept in order: the load then finds them as checked this load (a site that could not
  // be read is answered so to the load's ask that follows, and then let go).
  void ReadAhead(std::span<const std::string_view> siteIds, CWorkCrew& crew) override;

  int DatabaseReads() const { return databaseReads_; }
  int ReadsAhead() const { return readsAhead_; }  // of DatabaseReads, those made on a load's crew
  int IndexBuilds() const { return indexMap_.Builds(); }
  // The database is as the last load found it: the next load takes every kept answer as it is.
  bool Stands() const { return watch_.Current(); }

 private:
  // What the list shows of one site; the texts are kept once in texts_.
  struct SiteFacts {
    bool found = false;
    bool hasForwardOffice = true;
    std::uint8_t loggerType = 255;
    const std::string* description = nullptr;
    const AlarmChannelNames* channelNames = nullptr;
    std::vector<std::uint8_t> record;  // only when a caller within the batch asked for it
  };
  // A load's answer for one site id and where it came from (see the top of this file).
  struct KeptAnswer {
    std::optional<AlarmSiteChannels> site;  // none: not in the database
    CSiteDatabase::RecordSource source;
    CSiteIndexMap::Version index;  // the index its place was found in last (generation 0: none)
    int load = 0;                  // the load that read or checked it last
  };
  using LoadedAnswers = std::unordered_map<std::string, KeptAnswer>;
  SiteAnswer ReadFromDatabase(CSiteDatabase& database, std::string_view siteId, Bytes siteRecord,
                              CSiteDatabase::RecordSource* source = nullptr);
  bool StillStands(std::string_view siteId, KeptAnswer& kept);
  bool StandsAsFound(const KeptAnswer& kept) const;
  static bool FileAsRead(const KeptAnswer& kept, const CSiteDatabase::DataFileState& now);
  void FindFilesNow();
  // An answer read this load (none: the site could not be read), and where the load keeps it.
  std::optional<KeptAnswer> ReadAnswer(std::string_view siteId);
  std::optional<KeptAnswer> AnswerOf(std::string_view siteId, SiteAnswer answer,
                                     const CSiteDatabase::RecordSource& source, std::optional<PlainSiteFacts> facts);
  LoadedAnswers::iterator Keep(std::string_view siteId, std::optional<KeptAnswer> answer);
  void KeepReadAhead(std::string_view siteId, std::optional<KeptAnswer> answer);
  std::size_t ReadAheadChunk(std::span<const std::string_view> siteIds, std::size_t first, CWorkCrew& crew);
  bool DueThisLoad(std::string_view siteId);
  static bool HasEntry(const KeptAnswer& kept) { return !(kept.source.place == CSiteDatabase::WalkPlace{}); }
  static bool Unsettled(const KeptAnswer& kept);
  static bool PlaceStands(const KeptAnswer& kept, const std::optional<CSiteIndexMap::Version>& index);
  const std::optional<CSiteIndexMap::Version>& IndexNow();
  void CheckVersion();
  SiteAnswer ReadOnce(std::string_view siteId, Bytes siteRecord);
  SiteAnswer ReadChannels(std::string_view siteId, AlarmSiteChannels& site);
  CSiteDatabase& BatchDatabase();
  // None when the site could not be read.
  const SiteFacts* BatchFacts(std::string_view siteId, bool wantRecord);
  SiteFacts FactsOf(ConstBytes site);
  SiteFacts KeptFacts(PlainSiteFacts plain);
  static AlarmSiteChannels ChannelsOf(const SiteFacts& facts);
  const std::string* BuiltInTypeName(int type);
  void Answer(const SiteFacts& site, std::uint8_t channel, AlarmSiteFacts& facts) const;

  SiteSettings settings_;
  LocalCopyEnvironment* localCopy_;
  COfficeList offices_;
  CSiteIndexMap indexMap_;
  std::unique_ptr<SiteRecord> scratch_;  // the record of a lookup whose caller does not want it
  bool batch_ = false;
  std::unique_ptr<CSiteDatabase> batchDatabase_;
  std::unordered_map<std::string, SiteFacts> cache_;
  std::unordered_map<int, const std::string*> sensorTypeNames_;
  // Every load's answers by site id.
  LoadedAnswers loaded_;
  int loads_ = 0;
  int answersVersion_ = SiteHeaderInfo::kNoHeaderVersion;  // of the database the answers were read in
  CSiteDatabaseWatch watch_;
  SiteDatabaseState batchBefore_;
  bool standing_ = false;  // this load found the database as the last one left it
  std::vector<std::string> unsettledIds_;  // this load's answers from data files changed a moment before
  // This load's reads ahead that could not read their site: the load's ask for it, which comes
  // next, is answered so without a second read.
  std::unordered_set<std::string> unreadAhead_;
  std::optional<std::optional<CSiteIndexMap::Version>> indexNow_;  // this load's, once asked
  std::set<int> answerFiles_;  // the data files kept answers were read from
  // After a change: those data files as this load found them at its start.
  std::map<int, CSiteDatabase::DataFileState> filesNow_;
  int databaseReads_ = 0;
  int readsAhead_ = 0;
};

}  // namespace korv
