#pragma once
// The alarms that the grid shows, and the alarm store alarmin.adt of the data folder behind them.
// The store is a plain sequence of 37-byte records {deleted, alarm} in order of arrival, with no
// header; a record never moves, so its byte offset is its identity. The list is loaded through
// the display filter, grows by every new alarm and is the only writer of the store: append at
// the end, acknowledge and delete in place after checking the record still holds the same alarm.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "app/core/AlarmKeyIndex.h"
#include "app/core/AlarmRecord.h"
#include "app/core/AlarmSiteTable.h"
#include "app/core/AlarmSiteLookup.h"
#include "app/core/AlarmStoreMirror.h"
#include "app/core/CallRequestQueue.h"
#include "app/core/PeerAppends.h"
#include "app/core/StableBlocks.h"

namespace korv {

class CAlarmStoreFile;
class CLanguageTable;
class CWorkCrew;

constexpr const char* kAlarmStoreFileName = "alarmin.adt";
constexpr int kUnknownSiteText = 891;
// A data download asked for by a new alarm is due this long after the alarm came.
constexpr std::int64_t kDownloadDelaySeconds = 300;

constexpr std::int64_t kStoreNotThere = -1;
constexpr std::int64_t kStoreUnreadable = -2;

enum AlarmProgramMode : int { kModeNormal = 0, kModeService = 1, kModeRemote = 2 };

// What the list takes from the program's settings when it is built (a configuration change
// builds a new list).
struct AlarmListSettings {
  int mode = kModeNormal;
  std::string dataFolder;
  bool secondDataFolderOn = false;
  std::string secondDataFolder;
  std::string dateFormat = "%d/%m/%Y";
  int phoneDigits = 9;
  std::function<std::int64_t()> now;  // program seconds with the configured offset
  LostRequestLog lostRequestLog;      // where a request that could not be written is noted
  unsigned loadWorkers = 0;  // threads a load may run side by side; 0: as many as the store's size is worth
};

// What a listed alarm shows of its site and channel. The alarms of one site and channel share
// one; it never changes once a node points at it (a site changed in the database gets a new one
// for its next alarm). The list keeps it; its texts are kept by the list or by its site lookup.
struct AlarmListSite {
  bool known = false;
  bool listed = true;            // a remote instance lists only the sites of its offices
  std::uint8_t image = 255;      // the site's logger type; 255 for an unknown site
  const std::string* description = nullptr;
  const std::string* channelName = nullptr;
  // The database could not be read: shown as an unknown site until the list reads it (see
  // RetryUnreadSites).
  bool unread = false;

  SiteAnswer Answer() const {
    if (known) return SiteAnswer::kFound;
    return unread ? SiteAnswer::kUnreadable : SiteAnswer::kNotFound;
  }
};

// A listed alarm in about the bytes it needs: its record, where it lies and its site.
struct AlarmListNode {
  AlarmRecord alarm{};
  int position = 0;              // in arrival order; NodeAt(position) is this node
  std::int64_t storeOffset = 0;  // of the alarm's record in the store
  const AlarmListSite* site = nullptr;  // none only for a node made outside a list

  std::uint8_t SiteImage() const { return site ? site->image : std::uint8_t{255}; }
  const std::string& SiteDescription() const { return Text(site ? site->description : nullptr); }
  const std::string& ChannelName() const { return Text(site ? site->channelName : nullptr); }

 private:
  static const std::string& Text(const std::string* text) {
    static const std::string kNone;
    return text ? *text : kNone;
  }
};

// Called for a new alarm of a known site once its record is written. The alarm core sets none: it
// runs forwarding as steps of its own that it notes in its journal (AlarmFollowUps.h).
using AlarmForwarder = std::function<void(Bytes siteRecord, AlarmListNode& node)>;

// What changed in a list, by position in arrival order, so that a window showing the list never
// walks its cursor: a node appended (at the end), a node's alarm changed (acknowledged), a
// node's record deleted in the store (the node stays listed until the next load), or the whole
// list loaded or cleared (position -1).
enum class AlarmListChange { kInserted, kChanged, kRemoved, kReloaded };
using AlarmListObserver = std::function<void(AlarmListChange change, int position)>;

// What became of an alarm handed to CAlarmList::Append.
enum class AlarmAppend {
  kStored,        // written to the store (and listed unless remote mode does not list its site)
  kNotStored,     // the store could not be opened, read or written: nothing happened
  kStoredByPeer,  // another instance on the data folder stored it since this list read the store
};

// One alarm of a batch handed to CAlarmList::AppendAll, and what became of it.
struct AppendedAlarm {
  AlarmRecord alarm{};
  Bytes siteRecord;  // the caller's whole site record: receives the site when it is found
  AlarmAppend outcome = AlarmAppend::kNotStored;
  std::int64_t offset = -1;  // where its record goes (known before the write, see AppendAll)
  AlarmListNode* node = nullptr;  // none when not stored, or not listed in remote mode
  SiteAnswer site = SiteAnswer::kNotFound;
};

class CAlarmList {
 public:
  CAlarmList(AlarmListSettings settings, const CLanguageTable& texts, std::unique_ptr<IAlarmSiteLookup> sites);
  virtual ~CAlarmList();
  CAlarmList(const CAlarmList&) = delete;
  CAlarmList& operator=(const CAlarmList&) = delete;

