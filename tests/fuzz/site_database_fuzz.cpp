// Random bytes as a site database: the first input bytes choose a version and whether the data
// headers' checks are made to fit, the rest is split into an index and two data files. Opening,
// the header, every read by id, the walk (with its deletions of odd ids) and a zone read must
// stay inside their buffers and end.

#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "store/files/ByteIO.h"
#include "store/files/FixedText.h"
#include "store/sites/SiteDatabase.h"
#include "store/sites/SiteDatabaseFormat.h"
#include "store/files/SafeStdioFile.h"
#include "tests/fuzz/FuzzFiles.h"

namespace {

using namespace korv;

// Indexed by the low four bits of byte 0, so values 10 to 15 keep whatever version the input bytes
// already hold; a chosen entry is written as a float after dividing by 100, e.g. 250 becomes 2.5.
constexpr int kVersions[] = {100, 120, 200, 210, 220, 230, 240, 250, 300, 310};

// Gives every entry that points inside data file 0 a check that fits its record, so inputs reach
// the conversions and not only the check.
void FixChecks(const std::vector<std::uint8_t>& index, std::vector<std::uint8_t>& data) {
  // Only whole entries after the header are visited; an entry is skipped if it names another data
  // file, has a negative offset, or if its data header or record does not lie whole in file 0.
  for (std::size_t at = SiteIndexHeader::size; at + SiteIndexEntry::size <= index.size(); at += SiteIndexEntry::size) {
    std::int32_t offset = ReadI32(index, at + SiteIndexEntry::dataOffset);
    if (ReadI16(index, at + SiteIndexEntry::dataFileNumber) != 0 || offset < 0) continue;
    std::size_t start = static_cast<std::size_t>(offset);
    if (!FitsIn(data, start, SiteDataHeader::size)) continue;
    std::int32_t length = ReadI32(data, start + SiteDataHeader::length);
    if (length < 0 || !FitsIn(data, start + SiteDataHeader::size, static_cast<std::size_t>(length))) continue;
    ConstBytes record = ConstBytes(data).subspan(start + SiteDataHeader::size, static_cast<std::size_t>(length));
    // The sum is cut to 16 bits to fill the check field.
    WriteU16(data, start + SiteDataHeader::check, static_cast<std::uint16_t>(SiteRecordSum(record)));
  }
}

// Both databases are built from the same input, so the logger and zone files hold the same bytes.
void WriteDatabase(const std::string& folder, const std::string& name, const std::uint8_t* data, std::size_t size) {
  std::uint8_t mode = size > 0 ? data[0] : 0;
  // Bytes 1 and 2 give the split point. For example, with size 10 and bytes 0x05, 0x00: split is 5
  // % 8 = 5 and restSize is 7. The index then gets 5 bytes, file 0 gets 2, and file 1 gets the
  // last 1.
  std::size_t split = size > 2 ? (data[1] | (data[2] << 8)) % (size - 2) : 0;
  const std::uint8_t* rest = size > 3 ? data + 3 : data;
  std::size_t restSize = size > 3 ? size - 3 : 0;
  // Keeps split within restSize; when size is 3 or less, restSize is 0 and every file is empty.
  split = restSize ? split % (restSize + 1) : 0;
  std::vector<std::uint8_t> index(rest, rest + split);
  std::vector<std::uint8_t> file0(rest + split, rest + restSize);
  std::vector<std::uint8_t> file1(file0.begin() + static_cast<std::ptrdiff_t>(file0.size() / 2), file0.end());
  // The version is forced only when the index is long enough to hold its header.
  if ((mode & 0x0F) < std::size(kVersions) && index.size() >= SiteIndexHeader::size) {
    WriteF32(index, SiteIndexHeader::version, static_cast<float>(kVersions[mode & 0x0F] / 100.0));
  }
  if (mode & 0x10) FixChecks(index, file0);
  fuzz::WriteWholeFile(folder + "/" + name + ".idx", index.data(), index.size());
  fuzz::WriteWholeFile(folder + "/" + name + ".000", file0.data(), file0.size());
  fuzz::WriteWholeFile(folder + "/" + name + ".001", file1.data(), file1.size());
  // The .nmx file gets the same bytes as data file 1.
  fuzz::WriteWholeFile(folder + "/" + name + ".nmx", file1.data(), file1.size());
}

std::vector<std::string> IndexIds(const std::string& folder, const std::string& name) {
  std::vector<std::string> ids;
  CSafeStdioFile index;
  if (!index.Open(folder + "/" + name + ".idx", FileMode::modeRead | FileMode::typeBinary)) return ids;
  std::array<std::uint8_t, SiteIndexEntry::size * 4> entries{};
  // At most four entries right after the header are read. A short file gives n of zero or less, or
  // a part entry, and the loop takes only whole entries.
  ssize_t n = ::pread(index.Fd(), entries.data(), entries.size(), SiteIndexHeader::size);
  for (std::size_t at = 0; n > 0 && at + SiteIndexEntry::size <= static_cast<std::size_t>(n); at += SiteIndexEntry::size) {
    ids.push_back(ReadFixedText(entries, at, SiteIndexEntry::idSize));
  }
  return ids;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // This runs once per process, before any database is opened. It makes file retries skip their
  // sleep and sends the error log into the scratch folder.
  static const std::string& folder = [] () -> const std::string& {
    DefaultFileEnvironment().sleep = [](std::chrono::milliseconds) {};
    DefaultFileEnvironment().errorLogPath = fuzz::ScratchFolder() + "/FileErrors.txt";
    return fuzz::ScratchFolder();
  }();
  WriteDatabase(folder, "loggerdb", data, size);
  WriteDatabase(folder, "zonedb", data, size);

  SiteSettings settings;
  settings.dataFolder = folder;
  settings.workingFolder = folder;
  settings.localSeconds = [] { return ProgramSeconds{1700000000}; };
  auto record = std::make_unique<SiteRecord>();

  CSiteDatabase db(settings);
  db.OpenLoggerDatabase(folder, false);
  SiteHeaderInfo header;
  db.ReadHeader(header);
  for (const std::string& id : IndexIds(folder, "loggerdb")) {
    db.ReadSite(id, *record);
    std::array<std::uint8_t, 200> small{};
    db.ReadRawSite(id, small);
  }
  int walked = 0;
  // The cap of 64 ends the walk even if the chain of records loops; the walk goes on only while a
  // read answers 1.
  for (int r = db.ReadFirstSite(*record); r == 1 && walked < 64; r = db.ReadNextSite(*record)) ++walked;
  db.Close();

  CSiteDatabase zones(settings);
  zones.OpenZoneDatabase(folder, false);
  std::array<std::uint8_t, 49> zone{};
  for (const std::string& id : IndexIds(folder, "zonedb")) zones.ReadZoneRecord(id, zone);
  zones.Release();
  return 0;
}
