#pragma once
// The logger and zone site databases of the suite (see SiteDatabaseFormat.h). An object is used
// briefly: open, a few reads or one walk, close. This program never adds or rewrites records;
// it reads them by id, walks them and marks them deleted.
//
// A walk returns only records whose id is exactly seven characters long. The others are queued
// and, when the walk ends (or at Close), deleted from the database the walk read and from the
// shared one, and their empty site folders are removed: that is the suite's rule for odd ids.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "store/files/ByteIO.h"
#include "store/sites/SiteIndexMap.h"
#include "store/sites/SiteLocalCopy.h"
#include "store/sites/SiteRecord.h"
#include "store/sites/SiteSettings.h"

namespace korv {

class CSafeStdioFile;

// A whole file read into memory for a walk.
struct SiteFileImage {
  std::vector<std::uint8_t> bytes;
  ConstBytes View() const { return bytes; }
};

// What a read by id gives. Not found: the database was read and holds no entry in use for the id.
// Unreadable: it could not answer now (the index or the data file did not open or read, the
// index header held no version, the record did not lie whole in its data file or its check did
// not match): the suite's editor may be replacing or rewriting it, so the caller asks again
// later rather than take the site for one the database does not hold.
constexpr int kSiteFound = 0;
constexpr int kSiteNotFound = -1;
constexpr int kSiteUnreadable = -2;

struct SiteHeaderInfo {
  int version = kNoHeaderVersion;  // the index header's version, or -100 when not read
  int supported = 310;
  int part1Width = 4;
  int part2Width = 3;
  static constexpr int kNoHeaderVersion = -100;
};

class CSiteDatabase {
 public:
  explicit CSiteDatabase(SiteSettings settings, LocalCopyEnvironment* localCopy = nullptr);
  ~CSiteDatabase();  // releases; it does not resolve queued ids (Close does)
  CSiteDatabase(const CSiteDatabase&) = delete;
  CSiteDatabase& operator=(const CSiteDatabase&) = delete;

  // An empty name means "loggerdb" / "zonedb". copyLocal reads a copy in "localdbs" when the
  // folder lies on another device than the current folder.
  void OpenLoggerDatabase(const std::string& folder, bool copyLocal, std::string_view name = {},
                          bool forceLocalCopy = false);
  void OpenZoneDatabase(const std::string& folder, bool copyLocal, std::string_view name = {});
  void Open(const std::string& folder, std::string_view name, bool copyLocal, bool forceLocalCopy);
  void Close();    // resolves the queued ids, then releases
  void Release();  // images, names, folders

  // Reads by id find their entry through map (kept up to date with the index file) instead of
  // a pass over the index. The map belongs to the caller and outlives this object's reads.
  void UseIndexMap(CSiteIndexMap* map) { indexMap_ = map; }
  // While held, reads by id keep the index and the last data file open from one read to the
  // next (a load reads thousands of sites in a row) and take the index's header and state as the
  // first read found them; Release and the changes let them go. A file that does not open is not
  // held: the next read opens it again.
  void HoldFiles(bool hold);
  // Every open is one quick try (no wait for a peer that holds the file, nothing logged): the
  // window's thread reads the database, and a caller that finds it unreadable asks again at a
  // later second. LastOpenCause tells a database another program holds from one that is not there.
  // The file layer's cause of the last open that failed (kCauseNone after one that did not).
  int LastOpenCause() const { return lastOpenCause_; }
  // The last open failed because another program holds the file; the path it tried.
  bool LastOpenHeld() const;
  const std::string& LastOpenPath() const { return lastOpenPath_; }

  const std::string& Name() const { return name_; }
  const std::string& Folder() const { return folder_; }  // the folder actually read
  const std::string& SharedFolder() const { return sharedFolder_; }

  // 1 when the 132 header bytes were read and hold a version, else 0 (version -100; LastOpenHeld
  // tells an index another program holds).
  int ReadHeader(SiteHeaderInfo& out);

  // Where a record lies: its data file's number and its offset there.
  struct WalkPlace {
    int dataFileNumber = -1;
    std::int32_t dataOffset = -1;
    bool operator==(const WalkPlace&) const = default;
  };
  // A data file as a reader found it before reading from it; settled: its stamp already lay a
  // time step behind the clock, so any later change of the file moves the stamp.
  struct DataFileState {
    FileChangeStamp stamp;
    bool settled = false;
  };
  // Where a read by id found the id's entry (no data file number when there is none) and the
  // state of that entry's data file before the record was read from it.
  struct RecordSource {
    WalkPlace place;
    DataFileState data;
  };