  void SetForwarder(AlarmForwarder forwarder) { forwarder_ = std::move(forwarder); }
  // One observer; an empty function removes it. The list never calls it from its destructor.
  void SetObserver(AlarmListObserver observer) { observer_ = std::move(observer); }

  void Clear();
  // Links a node at the tail; siteRecord (a whole site record) receives the site when it is
  // found (site: the lookup's answer). None when remote mode does not list the site (site: kNotFound).
  AlarmListNode* AddNode(const AlarmRecord& alarm, std::int64_t storeOffset, Bytes siteRecord, SiteAnswer& site);

  // Iteration in arrival order through the list's one cursor.
  AlarmListNode* First();
  AlarmListNode* Next();
  int GetCount() const { return static_cast<int>(nodes_.size()); }
  // Indexed access in arrival order; none outside 0..count-1. Leaves the cursor alone.
  // Inline: the grid's reload walks every position of two lists.
  AlarmListNode* NodeAt(int position) {
    if (position < 0 || static_cast<std::size_t>(position) >= nodes_.size()) return nullptr;
    return &nodes_[static_cast<std::size_t>(position)];
  }
  const AlarmListNode* NodeAt(int position) const { return const_cast<CAlarmList*>(this)->NodeAt(position); }
  int GetUnacknowledgedCount() const { return unacknowledgedCount_; }

