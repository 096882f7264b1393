/*
 * Builds a whole site database in memory from the items given to Add and writes it as an index,
 * numbered data files, a name file and an empty change marker. Each item gives one index entry,
 * one header and record in its data file, and one name record, all in the order the items were
 * added. Because of that order, item i's name record lies at i*68, and its data offset is the
 * total size of the earlier items in the same data file. Every byte image is built from items_
 * when it is asked for.
 */
#include "store/sites/SiteDatabaseWriter.h"

#include <set>

#include "store/files/FixedText.h"
#include "store/files/FolderJoin.h"
#include "store/files/SafeStdioFile.h"
#include "store/sites/SiteDatabaseFormat.h"

namespace korv {

namespace {

constexpr unsigned kCreate = FileMode::modeCreate | FileMode::modeWrite | FileMode::shareExclusive |
                             FileMode::typeBinary;

// An empty byte vector skips the write and leaves an empty file, which is how the change marker is
// made. The result is false when the open or the write fails.
bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  CSafeStdioFile file;
  if (!file.Open(path, kCreate)) return false;
  bool ok = bytes.empty() || file.Write(bytes.data(), bytes.size());
  file.Close();
  return ok;
}

void Append(std::vector<std::uint8_t>& out, ConstBytes bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

}  // namespace

CSiteDatabaseWriter::CSiteDatabaseWriter(std::string folder, std::string name)
    : folder_(std::move(folder)), name_(std::move(name)) {}

// The division is done in double, so 310 is stored as 3.1f.
void CSiteDatabaseWriter::SetVersion(int version) { versionFloat_ = static_cast<float>(version / 100.0); }

void CSiteDatabaseWriter::SetWidths(std::uint8_t part1, std::uint8_t part2) {
  part1Width_ = part1;
  part2Width_ = part2;
}

void CSiteDatabaseWriter::Add(std::string_view id, ConstBytes record, const SiteEntryOptions& options) {
  items_.push_back({std::string(id), std::vector<std::uint8_t>(record.begin(), record.end()), options});
}

// Only earlier items in the same data file count. For example, records of 100 and 200 bytes in
// file 0 put a third item of file 0 at (20+100)+(20+200)=340.
std::int32_t CSiteDatabaseWriter::DataOffsetOf(std::size_t item) const {
  std::size_t offset = 0;
  for (std::size_t i = 0; i < item; ++i) {
    if (items_[i].options.dataFileNumber == items_[item].options.dataFileNumber) {
      offset += SiteDataHeader::size + items_[i].record.size();
    }
  }
  return static_cast<std::int32_t>(offset);
}

std::vector<std::uint8_t> CSiteDatabaseWriter::IndexBytes() const {
  // The header stays zero apart from the two widths and the version, and entry i follows at
  // 132+24*i.
  std::vector<std::uint8_t> out(SiteIndexHeader::size, 0);
  WriteU8(out, SiteIndexHeader::part1Width, part1Width_);
  WriteU8(out, SiteIndexHeader::part2Width, part2Width_);
  WriteF32(out, SiteIndexHeader::version, versionFloat_);
  for (std::size_t i = 0; i < items_.size(); ++i) {
    const Item& item = items_[i];
    std::array<std::uint8_t, SiteIndexEntry::size> entry{};
    // indexId lets the index name a site differently from the name file.
    const std::string& id = item.options.indexId.empty() ? item.id : item.options.indexId;
    WriteFixedText(entry, SiteIndexEntry::id, SiteIndexEntry::idSize, id);
    WriteI16(entry, SiteIndexEntry::dataFileNumber, static_cast<std::int16_t>(item.options.dataFileNumber));
    WriteI32(entry, SiteIndexEntry::dataOffset, DataOffsetOf(i));
    WriteU8(entry, SiteIndexEntry::deleted, item.options.deleted ? 1 : 0);
    Append(out, entry);
  }
  return out;
}

std::vector<std::uint8_t> CSiteDatabaseWriter::DataFileBytes(int number) const {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    const Item& item = items_[i];
    if (item.options.dataFileNumber != number) continue;
    std::array<std::uint8_t, SiteDataHeader::size> header{};
    // The first header field is the item's position among all items, not within its own file.
    WriteI32(header, 0, static_cast<std::int32_t>(i));
    WriteI32(header, SiteDataHeader::length, static_cast<std::int32_t>(item.record.size()));
    // This matches NameFileBytes, which writes one 68-byte name record per item in the same order.
    WriteI32(header, SiteDataHeader::nameOffset, static_cast<std::int32_t>(i * SiteNameRecord::size));
    WriteU8(header, SiteDataHeader::deleted, item.options.deleted ? 1 : 0);
    WriteU16(header, SiteDataHeader::check,
             static_cast<std::uint16_t>(SiteRecordSum(item.record) + item.options.checkDelta));
    Append(out, header);
    Append(out, item.record);
  }
  return out;
}

std::vector<std::uint8_t> CSiteDatabaseWriter::NameFileBytes() const {
  std::vector<std::uint8_t> out;
  for (const Item& item : items_) {
    std::array<std::uint8_t, SiteNameRecord::size> name{};
    WriteFixedText(name, 0, SiteIndexEntry::idSize, item.id);
    WriteU8(name, SiteNameRecord::deleted, item.options.deleted ? 1 : 0);
    Append(out, name);
  }
  return out;
}

bool CSiteDatabaseWriter::Write() const {
  // Data file 0 is always written, even when no item uses it.
  std::set<int> numbers{0};
  for (const Item& item : items_) numbers.insert(item.options.dataFileNumber);
  bool ok = WriteFile(JoinFolder(folder_, name_ + ".idx"), IndexBytes());
  for (int n : numbers) {
    // Numbers outside 0 to 999 still get index entries but no data file. Putting ok after && means
    // a failure does not stop the remaining files from being written.
    if (n >= 0 && n <= kMaxDataFileNumber) ok = WriteFile(JoinFolder(folder_, SiteDataFileName(name_, n)), DataFileBytes(n)) && ok;
  }
  ok = WriteFile(JoinFolder(folder_, name_ + ".nmx"), NameFileBytes()) && ok;
  // The change marker is written last, after every other file.
  return WriteFile(JoinFolder(folder_, name_ + ".upd"), {}) && ok;
}

}  // namespace korv