  // Reads by id: kSiteFound, kSiteNotFound, or kSiteUnreadable (also for a record too long for
  // the buffer); the buffer may hold anything but after kSiteFound. storedLength receives the
  // count of the record's stored bytes; the buffer's bytes after them may hold anything.
  int ReadRawSite(std::string_view id, Bytes buffer, std::size_t* storedLength = nullptr);
  // As ReadRawSite; kSiteNotFound as well when the database is of another version than the current.
  int ReadSiteCurrentVersion(std::string_view id, Bytes buffer, int& version, int& supported);
  // The record in the current layout, normalised; bytes a short stored record lacks keep the
  // default record's values. source, when given, tells where the record came from. The answers of
  // ReadRawSite.
  int ReadSite(std::string_view id, Bytes out, RecordSource* source = nullptr);
  // A read by id in two steps, for a caller that reads many sites side by side within a hold:
  // PlanRead, on the holder's thread, does what ReadSite does before it reads record bytes (the
  // header, the id's entry, the state of its data file) and holds that file open; ReadPlanned
  // then reads, checks and finishes the record as ReadSite would have.
  struct PlannedRead {
    RecordSource source;                         // as ReadSite tells it
    bool entry = false;                          // the index holds an entry for the id
    std::shared_ptr<const CSafeStdioFile> data;  // none: no entry, or its data file cannot be read now
    std::int64_t dataSize = 0;                   // as the file's open found it
  };
  // False when the read cannot be planned (files not held, no header, another version than the
  // current one, an index that cannot be read now): ReadSite decides then.
  bool PlanRead(std::string_view id, PlannedRead& plan);
  // The answers of ReadSite, out as ReadSite leaves it. Changes nothing: safe from several
  // threads at once, while no other member is called.
  int ReadPlanned(const PlannedRead& plan, Bytes out) const;
  // The place of the id's entry in use: kSiteFound with place, kSiteNotFound (place then as a
  // WalkPlace is made) or kSiteUnreadable.
  int FindPlace(std::string_view id, WalkPlace& place);
  // The version of the caller's index map, brought up to date with the index first; none when
  // there is no map or it cannot answer for the index as it is now (see LookUpEntry).
  std::optional<CSiteIndexMap::Version> CurrentIndexMapVersion();
  // The state of data file number; while the files are held, as it was when first asked.
  DataFileState DataFileStateOf(int number);
  int ReadZoneRecord(std::string_view id, Bytes out);  // out: the 49-byte layout
  // The same in the zone database of folder, opened for this one read.
  static int ReadZoneRecordIn(const std::string& folder, std::string_view id, Bytes out, const SiteSettings& settings);

  // The index file position of the first entry not marked deleted whose id is id (without regard
  // to case); -1 when there is none, kSiteUnreadable when the index cannot be read.
  // lastDeletedPosition, when given, receives -1 and then the position of every deleted entry
  // passed on the way: the last one before the match, or before the end.
  std::int64_t FindEntry(std::string_view id, std::int64_t* lastDeletedPosition = nullptr);

  // A caller that keeps what earlier walks read may tell the walk which records it knows
  // already: an entry in use whose place known() answers true for is passed by unread (no check,
  // no id test, nothing queued), in index order with the records the walk returns.
  void SkipKnownRecords(std::function<bool(const WalkPlace&)> known) { knownRecord_ = std::move(known); }
  // The place of the record the walk returned last.
  const WalkPlace& LastWalkPlace() const { return lastWalkPlace_; }

  // Walk: 1 a record, 0 no index, -1 (raw: 255) no further record.
  int ReadFirstSite(Bytes out);
  // The walk passed by records it could not read (their data file did not open or read, a record
  // did not lie whole in its file or did not match its check), or it could not read the index: a
  // list made of it lacks sites of the database.
  bool WalkMissedSites() const { return walkMissed_; }
  int ReadNextSite(Bytes out);
  int ReadFirstRaw(Bytes buffer, std::size_t* storedLength = nullptr);
  int ReadNextRaw(Bytes buffer, std::size_t* storedLength = nullptr);

  // 0 when the index entry was found and marked deleted, 255 otherwise.
  int DeleteSite(std::string_view id);
  void QueueId(std::string_view id);
  void ResolveQueuedIds();
  const std::vector<std::string>& QueuedIds() const { return queuedIds_; }
  void TouchUpdateMarker();

  // The version of the database this object read last (-100 before any read).
  int DatabaseVersion() const { return databaseVersion_; }