  // The records in use that are unacknowledged (takeUnacknowledged) or not older than
  // periodSeconds before midnight (takePeriod); seconds are program seconds. The store is opened
  // with one quick try. False when it could not be read (held by a peer, or a read failed;
  // LastStoreCause tells why): the list, its duplicate index and its check for peers' appends are
  // then as they were, and the observer hears nothing. A store that is not there lists nothing.
  bool Load(bool takeUnacknowledged, bool takePeriod, std::int64_t periodSeconds, std::int64_t midnight);
  // Stores, lists and (with a forwarder) forwards a new alarm; none when it could not be stored (the store is held
  // by a peer for more than a quick try, or the disk is full: nothing happens then, see outcome
  // and LastStoreCause), when another instance stored an alarm of the same duplicate key since
  // this list read the store (nothing is written then: that instance does the rest), or when
  // remote mode does not list the site (stored all the same). site: the lookup's answer for the
  // alarm's site (kNotFound when the alarm was not stored or is not listed); only a found site is
  // forwarded.
  AlarmListNode* Append(const AlarmRecord& alarm, Bytes siteRecord, SiteAnswer& site, AlarmAppend* outcome = nullptr);
  // The same for the alarms of a batch (a capture, a walk of the message store), stored together
  // under one hold of the store and in one write, in their order. beforeWrite, when given, learns
  // where each record goes (the offsets of those to be written) while the store is held, before
  // the records are written (the alarm core notes them in its journal there and forces the notes
  // once for the batch), and may refuse them: nothing is written then (kNotStored, and
  // LastStoreCause is left as it was). written, when given, receives the store as written, without
  // its lock, for the force of the second (WrittenFile.h).
  using BeforeAppend = std::function<bool(const std::vector<AppendedAlarm>& placed)>;
  void AppendAll(std::vector<AppendedAlarm>& alarms, const BeforeAppend& beforeWrite = {},
                 WrittenFile* written = nullptr);
  // The nodes listed while their site could not be read (by a load or an append) are asked for
  // again: each one whose site now reads points at it and is told as changed (kChanged; a remote
  // instance's node of a site outside its offices stays until the next load); the others wait
  // for the next call. Returns how many were read (found, or not in the database). Nothing is
  // asked when no node waits, so it may be called every second.
  int RetryUnreadSites();
  // Whether the store holds the alarm at offset (as the journal noted before a crash): 1 yes, 0
  // no, -1 the store cannot be read now.
  int StoreHoldsAt(std::int64_t offset, const AlarmRecord& alarm);
  // The file layer's cause of the last append that did not store its alarm, of the last load that
  // did not read the store, or of the last delete that could not open it.
  int LastStoreCause() const { return lastStoreCause_; }
  // Whether an append could open the store now, with the append's quick try or with one attempt
  // and no pause; nothing is changed (the store is made when missing, as the append makes it).
  // LastStoreCause tells why not.
  bool StoreOpensNow(bool quickTry);
  // The list stands in the window for a store it has not read (another program held it when the
  // window's reload came): its appends wait, as for a held store, so that no alarm goes into the
  // store without the duplicate check of the alarms stored there before; a load that reads the
  // store ends the wait. cause: why the store could not be read (LastStoreCause of the appends).
  void HoldAppendsUntilRead(int cause) { unreadCause_ = cause; }
  // The node shows the acknowledgement at once (its row and the count follow); the alarm core
  // writes the store record as a step of its own (WriteAcknowledged), which may wait for the store.
  void ShowAcknowledged(AlarmListNode& node);
  // Both at once, with one quick try at the store.
  void Acknowledge(AlarmListNode& node);
  // Writes the alarm's record at offset acknowledged, with one quick try at the store: 1 written
  // (the copy in the second data folder too), 0 not now (held, or a write failed), -1 the record
  // there is another alarm's (left alone, as a record another writer changed is). written, when
  // given, receives the store as written for the force to come.
  int WriteAcknowledged(std::int64_t offset, const AlarmRecord& alarm, WrittenFile* written = nullptr);
  // Where the store holds the alarm (its record from the site id to the channel; the last such
  // record), or kStoreNotThere, or kStoreUnreadable (held by a peer: tried again later).
  std::int64_t FindInStore(const AlarmRecord& alarm);
  // Marks an acknowledged alarm deleted in the store; false for an unacknowledged one, one the
  // store no longer holds at its place, or when the store could not be opened with one quick try
  // (held by a peer: then storeNotOpened, when given, is set, and LastStoreCause tells why).
  bool Delete(AlarmListNode& node, bool* storeNotOpened = nullptr);
  // A whole copy of the store over the second data folder's copy. Every change of the store is
  // made to the copy as well (see AlarmStoreMirror.h); a change the copy missed makes the next
  // one a whole copy.
  void MirrorStoreFile();
  // At start: the part copies a kill left beside the copy go, and the copy is compared with the
  // store and copied whole when they differ (a crash may have come between the two writes of a
  // change). Nothing when the second folder is off.
  void MakeCopyEqualStore();
  // The lists of one program share what they know of the copy: a list built by a reload must
  // know that the copy missed a change of the list before it.
  void ShareCopyState(std::shared_ptr<StoreCopyState> state) { copyState_ = std::move(state); }

  // A listed alarm with the same site id (without regard to case), stamp, type and channel.
  bool IsDuplicate(const AlarmRecord& alarm);
  // Whether two alarms are duplicates of each other, as IsDuplicate compares them.
  bool SameDuplicateKey(ConstBytes a, ConstBytes b) const { return keys_.SameKey(a, b); }
  // The first listed alarm with exactly the same site id, stamp, type and channel.
  AlarmListNode* FindExact(const AlarmRecord& alarm);

  int RequestArchiveUpdate(const AlarmRecord& alarm);
  int RequestManualFile(const AlarmRecord& alarm, std::int32_t value);
  std::string FormatTimeStamp(ConstBytes stamp) const;

  const std::string& StorePath() const { return storePath_; }
  int Mode() const { return settings_.mode; }
  CCallRequestQueue& Requests() { return requests_; }

