#include "store/sites/SiteDatabase.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <optional>

#include "store/files/FolderUtils.h"
#include "store/files/FixedText.h"
#include "store/files/FolderJoin.h"
#include "store/files/PathLookup.h"
#include "store/files/ReadHold.h"
#include "store/files/SafeStdioFile.h"
#include "store/files/WholeFile.h"
#include "store/sites/SiteDatabaseFormat.h"
#include "store/sites/SitePaths.h"
#include "store/sites/SiteRecordLayouts.h"

namespace korv {

namespace {

constexpr unsigned kReadShared = FileMode::modeRead | FileMode::shareDenyNone | FileMode::typeBinary;
constexpr unsigned kUpdateExclusive = FileMode::modeReadWrite | FileMode::shareExclusive | FileMode::typeBinary;
constexpr unsigned kMarkerCreate = FileMode::modeCreate | FileMode::modeRead | FileMode::shareDenyNone |
                                   FileMode::typeText;

bool ReadExactly(CSafeStdioFile& file, void* buffer, std::size_t count) {
  return file.Read(buffer, count) == count;
}

bool WriteAt(CSafeStdioFile& file, std::int64_t position, ConstBytes bytes) {
  return file.Seek(position, SEEK_SET) == position && file.Write(bytes.data(), bytes.size());
}

// A data file's length as its open found it: the record an index entry names was written before
// the entry, so before the open.
std::int64_t LengthAtOpen(const CSafeStdioFile& data) {
  const struct stat* opened = data.StatAtOpen();
  return opened ? static_cast<std::int64_t>(opened->st_size) : data.GetLength();
}

// The record behind the data header at offset of an open data file, read straight into buffer
// with its header in one read (a load reads thousands of records in a row): its length when the
// header and the whole record lie inside the file, the record fits the buffer and its check
// holds. The buffer may hold anything when the answer is none. Safe from several threads at once
// on one open file: it reads at positions and changes nothing.
std::optional<std::size_t> ReadCheckedRecord(const CSafeStdioFile& data, std::int64_t fileSize, std::int64_t offset,
                                             Bytes buffer) {
  constexpr auto kHeader = static_cast<std::int64_t>(SiteDataHeader::size);
  if (offset < 0 || offset > fileSize - kHeader) return std::nullopt;
  std::array<std::uint8_t, SiteDataHeader::size> header{};
  const auto wanted = static_cast<std::size_t>(std::min(fileSize - offset - kHeader, static_cast<std::int64_t>(buffer.size())));
  const std::size_t got = data.ReadUpToAt(offset, header.data(), header.size(), buffer.data(), wanted);
  if (got < SiteDataHeader::size) return std::nullopt;
  std::int32_t length = ReadI32(header, SiteDataHeader::length);
  if (length < 0 || static_cast<std::size_t>(length) > buffer.size() || length > fileSize - offset - kHeader ||
      static_cast<std::size_t>(length) > got - SiteDataHeader::size) {
    return std::nullopt;
  }
  if ((SiteRecordSum(buffer.first(static_cast<std::size_t>(length))) & 0xFFFF) != ReadU16(header, SiteDataHeader::check)) {
    return std::nullopt;
  }
  return static_cast<std::size_t>(length);
}

char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

// The entry's id (12 bytes, with or without terminator) equals the folded id without regard to
// case (ASCII letters only, as the suite compares them). Scans of large indexes spend their
// time here, so it folds inline.
bool EntryIdIs(ConstBytes entry, std::string_view foldedId) {
  const char* text = reinterpret_cast<const char*>(entry.data() + SiteIndexEntry::id);
  if (strnlen(text, SiteIndexEntry::idSize) != foldedId.size()) return false;
  for (std::size_t i = 0; i < foldedId.size(); ++i) {
    if (FoldAscii(text[i]) != foldedId[i]) return false;
  }
  return true;
}

bool ValidHeaderVersion(int version) { return version != SiteHeaderInfo::kNoHeaderVersion; }

void FillHeaderInfo(ConstBytes header, SiteHeaderInfo& out) {
  out = SiteHeaderInfo{};
  out.supported = kCurrentDatabaseVersion;
  if (header.size() < SiteIndexHeader::size) return;
  out.version = DatabaseVersionFromFloat(ReadF32(header, SiteIndexHeader::version));
  if (out.version > 210) {
    out.part1Width = ReadU8(header, SiteIndexHeader::part1Width);
    out.part2Width = ReadU8(header, SiteIndexHeader::part2Width);
  }
}

}  // namespace

struct CSiteDatabase::Entry {
  std::int64_t position = -1;
  std::array<std::uint8_t, SiteIndexEntry::size> bytes{};
  int DataFileNumber() const { return ReadI16(bytes, SiteIndexEntry::dataFileNumber); }
  std::int32_t DataOffset() const { return ReadI32(bytes, SiteIndexEntry::dataOffset); }
};

CSiteDatabase::CSiteDatabase(SiteSettings settings, LocalCopyEnvironment* localCopy)
    : settings_(std::move(settings)),
      localCopy_(localCopy ? localCopy : &DefaultLocalCopyEnvironment()) {
  PlaceIndex();
}

CSiteDatabase::~CSiteDatabase() { Release(); }

void CSiteDatabase::OpenLoggerDatabase(const std::string& folder, bool copyLocal, std::string_view name,
                                       bool forceLocalCopy) {
  Open(folder, name.empty() ? std::string_view("loggerdb") : name, copyLocal, forceLocalCopy);
  queuedIds_.clear();
}

void CSiteDatabase::OpenZoneDatabase(const std::string& folder, bool copyLocal, std::string_view name) {
  Open(folder, name.empty() ? std::string_view("zonedb") : name, copyLocal, false);
  queuedIds_.clear();
}

void CSiteDatabase::Open(const std::string& folder, std::string_view name, bool copyLocal, bool forceLocalCopy) {
  name_ = std::string(name);
  sharedFolder_ = folder;
  ReleaseImages();
  ReleaseHeldFiles();
  if (copyLocal) {
    CopyToLocalFolder(folder, forceLocalCopy, folder_);
  } else {
    folder_ = folder;
  }
  PlaceIndex();
}

void CSiteDatabase::Close() {
  // A walk stopped early still holds a data file open (shared): let it go before the deletions
  // open that file exclusively.
  ReleaseImages();
  ResolveQueuedIds();
  Release();
}

void CSiteDatabase::Release() {
  ReleaseImages();
  ReleaseHeldFiles();
  name_.clear();
  folder_.clear();
  sharedFolder_.clear();
  PlaceIndex();
}

int CSiteDatabase::CopyToLocalFolder(const std::string& sharedFolder, bool forceLocalCopy, std::string& folderOut) {
  return CopyDatabaseToLocalFolder(sharedFolder, name_, forceLocalCopy, *localCopy_, folderOut);
}

// The index path is made once for the folder and name: a load asks for it once a read.
void CSiteDatabase::PlaceIndex() { indexPath_ = JoinFolder(folder_, name_ + ".idx"); }
std::string CSiteDatabase::DataPath(int number) const { return JoinFolder(folder_, SiteDataFileName(name_, number)); }

// ---- header and reads by id ----------------------------------------------------------------

// A held index keeps the header read first: a load reads its sites as of one moment.
bool CSiteDatabase::ReadHeaderFrom(CSafeStdioFile& index, SiteHeaderInfo& out) {
  const bool held = holdFiles_ && &index == heldIndex_.get();
  const ConstBytes mapped = held ? ConstBytes{} : SettledMapHeader(index);
  if (held && heldHeader_) {
    out = *heldHeader_;
  } else if (!mapped.empty()) {
    FillHeaderInfo(mapped, out);
  } else {
    std::array<std::uint8_t, SiteIndexHeader::size> header{};
    FillHeaderInfo(index.ReadWholeAt(0, header.data(), header.size()) ? ConstBytes(header) : ConstBytes{}, out);
    if (held && ValidHeaderVersion(out.version)) heldHeader_ = out;  // a failed read is made again
  }
  databaseVersion_ = out.version;
  return ValidHeaderVersion(out.version);
}

// The index as its open found it: the reads that follow come after.
FileChangeStamp CSiteDatabase::IndexStamp(CSafeStdioFile& index) {
  auto stampNow = [&index] {
    const struct stat* opened = index.StatAtOpen();
    return opened ? FileChangeStampOf(*opened) : FileChangeStampOf(index.Fd());
  };
  if (!holdFiles_ || &index != heldIndex_.get()) return stampNow();
  if (!heldIndexStamp_) heldIndexStamp_ = stampNow();
  return *heldIndexStamp_;
}

// The header as the map of the index holds it, when the map is of the index as it is now and was
// built from a file that had settled (a later change would have moved its stamp); else none.
ConstBytes CSiteDatabase::SettledMapHeader(CSafeStdioFile& index) {
  if (!indexMap_ || !indexMap_->Settled() || !indexMap_->IsFor(IndexPath(), IndexStamp(index))) return {};
  return indexMap_->Header();
}

int CSiteDatabase::ReadHeader(SiteHeaderInfo& out) {
  CSafeStdioFile index;
  if (!OpenForRead(index, IndexPath())) {
    out = SiteHeaderInfo{};
    databaseVersion_ = out.version;
    return 0;
  }
  return ReadHeaderFrom(index, out) ? 1 : 0;
}

// A caller that asks for the last deleted entry passed needs the pass over the index; any other
// read by id takes one look-up in the caller's map when it has one.
std::int64_t CSiteDatabase::FindEntry(CSafeStdioFile& index, std::string_view id, Entry& entry,
                                      std::int64_t* lastDeletedPosition) {
  if (lastDeletedPosition) *lastDeletedPosition = -1;
  if (indexMap_ && !lastDeletedPosition) return LookUpEntry(index, id, entry);
  return ScanForEntry(index, id, entry, lastDeletedPosition);
}

// One look-up in the caller's map, rebuilt first when the index file changed. A settled map holds
// the file's entries as they are (a later change would have moved the stamp), and so does a map
// read from the held index during the hold (a load reads the database as of one moment: an index
// changed a moment ago is read once a hold, not once a site). Otherwise the entry found is read
// again from the file and must still be the id's and in use; when it is not (the file changed
// within its stamp), the pass over the index decides.
std::int64_t CSiteDatabase::LookUpEntry(CSafeStdioFile& index, std::string_view id, Entry& entry) {
  if (!RefreshIndexMap(index)) return ScanForEntry(index, id, entry, nullptr);
  const bool current = indexMap_->Settled() || (holdFiles_ && &index == heldIndex_.get() && heldMapRead_);
  const std::int64_t position = indexMap_->Find(id);
  if (position < 0) return current ? -1 : ScanForEntry(index, id, entry, nullptr);
  if (current) {
    ConstBytes mapped = indexMap_->EntryAt(position);
    std::copy(mapped.begin(), mapped.end(), entry.bytes.begin());
    entry.position = position;
    return position;
  }
  if (index.ReadWholeAt(position, entry.bytes.data(), entry.bytes.size()) &&
      entry.bytes[SiteIndexEntry::deleted] == 0 && EntryIdIs(entry.bytes, FoldSiteId(id))) {
    entry.position = position;
    return position;
  }
  indexMap_->Clear();
  return ScanForEntry(index, id, entry, nullptr);
}

// False when the index cannot be read whole: the map is then of no use.
bool CSiteDatabase::RefreshIndexMap(CSafeStdioFile& index) {
  const std::string path = IndexPath();
  const FileChangeStamp stamp = IndexStamp(index);
  const bool held = holdFiles_ && &index == heldIndex_.get();
  if (indexMap_->IsFor(path, stamp) && (!held || heldMapRead_ || indexMap_->Settled())) return true;
  const std::size_t size = stamp.size > 0 ? static_cast<std::size_t>(stamp.size) : 0;
  const WholeFile whole = ReadWholeFile(index, size);
  if (!whole.Ok() || whole.bytes.size() != size) return false;
  indexMap_->Build(path, stamp, whole.bytes);
  heldMapRead_ = held;
  return true;
}

std::optional<CSiteIndexMap::Version> CSiteDatabase::CurrentIndexMapVersion() {
  CSafeStdioFile local;
  CSafeStdioFile* index = indexMap_ ? IndexForRead(local) : nullptr;
  if (!index || !RefreshIndexMap(*index)) return std::nullopt;
  const bool current = indexMap_->Settled() || (holdFiles_ && index == heldIndex_.get() && heldMapRead_);
  if (!current) return std::nullopt;
  return indexMap_->CurrentVersion();
}

// Scans the index in large chunks: reads by id pass over most of it. A read that fails, or ends
// before the length the open found, leaves the id undecided.
std::int64_t CSiteDatabase::ScanForEntry(CSafeStdioFile& index, std::string_view id, Entry& entry,
                                         std::int64_t* lastDeletedPosition) {
  constexpr std::size_t kChunk = SiteIndexEntry::size * 2048;
  std::vector<std::uint8_t>& chunk = scanChunk_;
  chunk.resize(kChunk);
  const std::string folded = FoldSiteId(id);
  std::int64_t base = static_cast<std::int64_t>(SiteIndexHeader::size);
  for (;;) {
    const ssize_t n = index.ReadAt(base, chunk.data(), kChunk);
    if (n < 0) return kSiteUnreadable;
    const auto got = static_cast<std::size_t>(n);
    for (std::size_t at = 0; at + SiteIndexEntry::size <= got; at += SiteIndexEntry::size) {
      ConstBytes e = ConstBytes(chunk).subspan(at, SiteIndexEntry::size);
      if (e[SiteIndexEntry::deleted] != 0 && lastDeletedPosition) {
        *lastDeletedPosition = base + static_cast<std::int64_t>(at);
      }
      if (e[SiteIndexEntry::deleted] != 0 || !EntryIdIs(e, folded)) continue;
      std::copy(e.begin(), e.end(), entry.bytes.begin());
      entry.position = base + static_cast<std::int64_t>(at);
      return entry.position;
    }
    if (got < kChunk) return base + n < LengthAtOpen(index) ? kSiteUnreadable : -1;
    base += static_cast<std::int64_t>(kChunk);
  }
}

std::int64_t CSiteDatabase::FindEntry(std::string_view id, std::int64_t* lastDeletedPosition) {
  if (lastDeletedPosition) *lastDeletedPosition = -1;
  CSafeStdioFile index;
  if (!OpenForRead(index, IndexPath())) return kSiteUnreadable;
  Entry entry;
  return FindEntry(index, id, entry, lastDeletedPosition);
}

void CSiteDatabase::HoldFiles(bool hold) {
  holdFiles_ = hold;
  if (!hold) ReleaseHeldFiles();
}

void CSiteDatabase::ReleaseHeldFiles() {
  heldIndex_.reset();
  heldHeader_.reset();
  heldIndexStamp_.reset();
  heldData_.clear();
  heldDataStates_.clear();
  heldMapRead_ = false;
}

// One quick try: a file that did not open within a hold is tried again at the next read, and a
// peer that holds it is never waited out.
bool CSiteDatabase::OpenForRead(CSafeStdioFile& file, const std::string& path) {
  const bool opened = file.TryOpen(path, kReadShared);
  lastOpenCause_ = file.LastCause();
  lastOpenPath_ = path;
  return opened;
}

bool CSiteDatabase::LastOpenHeld() const { return HeldByPeer(lastOpenCause_); }

// The index open for a read by id: the held one, or local opened now; none when it cannot be.
CSafeStdioFile* CSiteDatabase::IndexForRead(CSafeStdioFile& local) {
  if (!holdFiles_) return OpenForRead(local, IndexPath()) ? &local : nullptr;
  if (!heldIndex_) {
    auto index = std::make_unique<CSafeStdioFile>();
    if (!OpenForRead(*index, IndexPath())) return nullptr;
    heldIndex_ = std::move(index);
  }
  return heldIndex_.get();
}

CSafeStdioFile* CSiteDatabase::DataForRead(int number, CSafeStdioFile& local, std::int64_t& size) {
  if (!holdFiles_) {
    if (!OpenForRead(local, DataPath(number))) return nullptr;
    size = LengthAtOpen(local);
    return &local;
  }
  return HeldData(number, size).get();
}

// Each data file is opened once a hold (a load meets a database's data files in any order, and
// reads the database as of one moment); a few are held at a time, so a database of hundreds of
// data files never runs the process out of open files.
std::shared_ptr<CSafeStdioFile> CSiteDatabase::HeldData(int number, std::int64_t& size) {
  constexpr std::size_t kMostHeldDataFiles = 32;
  auto it = heldData_.find(number);
  if (it == heldData_.end()) {
    auto file = std::make_shared<CSafeStdioFile>();
    if (!OpenForRead(*file, DataPath(number))) return nullptr;
    if (heldData_.size() >= kMostHeldDataFiles) heldData_.clear();
    const std::int64_t length = LengthAtOpen(*file);
    it = heldData_.emplace(number, HeldDataFile{std::move(file), length}).first;
  }
  size = it->second.size;
  return it->second.file;
}

// The id has an entry: whatever keeps its record from being read leaves it undecided.
int CSiteDatabase::ReadRecordAt(const Entry& entry, Bytes buffer, std::size_t* storedLength) {
  int number = entry.DataFileNumber();
  if (number < 0 || number > kMaxDataFileNumber) return kSiteUnreadable;
  CSafeStdioFile local;
  std::int64_t size = 0;
  CSafeStdioFile* data = DataForRead(number, local, size);
  if (!data) return kSiteUnreadable;
  const std::optional<std::size_t> length = ReadCheckedRecord(*data, size, entry.DataOffset(), buffer);
  if (!length) return kSiteUnreadable;
  if (storedLength) *storedLength = *length;
  return kSiteFound;
}

int CSiteDatabase::ReadEntryRecord(CSafeStdioFile& index, std::string_view id, Bytes buffer,
                                   std::size_t* storedLength, RecordSource* source) {
  Entry entry;
  const std::int64_t position = FindEntry(index, id, entry);
  if (position < 0) return position == kSiteUnreadable ? kSiteUnreadable : kSiteNotFound;
  if (source) *source = SourceOf(entry);
  return ReadRecordAt(entry, buffer, storedLength);
}

// The entry's place, and its data file's state taken before the record is read.
CSiteDatabase::RecordSource CSiteDatabase::SourceOf(const Entry& entry) {
  return {{entry.DataFileNumber(), entry.DataOffset()}, DataFileStateOf(entry.DataFileNumber())};
}

int CSiteDatabase::FindPlace(std::string_view id, WalkPlace& place) {
  place = {};
  CSafeStdioFile local;
  CSafeStdioFile* index = IndexForRead(local);
  if (!index) return kSiteUnreadable;
  Entry entry;
  const std::int64_t position = FindEntry(*index, id, entry);
  if (position < 0) return position == kSiteUnreadable ? kSiteUnreadable : kSiteNotFound;
  place = {entry.DataFileNumber(), entry.DataOffset()};
  return kSiteFound;
}

CSiteDatabase::DataFileState CSiteDatabase::DataFileStateOf(int number) {
  if (holdFiles_) {
    if (auto known = heldDataStates_.find(number); known != heldDataStates_.end()) return known->second;
  }
  DataFileState state;
  if (number >= 0 && number <= kMaxDataFileNumber) state.stamp = FileChangeStampOfPath(ResolvePathCase(DataPath(number)));
  state.settled = StampIsSettled(state.stamp);
  if (holdFiles_) heldDataStates_.emplace(number, state);
  return state;
}

int CSiteDatabase::ReadRawSite(std::string_view id, Bytes buffer, std::size_t* storedLength) {
  CSafeStdioFile local;
  CSafeStdioFile* index = IndexForRead(local);
  if (!index) return kSiteUnreadable;
  return ReadEntryRecord(*index, id, buffer, storedLength);
}

int CSiteDatabase::ReadSiteCurrentVersion(std::string_view id, Bytes buffer, int& version, int& supported) {
  CSafeStdioFile local;
  CSafeStdioFile* index = IndexForRead(local);
  SiteHeaderInfo header;
  if (!index || !ReadHeaderFrom(*index, header)) return kSiteUnreadable;
  version = header.version;
  supported = header.supported;
  if (version != supported) return kSiteNotFound;
  return ReadEntryRecord(*index, id, buffer, nullptr);
}

// Read once an object; while another program holds defloctn.cfg the built-in defaults serve, and
// the next object reads the file again.
const SiteRecord& CSiteDatabase::DefaultRecord() {
  if (!defaultRecord_) {
    defaultRecord_ = std::make_unique<SiteRecord>();
    LoadDefaultSiteRecord(*defaultRecord_, settings_);
  }
  return *defaultRecord_;
}

void CSiteDatabase::FinishCurrent(Bytes out, std::size_t storedLength) {
  FinishCurrent(out, storedLength, DefaultRecord(), settings_);
}

// Reads nothing but its arguments (normalisation reads the settings and the constant channel type
// table): the planned reads run it side by side.
void CSiteDatabase::FinishCurrent(Bytes out, std::size_t storedLength, const SiteRecord& defaults,
                                  const SiteSettings& settings) {
  if (storedLength < kSiteRecordSize) {
    std::copy(defaults.begin() + storedLength, defaults.end(), out.begin() + storedLength);
  }
  NormaliseSiteRecord(out, settings);
}

int CSiteDatabase::ReadSite(std::string_view id, Bytes out, RecordSource* source) {
  if (source) *source = {};
  if (out.size() < kSiteRecordSize) return -1;
  out = out.first(kSiteRecordSize);
  CSafeStdioFile local;
  CSafeStdioFile* index = IndexForRead(local);
  SiteHeaderInfo header;
  if (!index || !ReadHeaderFrom(*index, header)) return kSiteUnreadable;
  std::size_t length = 0;
  if (header.version == kCurrentDatabaseVersion) {
    const int read = ReadEntryRecord(*index, id, out, &length, source);
    if (read == kSiteFound) FinishCurrent(out, length);
    return read;
  }
  std::vector<std::uint8_t> stored(SiteRecordSize(header.version));
  const int read = ReadEntryRecord(*index, id, stored, &length, source);
  if (read == kSiteFound) ConvertSiteRecord(ConstBytes(stored).first(length), header.version, out, settings_);
  return read;
}

bool CSiteDatabase::PlanRead(std::string_view id, PlannedRead& plan) {
  plan = {};
  CSafeStdioFile unused;
  CSafeStdioFile* index = holdFiles_ ? IndexForRead(unused) : nullptr;
  SiteHeaderInfo header;
  if (!index || !ReadHeaderFrom(*index, header) || header.version != kCurrentDatabaseVersion) return false;
  DefaultRecord();  // made here, read by the planned reads
  Entry entry;
  const std::int64_t position = FindEntry(*index, id, entry);
  if (position == kSiteUnreadable) return false;
  if (position < 0) return true;
  plan.source = SourceOf(entry);
  plan.entry = true;
  const int number = entry.DataFileNumber();
  if (number >= 0 && number <= kMaxDataFileNumber) plan.data = HeldData(number, plan.dataSize);
  return true;
}

int CSiteDatabase::ReadPlanned(const PlannedRead& plan, Bytes out) const {
  if (!plan.data) return plan.entry ? kSiteUnreadable : kSiteNotFound;
  if (out.size() < kSiteRecordSize || !defaultRecord_) return kSiteUnreadable;
  out = out.first(kSiteRecordSize);
  const std::optional<std::size_t> length =
      ReadCheckedRecord(*plan.data, plan.dataSize, plan.source.place.dataOffset, out);
  if (!length) return kSiteUnreadable;
  FinishCurrent(out, *length, *defaultRecord_, settings_);
  return kSiteFound;
}

int CSiteDatabase::ReadZoneRecord(std::string_view id, Bytes out) {
  if (out.size() < ZoneField::recordSize) return -1;
  out = out.first(ZoneField::recordSize);
  CSafeStdioFile local;
  CSafeStdioFile* index = IndexForRead(local);
  SiteHeaderInfo header;
  if (!index || !ReadHeaderFrom(*index, header)) return kSiteUnreadable;
  std::vector<std::uint8_t> stored(header.version == kCurrentDatabaseVersion ? ZoneField::recordSize
                                                                                : ZoneRecordSize(header.version));
  std::size_t length = 0;
  if (const int read = ReadEntryRecord(*index, id, stored, &length); read != kSiteFound) return read;
  std::fill(stored.begin() + static_cast<std::ptrdiff_t>(length), stored.end(), 0);  // a short record reads as zeros
  std::fill(out.begin(), out.end(), 0);
  if (header.version == kCurrentDatabaseVersion) {
    std::copy(stored.begin(), stored.end(), out.begin());
  } else {
    ConvertZoneRecord(stored, header.version, out);
  }
  return 0;
}

// ---- walk ------------------------------------------------------------------------------------

void CSiteDatabase::ReleaseImages() {
  indexImage_ = {};
  haveIndexImage_ = false;
  dataFileNames_.clear();
  walkData_.reset();
  walkDataNumber_ = -1;
}

// The index is read whole; the data files are listed here and read record by record as the
// walk reaches them, each byte once, so memory stays flat however large the database is.
void CSiteDatabase::LoadImages() {
  ReleaseImages();
  CSafeStdioFile indexFile;
  if (OpenForRead(indexFile, IndexPath())) {
    WholeFile index = ReadWholeFile(indexFile);
    if (index.Ok()) indexImage_.bytes = std::move(index.bytes);
  }
  SiteHeaderInfo header;
  FillHeaderInfo(indexImage_.View(), header);
  databaseVersion_ = header.version;
  // A header that holds no version is no database: the walk finds nothing.
  haveIndexImage_ = ValidHeaderVersion(header.version);
  walkMissed_ = !haveIndexImage_;
  if (!haveIndexImage_) return;
  for (const DatabaseFileInfo& f : ListDatabaseFiles(folder_, name_)) {
    int n = SiteDataFileNumber(f.realName, name_);
    if (n < 0) continue;
    if (static_cast<std::size_t>(n) >= dataFileNames_.size()) dataFileNames_.resize(static_cast<std::size_t>(n) + 1);
    dataFileNames_[n] = f.realName;
  }
}

CSafeStdioFile* CSiteDatabase::WalkDataFile(int number, std::int64_t& size) {
  if (number < 0 || static_cast<std::size_t>(number) >= dataFileNames_.size() || dataFileNames_[number].empty()) {
    return nullptr;
  }
  if (walkDataNumber_ != number) {
    walkData_ = std::make_unique<CSafeStdioFile>();
    walkDataNumber_ = number;
    walkDataSize_ = OpenForRead(*walkData_, JoinFolder(folder_, dataFileNames_[number])) ? walkData_->GetLength() : 0;
  }
  size = walkDataSize_;
  return size > 0 ? walkData_.get() : nullptr;
}

int CSiteDatabase::ReadFirstRaw(Bytes buffer, std::size_t* storedLength) {
  LoadImages();
  walkPosition_ = 0;
  return ReadNextRaw(buffer, storedLength);
}

int CSiteDatabase::ReadNextRaw(Bytes buffer, std::size_t* storedLength) {
  if (!haveIndexImage_) {
    ReleaseImages();
    return 0;
  }
  std::size_t position = walkPosition_ ? static_cast<std::size_t>(walkPosition_) : SiteIndexHeader::size;
  ConstBytes index = indexImage_.View();
  for (; FitsIn(index, position, SiteIndexEntry::size); position += SiteIndexEntry::size) {
    ConstBytes entry = index.subspan(position, SiteIndexEntry::size);
    if (entry[SiteIndexEntry::deleted] != 0) continue;
    walkPosition_ = static_cast<std::int64_t>(position + SiteIndexEntry::size);
    const WalkPlace place{ReadI16(entry, SiteIndexEntry::dataFileNumber), ReadI32(entry, SiteIndexEntry::dataOffset)};
    if (knownRecord_ && knownRecord_(place)) continue;
    std::int64_t size = 0;
    CSafeStdioFile* data = WalkDataFile(place.dataFileNumber, size);
    const std::optional<std::size_t> length =
        data ? ReadCheckedRecord(*data, size, place.dataOffset, buffer) : std::nullopt;
    if (!length) {
      walkMissed_ = true;
      continue;
    }
    if (storedLength) *storedLength = *length;
    lastWalkPlace_ = place;
    return 1;
  }
  ReleaseImages();
  return 255;
}

int CSiteDatabase::NextWalkRecord(Bytes out) {
  std::size_t length = 0;
  if (databaseVersion_ == kCurrentDatabaseVersion) {
    int r = ReadNextRaw(out.first(kSiteRecordSize), &length);
    if (r == 1) FinishCurrent(out, length);
    return r;
  }
  std::vector<std::uint8_t> stored(SiteRecordSize(databaseVersion_));
  int r = ReadNextRaw(stored, &length);
  if (r == 1) ConvertSiteRecord(ConstBytes(stored).first(length), databaseVersion_, out, settings_);
  return r;
}

int CSiteDatabase::ReadFirstSite(Bytes out) {
  if (out.size() < kSiteRecordSize) return 0;
  LoadImages();
  walkPosition_ = 0;
  return ReadNextSite(out);
}

int CSiteDatabase::ReadNextSite(Bytes out) {
  if (out.size() < kSiteRecordSize) return 0;
  for (;;) {
    int r = NextWalkRecord(out);
    if (r != 1) {
      ResolveQueuedIds();
      return r == 0 ? 0 : -1;
    }
    std::string id = SiteId(out);
    if (id.size() == 7) return 1;
    QueueId(id);
  }
}

// ---- changes ---------------------------------------------------------------------------------

int CSiteDatabase::DeleteSite(std::string_view id) {
  ReleaseHeldFiles();  // our own shared hold would refuse the exclusive opens below
  // One quick try each: an id left in the database while a peer reads it is met by a later walk.
  CSafeStdioFile index, names;
  if (!index.TryOpen(IndexPath(), kUpdateExclusive)) return 255;
  if (!names.TryOpen(JoinFolder(folder_, name_ + ".nmx"), kUpdateExclusive)) return 255;
  Entry entry;
  if (FindEntry(index, id, entry) < 0) return 255;
  entry.bytes[SiteIndexEntry::deleted] = 1;
  WriteAt(index, entry.position, entry.bytes);

  CSafeStdioFile data;
  int number = entry.DataFileNumber();
  std::int64_t offset = entry.DataOffset();
  if (number >= 0 && offset >= 0 && data.TryOpen(DataPath(number), kUpdateExclusive)) {
    std::array<std::uint8_t, SiteDataHeader::size> header{};
    if (data.Seek(offset, SEEK_SET) == offset && ReadExactly(data, header.data(), header.size())) {
      header[SiteDataHeader::deleted] = 1;
      WriteAt(data, offset, header);
      std::int64_t nameOffset = ReadI32(header, SiteDataHeader::nameOffset);
      std::array<std::uint8_t, SiteNameRecord::size> name{};
      if (nameOffset >= 0 && names.Seek(nameOffset, SEEK_SET) == nameOffset &&
          ReadExactly(names, name.data(), name.size())) {
        name[SiteNameRecord::deleted] = 1;
        WriteAt(names, nameOffset, name);
      }
    }
  }
  data.Close();
  names.Close();
  index.Close();
  TouchUpdateMarker();
  return 0;
}

void CSiteDatabase::TouchUpdateMarker() {
  std::string path = JoinFolder(folder_, name_ + ".upd");
  DeleteFileIfPresent(path, true);
  CSafeStdioFile marker;
  if (marker.TryOpen(path, kMarkerCreate)) marker.Close();
}

void CSiteDatabase::QueueId(std::string_view id) { queuedIds_.emplace_back(id); }

void CSiteDatabase::ResolveQueuedIds() {
  std::vector<std::string> ids;
  ids.swap(queuedIds_);
  for (const std::string& id : ids) DeleteQueuedId(id);
}

void CSiteDatabase::DeleteQueuedId(const std::string& id) {
  SiteHeaderInfo header;
  if (ReadHeader(header) && header.version == kCurrentDatabaseVersion) DeleteSite(id);
  if (folder_ != sharedFolder_) {
    // The walk ran on the local copy: the shared database loses the record as well.
    CSiteDatabase shared(settings_, localCopy_);
    shared.OpenLoggerDatabase(sharedFolder_, false, name_);
    if (shared.ReadHeader(header) && header.version == kCurrentDatabaseVersion) shared.DeleteSite(id);
    shared.Close();
  }
  if (!SiteIdFitsAPath(id)) return;  // no folder of it can lie below the data folder
  RemoveFolder(BuildSiteFilePathForId(sharedFolder_, id, settings_));
  RemoveGroupFolderUnlessZoned(id);
}

// The group folder goes too unless the zone database still holds the group; a held group's
// folder is kept, made again when missing.
void CSiteDatabase::RemoveGroupFolderUnlessZoned(const std::string& id) {
  std::string part1 = id;
  const std::string group = BuildSiteFileName(sharedFolder_, part1, settings_);
  const std::string& base = sharedFolder_.empty() ? settings_.dataFolder : sharedFolder_;
  std::string zoneId = id;
  const std::string zoneGroup = BuildSiteFileName(base, zoneId, settings_);
  std::array<std::uint8_t, ZoneField::recordSize> zone{};
  const bool held = !id.empty() && ReadZoneRecordIn(base, zoneId, zone, settings_) == 0;
  if (!held || EnsureSiteFolder(zoneGroup) != 0) RemoveFolder(group);
}

int CSiteDatabase::ReadZoneRecordIn(const std::string& folder, std::string_view id, Bytes out,
                                    const SiteSettings& settings) {
  CSiteDatabase zones(settings);
  zones.OpenZoneDatabase(folder, false);
  const int found = zones.ReadZoneRecord(id, out);
  zones.Release();
  return found;
}

}  // namespace korv