  // Brings the local copy of the database up to date; 0 with folderOut the local folder, 255
  // with folderOut the shared folder.
  int CopyToLocalFolder(const std::string& sharedFolder, bool forceLocalCopy, std::string& folderOut);

 private:
  struct Entry;
  const std::string& IndexPath() const { return indexPath_; }
  void PlaceIndex();
  std::string DataPath(int number) const;
  bool ReadHeaderFrom(CSafeStdioFile& index, SiteHeaderInfo& out);
  FileChangeStamp IndexStamp(CSafeStdioFile& index);
  ConstBytes SettledMapHeader(CSafeStdioFile& index);
  std::int64_t FindEntry(CSafeStdioFile& index, std::string_view id, Entry& entry,
                         std::int64_t* lastDeletedPosition = nullptr);
  std::int64_t ScanForEntry(CSafeStdioFile& index, std::string_view id, Entry& entry,
                            std::int64_t* lastDeletedPosition);
  std::int64_t LookUpEntry(CSafeStdioFile& index, std::string_view id, Entry& entry);
  bool RefreshIndexMap(CSafeStdioFile& index);
  bool OpenForRead(CSafeStdioFile& file, const std::string& path);
  CSafeStdioFile* IndexForRead(CSafeStdioFile& local);
  CSafeStdioFile* DataForRead(int number, CSafeStdioFile& local, std::int64_t& size);
  void ReleaseHeldFiles();
  std::shared_ptr<CSafeStdioFile> HeldData(int number, std::int64_t& size);
  int ReadRecordAt(const Entry& entry, Bytes buffer, std::size_t* storedLength);
  RecordSource SourceOf(const Entry& entry);
  int ReadEntryRecord(CSafeStdioFile& index, std::string_view id, Bytes buffer, std::size_t* storedLength,
                      RecordSource* source = nullptr);
  int ReadInVersion(std::string_view id, Bytes out, std::size_t currentSize);
  void FinishCurrent(Bytes out, std::size_t storedLength);
  static void FinishCurrent(Bytes out, std::size_t storedLength, const SiteRecord& defaults,
                            const SiteSettings& settings);
  void LoadImages();
  void ReleaseImages();
  CSafeStdioFile* WalkDataFile(int number, std::int64_t& size);
  int NextWalkRecord(Bytes out);
  void DeleteQueuedId(const std::string& id);
  void RemoveGroupFolderUnlessZoned(const std::string& id);
  const SiteRecord& DefaultRecord();

  SiteSettings settings_;
  LocalCopyEnvironment* localCopy_;
  std::string name_;
  std::string folder_;
  std::string sharedFolder_;
  std::string indexPath_;  // of folder_ and name_ (PlaceIndex)
  int databaseVersion_ = SiteHeaderInfo::kNoHeaderVersion;

  // Walk state: the whole index in memory, the data files read as the walk reaches them.
  std::int64_t walkPosition_ = 0;
  SiteFileImage indexImage_;
  bool haveIndexImage_ = false;
  std::vector<std::string> dataFileNames_;  // by number; empty where there is no file
  std::unique_ptr<CSafeStdioFile> walkData_;  // the data file the walk reads now
  int walkDataNumber_ = -1;
  std::int64_t walkDataSize_ = 0;
  bool walkMissed_ = false;
  std::vector<std::uint8_t> scanChunk_;  // reused by every index scan of the object
  std::vector<std::string> queuedIds_;
  std::unique_ptr<SiteRecord> defaultRecord_;
  std::function<bool(const WalkPlace&)> knownRecord_;
  WalkPlace lastWalkPlace_;

  CSiteIndexMap* indexMap_ = nullptr;
  int lastOpenCause_ = 0;
  std::string lastOpenPath_;
  bool holdFiles_ = false;
  std::unique_ptr<CSafeStdioFile> heldIndex_;
  std::optional<SiteHeaderInfo> heldHeader_;  // of the held index, read once
  std::optional<FileChangeStamp> heldIndexStamp_;
  // The data files open while held, by number, a few at a time; a planned read keeps its own open
  // while the hold lets it go.
  struct HeldDataFile {
    std::shared_ptr<CSafeStdioFile> file;
    std::int64_t size = 0;  // as the open found it
  };
  std::unordered_map<int, HeldDataFile> heldData_;
  std::unordered_map<int, DataFileState> heldDataStates_;  // by number, as first asked
  bool heldMapRead_ = false;  // the index map was read from the held index
};

}  // namespace korv