 private:
  struct LoadFilter;
  struct Listed;
  void SwapListed(Listed& other);
  AlarmListSite LookUpSite(const AlarmRecord& alarm, Bytes siteRecord);
  const AlarmListSite* FreshSite(const AlarmRecord& alarm, Bytes siteRecord);
  // standing: the lookup's answer for the site when a worker had it (see StandingChannels).
  const AlarmListSite* LoadedSite(const AlarmRecord& alarm, const CAlarmSiteKey& wholeSite,
                                  const std::optional<AlarmSiteChannels>* standing = nullptr);
  struct LoadedChannels {
    SiteAnswer answer = SiteAnswer::kNotFound;
    AlarmSiteChannels site;
    // What the nodes of each channel point at, made at the channel's first alarm of the load.
    mutable std::array<const AlarmListSite*, kSiteChannels> shown{};
  };
  const LoadedChannels& ChannelsOf(const AlarmRecord& alarm, const CAlarmSiteKey& wholeSite,
                                   const std::optional<AlarmSiteChannels>* standing);
  // The site an answer other than kFound shows.
  AlarmListSite UnknownSite(SiteAnswer answer);
  void ListUnreadNodes();
  // One worker's share of a load's piece. Its vectors keep their room from piece to piece; a share
  // fills a cache line of its own, so workers growing theirs never write to the same line.
  struct alignas(64) PieceShare {
    std::vector<std::uint32_t> taken;         // offsets in the piece of the records the filter takes
    std::vector<const AlarmListSite*> shown;  // each one's site; none: not listed, or not met yet
    std::vector<std::uint32_t> unmet;         // those whose site and channel the load had not met
    // For each unmet one: the lookup's answer where it had one at hand.
    std::vector<const std::optional<AlarmSiteChannels>*> standing;
    std::size_t listed = 0;
  };
  void ListPiece(ConstBytes records, std::int64_t firstOffset, const LoadFilter& filter, CWorkCrew& crew);
  void MeetShare(ConstBytes records, const LoadFilter& filter, std::size_t first, std::size_t end,
                 PieceShare& share) const;
  std::vector<std::string_view> SitesToAsk(ConstBytes records) const;
  void MeetUnmet(ConstBytes records, PieceShare& share);
  static void Show(PieceShare& share, std::size_t n, const AlarmListSite* site);
  template <typename Visit>
  void WalkAhead(ConstBytes records, const std::vector<std::uint32_t>& offsets, Visit visit) const;
  const AlarmListSite* MetSite(ConstBytes alarm, const CAlarmSiteKey& wholeSite) const;
  std::size_t MakeNodes(ConstBytes records, std::int64_t firstOffset, CWorkCrew& crew);
  static void SetNode(AlarmListNode& node, const AlarmRecord& alarm, std::int64_t storeOffset, std::size_t position,
                      const AlarmListSite* site);
  AlarmListNode& PushNode(const AlarmRecord& alarm, std::int64_t storeOffset, const AlarmListSite* site);
  AlarmListNode* LinkNode(const AlarmRecord& alarm, std::int64_t storeOffset, const AlarmListSite* site);
  const std::string* Keep(const std::string& text);
  std::string MirrorPath();  // the copy in the second data folder; empty when there is none
  void MirrorStoreWrite(CAlarmStoreFile& store, StoreWrite kind, std::int64_t offset, ConstBytes bytes,
                        ConstBytes before = {});
  bool WriteInPlace(CAlarmStoreFile& store, std::int64_t offset, const AlarmStoreRecord& record,
                    const AlarmStoreRecord& before);
  bool StoreNew(std::vector<AppendedAlarm>& alarms, const BeforeAppend& beforeWrite, WrittenFile* written);
  int SendDownloadRequest(const AlarmRecord& alarm, char kind, std::int32_t value);
  void Notify(AlarmListChange change, int position) const;
  class LoadNotice;

  AlarmListSettings settings_;
  const CLanguageTable& texts_;
  std::unique_ptr<IAlarmSiteLookup> sites_;
  std::string storePath_;
  CStableBlocks<AlarmListNode> nodes_;  // nodes never move while the list grows
  std::size_t cursor_ = 0;
  int unacknowledgedCount_ = 0;
  CCallRequestQueue requests_;
  std::unordered_set<std::string> keptTexts_;  // one copy of each description and channel name
  CStableBlocks<AlarmListSite> keptSites_;      // what the nodes point at
  CAlarmSiteTable<AlarmListSite> siteByKey_;  // the latest answer for each site and channel
  // A load's answer for each whole site: it asks the lookup once a site, and the channels' shown
  // facts hang on it.
  CAlarmSiteTable<LoadedChannels> loadedChannels_;
  CStableBlocks<LoadedChannels> loadedChannelBlocks_;
  // A load's piece: each worker's share of it, and the key hashes of its nodes.
  std::vector<PieceShare> shares_;
  std::vector<std::uint32_t> hashScratch_;
  CAlarmKeyIndex keys_;  // the listed alarms by duplicate key
  // The positions of the nodes whose site could not be read, in the order they are asked again.
  std::vector<int> unreadNodes_;
  bool unreadMet_ = false;  // a load listed a site that could not be read
  CPeerAppends peerAppends_;  // the store as far as the list knows it, and what peers added since
  AlarmForwarder forwarder_;
  AlarmListObserver observer_;
  bool loading_ = false;  // one notice for a whole load
  int lastStoreCause_ = 0;
  int unreadCause_ = 0;  // nonzero: appends wait until the list reads the store
  std::shared_ptr<StoreCopyState> copyState_ = std::make_shared<StoreCopyState>();
};

}  // namespace korv
