/*
 * Tests CSiteDatabase, the reader of a site database stored as an index file (.idx), numbered data
 * files (.000, .001, ...) and a name file (.nmx). The files come from CSiteDatabaseWriter or are
 * laid out byte by byte. The fixture writes the files first and then opens a new reader for each
 * Read or Walk, so each check sees only what is on disk. The offsets the tests probe follow one
 * layout: a 132-byte index header; 24-byte entries with a deletion mark at byte 22; a 20-byte
 * header before each data record with a mark at byte 16; and 68-byte name entries marked at byte
 * 66.
 */
#include "store/sites/SiteDatabase.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "store/files/FixedText.h"
#include "store/files/SafeStdioFile.h"
#include "store/sites/SiteDatabaseFormat.h"
#include "store/sites/SiteDatabaseWriter.h"
#include "store/sites/SiteList.h"
#include "store/sites/SiteRecordLayouts.h"
#include "store/support/ScratchFolder.h"
#include "store/support/SiteFixtures.h"

namespace korv {
namespace {

using test::MakeSite;
using test::ScratchFolder;
using test::TestSiteSettings;

// Turns a file's text into bytes, so that whole files can be compared with EXPECT_EQ.
std::vector<std::uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }
bool Exists(const std::string& path) { return std::filesystem::exists(path); }

class SiteDatabaseTest : public ::testing::Test {
 protected:
  ScratchFolder dir;
  SiteSettings settings = TestSiteSettings(dir.Path());
  // Tests add sites to this writer and call Write to lay down loggerdb's files in the scratch
  // folder.
  CSiteDatabaseWriter writer{dir.Path(), "loggerdb"};
  // Kept on the heap; every read and walk of the fixture fills this one record.
  std::unique_ptr<SiteRecord> out = std::make_unique<SiteRecord>();
  bool walkMissed = false;  // the last Walk passed by records it could not read

  void SetUp() override {
    // Swaps the file environment's sleep for one that returns at once, so waits the reader makes
    // through the environment cost no time.
    DefaultFileEnvironment().sleep = [](std::chrono::milliseconds) {};
  }
  void AddSite(const std::string& id, const std::string& description = {}, SiteEntryOptions options = {}) {
    // MakeSite builds a full record for the id and description from the settings; the options
    // choose deletion, a damaged check or another data file.
    writer.Add(id, *MakeSite(settings, id, description), options);
  }
  int Read(const std::string& id) {
    // A new reader for each call, closed before returning, so every read sees the files as they
    // are on disk at that moment.
    CSiteDatabase db(settings);
    db.OpenLoggerDatabase(dir.Path(), false);
    int r = db.ReadSite(id, *out);
    db.Close();
    return r;
  }
  std::vector<std::string> Walk(const std::string& folder) {
    std::vector<std::string> ids;
    CSiteDatabase db(settings);
    db.OpenLoggerDatabase(folder, false);
    // ReadFirstSite and ReadNextSite give 1 for each record they produce, and any other value ends
    // the walk; WalkMissedSites is read before Close.
    for (int r = db.ReadFirstSite(*out); r == 1; r = db.ReadNextSite(*out)) ids.push_back(SiteId(*out));
    walkMissed = db.WalkMissedSites();
    db.Close();
    return ids;
  }
  std::vector<std::string> Walk() { return Walk(dir.Path()); }
  std::uint8_t FileByte(const std::string& name, std::size_t at) {
    std::string bytes = dir.Read(name);
    // 0xEE stands for a position past the end of the file, so it differs from the 0 and 1 marks
    // the tests look for.
    return at < bytes.size() ? static_cast<std::uint8_t>(bytes[at]) : 0xEE;
  }
};

// A one-record database laid out by hand, so that the reader and the writer are both held to
// the bytes and not only to each other.
TEST_F(SiteDatabaseTest, HandBuiltDatabaseIsReadAndMatchesTheWriter) {
  auto site = MakeSite(settings, "ABCD123", "Reservoir", "01234 567890");
  // The 132-byte index header holds the two widths at bytes 122 and 123 and the version as a
  // little-endian float at bytes 124 to 127; every other byte is zero.
  std::vector<std::uint8_t> index(132, 0);
  index[122] = 5;
  index[123] = 2;
  const std::uint8_t version[4] = {0x66, 0x66, 0x46, 0x40};  // 3.10f
  std::copy(version, version + 4, index.begin() + 124);
  std::vector<std::uint8_t> entry(24, 0);
  std::memcpy(entry.data(), "ABCD123", 7);
  index.insert(index.end(), entry.begin(), entry.end());  // file 0, offset 0, in use

  std::vector<std::uint8_t> data(20, 0);
  // The data header holds this value as a 16-bit little-endian number at bytes 4 and 5.
  data[4] = 12476 & 0xFF;
  data[5] = 12476 >> 8;
  int sum = 0;
  // The check sums the record's bytes taken as signed, so 0xFF counts as -1; the low 16 bits of
  // the sum go at bytes 18 and 19, low byte first.
  for (std::uint8_t b : *site) sum += static_cast<std::int8_t>(b);
  data[18] = static_cast<std::uint8_t>(sum & 0xFF);
  data[19] = static_cast<std::uint8_t>((sum >> 8) & 0xFF);
  data.insert(data.end(), site->begin(), site->end());
  // One 68-byte name entry, with the id at its start.
  std::vector<std::uint8_t> names(68, 0);
  std::memcpy(names.data(), "ABCD123", 7);

  writer.SetWidths(5, 2);
  writer.Add("ABCD123", *site);
  // The writer must give exactly these bytes, and below the reader must read them, so the writer
  // and the reader cannot drift apart together.
  EXPECT_EQ(writer.IndexBytes(), index);
  EXPECT_EQ(writer.DataFileBytes(0), data);
  EXPECT_EQ(writer.NameFileBytes(), names);

  dir.Write("loggerdb.idx", std::string(index.begin(), index.end()));
  dir.Write("loggerdb.000", std::string(data.begin(), data.end()));
  dir.Write("loggerdb.nmx", std::string(names.begin(), names.end()));
  CSiteDatabase db(settings);
  db.OpenLoggerDatabase(dir.Path(), false);
  SiteHeaderInfo header;
  EXPECT_EQ(db.ReadHeader(header), 1);
  EXPECT_EQ(header.version, 310);
  EXPECT_EQ(header.supported, 310);
  EXPECT_EQ(header.part1Width, 5);
  EXPECT_EQ(header.part2Width, 2);
  ASSERT_EQ(db.ReadSite("ABCD123", *out), 0);
  EXPECT_EQ(*out, *site);
  // A lowercase id finds the same site, while a prefix of the id gives -1, not found.
  EXPECT_EQ(db.ReadSite("abcd123", *out), 0);
  EXPECT_EQ(db.ReadSite("ABCD12", *out), -1);
}

// The editor may be rewriting the record: a read by id cannot tell the site, which is not taken
// for one the database does not hold.
TEST_F(SiteDatabaseTest, WrongCheckCannotBeReadByIdAndIsSkippedByTheWalk) {
  AddSite("GOOD001", "good");
  // DamagedCheck writes the record with a check that does not match its bytes.
  AddSite("BAD0001", "bad", test::DamagedCheck());
  AddSite("GOOD002", "good too", test::InDataFile(1));
  ASSERT_TRUE(writer.Write());
  EXPECT_EQ(Read("GOOD001"), kSiteFound);
  EXPECT_EQ(SiteDescription(*out), "good");
  // A bad check is reported as unreadable, not as kSiteNotFound, so a caller does not take the
  // site for one the database lacks.
  EXPECT_EQ(Read("BAD0001"), kSiteUnreadable);
  EXPECT_EQ(Read("GOOD002"), kSiteFound);
  EXPECT_EQ(Read("NOPE001"), kSiteNotFound);
  EXPECT_EQ(Walk(), (std::vector<std::string>{"GOOD001", "GOOD002"}));
  EXPECT_TRUE(walkMissed);
  // Entry 1 is BAD0001; byte 22 of that entry, the deletion mark, stays 0.
  EXPECT_EQ(FileByte("loggerdb.idx", 132 + 24 + 22), 0);  // a damaged record is not deleted
}

TEST_F(SiteDatabaseTest, DeletedDuplicateEntryIsPassedOver) {
  AddSite("TWIN001", "old", test::DeletedEntry());
  AddSite("TWIN001", "new");
  ASSERT_TRUE(writer.Write());
  // The first TWIN001 entry is marked deleted, so the lookup passes over it and finds the second,
  // as the description "new" shows.
  EXPECT_EQ(Read("TWIN001"), 0);
  EXPECT_EQ(SiteDescription(*out), "new");
  EXPECT_EQ(Walk(), std::vector<std::string>{"TWIN001"});
}

struct LastDeletedCase {
  const char* name;
  std::vector<int> deleted;  // entry numbers marked deleted
  int match;                 // entry number of the id looked for; -1: an id not in the index
  std::int64_t lastDeleted;  // entry number reported; -1: none
};
void PrintTo(const LastDeletedCase& c, std::ostream* os) { *os << c.name; }

// Uses the fixture's writer and folder, with a LastDeletedCase as the parameter.
class FindEntryLastDeleted : public SiteDatabaseTest, public ::testing::WithParamInterface<LastDeletedCase> {};

// Entries are small records: only their positions in the index matter here. 2,100 entries run
// past the first block that a scan reads at once.
TEST_P(FindEntryLastDeleted, ReportsTheLastDeletedEntryPassed) {
  const LastDeletedCase& c = GetParam();
  const std::vector<std::uint8_t> record(16, 1);
  for (int i = 0; i < 2100; ++i) {
    SiteEntryOptions options;
    options.deleted = std::find(c.deleted.begin(), c.deleted.end(), i) != c.deleted.end();
    // The ids run from S000000 to S002099: for entry 7, 1000000 + 7 gives "1000007", and dropping
    // its first digit leaves "000007".
    writer.Add("S" + std::to_string(1000000 + i).substr(1), record, options);
  }
  ASSERT_TRUE(writer.Write());
  // Entry n lies at byte 132 + 24n of the index; -1 is kept as -1, meaning none or not found.
  auto position = [](int entry) { return entry < 0 ? -1 : 132 + 24 * static_cast<std::int64_t>(entry); };
  // The lowercase s shows that FindEntry matches an id whatever its case.
  const std::string id = c.match < 0 ? "NOSUCH1" : "s" + std::to_string(1000000 + c.match).substr(1);

  CSiteDatabase db(settings);
  db.OpenLoggerDatabase(dir.Path(), false);
  // Starts at a value that no case expects, so the check below fails unless FindEntry writes the
  // out parameter every time, even when it passes no deleted entry.
  std::int64_t lastDeleted = 12345;
  EXPECT_EQ(db.FindEntry(id, &lastDeleted), position(c.match));
  EXPECT_EQ(lastDeleted, position(c.lastDeleted));
  // Without the out parameter, FindEntry gives the same position.
  EXPECT_EQ(db.FindEntry(id), position(c.match));
}

// In LastBeforeTheMatch, entries 1 and 3 lie before entry 7 and entry 9 lies after it, so 3 is
// reported. When the id is missing, the scan runs to the end and reports the last deleted entry of
// the whole index.
INSTANTIATE_TEST_SUITE_P(Cases, FindEntryLastDeleted,
                         ::testing::Values(LastDeletedCase{"NoneDeleted", {}, 7, -1},
                                           LastDeletedCase{"OnlyAfterTheMatch", {9, 10}, 7, -1},
                                           LastDeletedCase{"LastBeforeTheMatch", {1, 3, 9}, 7, 3},
                                           LastDeletedCase{"InTheSecondBlock", {5, 2050, 2060}, 2080, 2060},
                                           LastDeletedCase{"NotFoundGivesTheLastOfAll", {5, 2099}, -1, 2099},
                                           LastDeletedCase{"NotFoundNoneDeleted", {}, -1, -1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SiteDatabaseTest, WalkRemovesOddIdsAndTheirEmptyFolders) {
  AddSite("ABCD123");
  AddSite("ABC12");
  AddSite("WXYZ9876");  // eight characters fill the id field without a terminator
  AddSite("EFGH456");
  ASSERT_TRUE(writer.Write());
  // Folders for the odd ids: the one for ABC12 is empty, and the one for WXYZ9876 holds a file.
  std::filesystem::create_directories(dir / "RABC1___/RABC12");
  std::filesystem::create_directories(dir / "RWXYZ___/RWXYZ9876");
  dir.Write("RWXYZ___/RWXYZ9876/data.bin", "x");
  // The update marker is removed so that its return below shows the walk made it again after
  // changing the database.
  std::filesystem::remove(dir / "loggerdb.upd");

  // ABC12 and WXYZ9876 are not seven characters long, so the walk leaves them out and marks them
  // deleted.
  EXPECT_EQ(Walk(), (std::vector<std::string>{"ABCD123", "EFGH456"}));

  // Entries 1 and 2 are the odd ids, and each one is marked in all three files.
  for (int entry : {1, 2}) {
    EXPECT_EQ(FileByte("loggerdb.idx", 132 + 24 * entry + 22), 1) << entry;
    // Every record before these is full size, so record n's 20-byte header starts at n times (20 +
    // kSiteRecordSize).
    std::size_t dataOffset = (20 + kSiteRecordSize) * entry;
    EXPECT_EQ(FileByte("loggerdb.000", dataOffset + 16), 1) << entry;
    EXPECT_EQ(FileByte("loggerdb.nmx", 68 * entry + 66), 1) << entry;
  }
  EXPECT_EQ(FileByte("loggerdb.idx", 132 + 22), 0);
  EXPECT_EQ(FileByte("loggerdb.idx", 132 + 24 * 3 + 22), 0);
  EXPECT_TRUE(Exists(dir / "loggerdb.upd"));
  EXPECT_FALSE(Exists(dir / "RABC1___"));       // empty site and group folders go
  EXPECT_TRUE(Exists(dir / "RWXYZ___/RWXYZ9876"));  // a folder with files stays
  // A second walk over the files already marked gives the same ids.
  EXPECT_EQ(Walk(), (std::vector<std::string>{"ABCD123", "EFGH456"}));
}

TEST_F(SiteDatabaseTest, StoppingAWalkEarlyResolvesAtClose) {
  AddSite("ABCD123");
  AddSite("ODD");
  AddSite("EFGH456");
  ASSERT_TRUE(writer.Write());
  CSiteDatabase db(settings);
  db.OpenLoggerDatabase(dir.Path(), false);
  ASSERT_EQ(db.ReadFirstSite(*out), 1);
  ASSERT_EQ(db.ReadNextSite(*out), 1);
  // After two records, the walk has met ODD and queued it but has not yet marked it in the index.
  EXPECT_EQ(db.QueuedIds(), std::vector<std::string>{"ODD"});
  EXPECT_EQ(FileByte("loggerdb.idx", 132 + 24 + 22), 0);
  db.Close();
  // All three marks: the walk must not still hold the data file when Close deletes.
  EXPECT_EQ(FileByte("loggerdb.idx", 132 + 24 + 22), 1);
  EXPECT_EQ(FileByte("loggerdb.000", 20 + kSiteRecordSize + 16), 1);
  EXPECT_EQ(FileByte("loggerdb.nmx", 68 + 66), 1);
}

TEST_F(SiteDatabaseTest, OlderDatabaseIsNeverChangedByTheWalk) {
  writer.SetVersion(300);
  // This record keeps its default id, which the walk below gives back as seven spaces.
  writer.Add("ABCD123", OldSiteRecordDefaults(*FindSiteLayout(300), settings));
  std::vector<std::uint8_t> odd = OldSiteRecordDefaults(*FindSiteLayout(300), settings);
  WriteFixedText(odd, SiteField::id, 8, "AB12");
  // AB12 is an odd id, which a walk of a current database would delete.
  writer.Add("AB12", odd);
  ASSERT_TRUE(writer.Write());
  std::vector<std::uint8_t> before = Bytes(dir.Read("loggerdb.idx"));
  std::filesystem::create_directories(dir / "RAB12___/RAB12");
  EXPECT_EQ(Walk(), std::vector<std::string>{"       "});
  // The index of a version 300 database stays the same byte for byte, though the empty folder for
  // AB12 is still removed.
  EXPECT_EQ(Bytes(dir.Read("loggerdb.idx")), before);
  EXPECT_FALSE(Exists(dir / "RAB12___"));
}

TEST_F(SiteDatabaseTest, NotANumberOrAbsurdVersionIsNoDatabase) {
  AddSite("ABCD123");
  // Each value is written in turn as the header's version float, and none of them becomes a
  // version the reader accepts.
  for (float v : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 1e30f}) {
    writer.SetVersionFloat(v);
    ASSERT_TRUE(writer.Write());
    CSiteDatabase db(settings);
    db.OpenLoggerDatabase(dir.Path(), false);
    SiteHeaderInfo header;
    EXPECT_EQ(db.ReadHeader(header), 0) << v;
    // -100 is the version reported when there is no usable database, as with the missing index
    // below.
    EXPECT_EQ(header.version, -100) << v;
    EXPECT_EQ(db.ReadSite("ABCD123", *out), kSiteUnreadable) << v;
    // The first read of a walk gives 0 when there is no database, unlike the -1 that ends a walk.
    EXPECT_EQ(db.ReadFirstSite(*out), 0) << v;
    EXPECT_TRUE(db.WalkMissedSites()) << v;
  }
}

TEST_F(SiteDatabaseTest, VersionFloatIsRoundedHalfAwayFromZero) {
  // The float is scaled by 100 and rounded: 0.004f gives 0.4 and so 0, -1.0f gives -100, and
  // 3.105f gives 311.
  const std::pair<float, int> cases[] = {{3.10f, 310}, {3.0f, 300}, {2.1f, 210}, {1.0f, 100}, {-1.0f, -100},
                                         {0.004f, 0},  {3.105f, 311}};
  for (auto [f, v] : cases) EXPECT_EQ(DatabaseVersionFromFloat(f), v) << f;
}

// The widths are unsigned bytes and count only above version 210.
TEST_F(SiteDatabaseTest, HeaderWidthsCountOnlyAbove210) {
  struct Case {
    int version;
    std::uint8_t stored1, stored2;
    int part1, part2;
  } cases[] = {{210, 5, 2, 4, 3}, {220, 5, 2, 5, 2}, {310, 0x80, 0xFF, 128, 255}};
  for (const Case& c : cases) {
    writer.SetWidths(c.stored1, c.stored2);
    writer.SetVersion(c.version);
    ASSERT_TRUE(writer.Write());
    CSiteDatabase db(settings);
    db.OpenLoggerDatabase(dir.Path(), false);
    SiteHeaderInfo header;
    ASSERT_EQ(db.ReadHeader(header), 1) << c.version;
    EXPECT_EQ(header.version, c.version);
    EXPECT_EQ(header.part1Width, c.part1) << c.version;
    EXPECT_EQ(header.part2Width, c.part2) << c.version;
  }
}

// The editor may be replacing the index: reads by id cannot tell a site.
TEST_F(SiteDatabaseTest, MissingIndexIsNoDatabase) {
  CSiteDatabase db(settings);
  db.OpenLoggerDatabase(dir.Path(), false);
  SiteHeaderInfo header;
  EXPECT_EQ(db.ReadHeader(header), 0);
  EXPECT_EQ(header.version, -100);
  EXPECT_EQ(db.ReadSite("ABCD123", *out), kSiteUnreadable);
  EXPECT_EQ(db.ReadFirstSite(*out), 0);
  EXPECT_TRUE(db.WalkMissedSites());
  // 255 is DeleteSite's failure result, the same as for an id that is absent.
  EXPECT_EQ(db.DeleteSite("ABCD123"), 255);
}

TEST_F(SiteDatabaseTest, ShortStoredRecordKeepsDefaultsPastItsLength) {
  // Only 120 bytes are stored, far fewer than kSiteRecordSize.
  std::vector<std::uint8_t> shortRecord(120, 0);
  WriteFixedText(shortRecord, SiteField::id, 8, "SHORT01");
  WriteFixedText(shortRecord, SiteField::description, 51, "short");
  writer.Add("SHORT01", shortRecord);
  // The next record, filled with 0x41, follows right after the short one in the same data file.
  std::vector<std::uint8_t> next(kSiteRecordSize, 0x41);  // follows in the data file
  WriteFixedText(next, SiteField::id, 8, "NEXT001");
  writer.Add("NEXT001", next);
  ASSERT_TRUE(writer.Write());
  ASSERT_EQ(Read("SHORT01"), 0);
  EXPECT_EQ(SiteDescription(*out), "short");
  // Fields past byte 120 keep the defaults that the reader fills in.
  EXPECT_EQ(SiteChannelName(*out, 0), "Text 60");
  EXPECT_EQ(ReadF32(*out, SiteField::scaleValue), 100.0f);
  // Byte 130 lies past the 120 stored bytes; a reader that ran on into the next record would have
  // copied its header or its 0x41 bytes here.
  EXPECT_EQ((*out)[130], 0);  // the next record's header and bytes are not taken
  std::vector<std::string> walked = Walk();
  EXPECT_EQ(walked.front(), "SHORT01");
}

TEST_F(SiteDatabaseTest, RecordThatDoesNotLieWholeInsideItsFileCannotBeRead) {
  AddSite("ABCD123");
  AddSite("EFGH456");
  ASSERT_TRUE(writer.Write());
  EXPECT_EQ(Walk(), (std::vector<std::string>{"ABCD123", "EFGH456"}));
  EXPECT_FALSE(walkMissed);
  std::string data = dir.Read("loggerdb.000");
  // EFGH456 is the last record of loggerdb.000, so cutting the final byte leaves it one byte short
  // of its stored length.
  dir.Write("loggerdb.000", data.substr(0, data.size() - 1));  // the second record loses a byte
  EXPECT_EQ(Read("ABCD123"), kSiteFound);
  EXPECT_EQ(Read("EFGH456"), kSiteUnreadable);
  EXPECT_EQ(Walk(), std::vector<std::string>{"ABCD123"});
  EXPECT_TRUE(walkMissed);
}

TEST_F(SiteDatabaseTest, EntriesPointingOutsideTheDataFilesAreSkipped) {
  AddSite("ABCD123");
  AddSite("NOFILE1", "", test::InDataFile(7));
  ASSERT_TRUE(writer.Write());
  std::filesystem::remove(dir / "loggerdb.007");
  std::string index = dir.Read("loggerdb.idx");
  std::string bad(24, '\0');
  std::memcpy(bad.data(), "BADOFF1", 7);
  // Two more entries for BADOFF1: the offset at bytes 14 to 17 is negative in one and far past the
  // file's end in the other.
  const std::int32_t offsets[] = {-20, 1 << 30};
  for (std::int32_t off : offsets) {
    std::memcpy(bad.data() + 14, &off, 4);
    index += bad;
  }
  std::string negative(24, '\0');
  std::memcpy(negative.data(), "NEGFILE", 7);
  // Sets every bit of the data file number, which is held at bytes 12 and 13.
  negative[12] = '\xFF';
  negative[13] = '\xFF';
  index += negative;
  dir.Write("loggerdb.idx", index);
  EXPECT_EQ(Read("NOFILE1"), kSiteUnreadable);
  EXPECT_EQ(Read("BADOFF1"), kSiteUnreadable);
  EXPECT_EQ(Read("NEGFILE"), kSiteUnreadable);
  // Only the sound entry is walked, and the entries that point nowhere set the missed flag.
  EXPECT_EQ(Walk(), std::vector<std::string>{"ABCD123"});
  EXPECT_TRUE(walkMissed);
}

TEST_F(SiteDatabaseTest, RecordLongerThanTheBufferCannotBeRead) {
  // One byte longer than kSiteRecordSize, so the record cannot fit the reader's buffer whole.
  std::vector<std::uint8_t> longRecord(kSiteRecordSize + 1, 0);
  WriteFixedText(longRecord, SiteField::id, 8, "LONG001");
  writer.Add("LONG001", longRecord);
  ASSERT_TRUE(writer.Write());
  EXPECT_EQ(Read("LONG001"), kSiteUnreadable);
  EXPECT_TRUE(Walk().empty());
  EXPECT_TRUE(walkMissed);
}

TEST_F(SiteDatabaseTest, EveryOlderVersionIsReadByIdAndByWalk) {
  for (int version : {100, 120, 200, 210, 220, 230, 240, 250, 300}) {
    ScratchFolder folder;
    CSiteDatabaseWriter old(folder.Path(), "loggerdb");
    old.SetVersion(version);
    const SiteLayout& layout = *FindSiteLayout(version);
    std::vector<std::uint8_t> rec = OldSiteRecordDefaults(layout, settings);
    // Ids such as OLD100X are seven characters long, so the walk keeps them.
    WriteFixedText(rec, SiteField::id, 8, "OLD" + std::to_string(version) + "X");
    WriteFixedText(rec, SiteField::description, 51, "version " + std::to_string(version));
    // Each layout puts the first phone at its own offset, given by layout.phone1.
    WriteFixedText(rec, layout.phone1, 31, "0555" + std::to_string(version));
    old.Add("OLD" + std::to_string(version) + "X", rec);
    ASSERT_TRUE(old.Write());

    CSiteDatabase db(settings);
    db.OpenLoggerDatabase(folder.Path(), false);
    // The lookup uses a lowercase id; SitePhone1 then finds the phone where the current layout
    // keeps it, whatever the version.
    ASSERT_EQ(db.ReadSite("old" + std::to_string(version) + "x", *out), 0) << version;
    EXPECT_EQ(SiteDescription(*out), "version " + std::to_string(version));
    EXPECT_EQ(SitePhone1(*out), "0555" + std::to_string(version));
    EXPECT_EQ(db.DatabaseVersion(), version);
    // Cleared so that the walk's result cannot come from the read before it.
    out->fill(0);
    ASSERT_EQ(db.ReadFirstSite(*out), 1) << version;
    EXPECT_EQ(SiteId(*out), "OLD" + std::to_string(version) + "X");
    EXPECT_EQ(SitePhone1(*out), "0555" + std::to_string(version));
    // -1 ends the walk after its single record.
    EXPECT_EQ(db.ReadNextSite(*out), -1);
    db.Close();
  }
}

TEST_F(SiteDatabaseTest, DeleteMarksEntryHeaderAndNameAndTouchesTheMarker) {
  AddSite("ABCD123");
  AddSite("EFGH456");
  ASSERT_TRUE(writer.Write());
  // Removed so that the check below shows DeleteSite made the marker again.
  std::filesystem::remove(dir / "loggerdb.upd");
  CSiteDatabase db(settings);
  db.OpenLoggerDatabase(dir.Path(), false);
  // A lowercase id is enough, and 0 means the site was deleted.
  EXPECT_EQ(db.DeleteSite("efgh456"), 0);
  EXPECT_EQ(db.DeleteSite("EFGH456"), 255);  // already deleted
  EXPECT_EQ(db.DeleteSite("NONE000"), 255);
  db.Close();
  EXPECT_EQ(FileByte("loggerdb.idx", 132 + 24 + 22), 1);
  // EFGH456 is the second record, so its header starts at 20 + kSiteRecordSize and its deletion
  // mark is byte 16 of that header.
  EXPECT_EQ(FileByte("loggerdb.000", 20 + kSiteRecordSize + 16), 1);
  EXPECT_EQ(FileByte("loggerdb.nmx", 68 + 66), 1);
  EXPECT_EQ(FileByte("loggerdb.idx", 132 + 22), 0);
  EXPECT_TRUE(Exists(dir / "loggerdb.upd"));
  EXPECT_EQ(Read("EFGH456"), -1);
}

TEST_F(SiteDatabaseTest, DeleteWithoutItsDataFileStillMarksTheEntry) {
  AddSite("ABCD123", "", test::InDataFile(3));
  ASSERT_TRUE(writer.Write());
  std::filesystem::remove(dir / "loggerdb.003");
  CSiteDatabase db(settings);
  db.OpenLoggerDatabase(dir.Path(), false);
  // The data file 3 is gone, yet the delete succeeds and marks the index entry; byte 66 of the
  // name entry stays 0 here.
  EXPECT_EQ(db.DeleteSite("ABCD123"), 0);
  db.Close();
  EXPECT_EQ(FileByte("loggerdb.idx", 132 + 22), 1);
  EXPECT_EQ(FileByte("loggerdb.nmx", 66), 0);
}

TEST_F(SiteDatabaseTest, DeleteNeedsTheNameFile) {
  AddSite("ABCD123");
  ASSERT_TRUE(writer.Write());
  std::filesystem::remove(dir / "loggerdb.nmx");
  CSiteDatabase db(settings);
  db.OpenLoggerDatabase(dir.Path(), false);
  // Without the name file the delete fails, and the index entry stays unmarked.
  EXPECT_EQ(db.DeleteSite("ABCD123"), 255);
  db.Close();
  EXPECT_EQ(FileByte("loggerdb.idx", 132 + 22), 0);
}

TEST_F(SiteDatabaseTest, SuiteFileNamesAreFoundWhateverTheirCase) {
  AddSite("ABCD123", "upper");
  ASSERT_TRUE(writer.Write());
  for (const char* ext : {"idx", "000", "nmx"}) {
    std::string upper = std::string("LOGGERDB.") + ext;
    // Every letter is made upper case, so loggerdb.idx becomes LOGGERDB.IDX.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::filesystem::rename(dir / (std::string("loggerdb.") + ext), dir / upper);
  }
  EXPECT_EQ(Read("ABCD123"), 0);
  EXPECT_EQ(SiteDescription(*out), "upper");
  EXPECT_EQ(Walk(), std::vector<std::string>{"ABCD123"});
}

TEST_F(SiteDatabaseTest, ZoneRecordsOfOldAndCurrentLayouts) {
  CSiteDatabaseWriter zones(dir.Path(), "zonedb");
  zones.SetVersion(200);
  // A version 200 zone record is 46 bytes, with the id from byte 0 and the name from byte 5.
  std::vector<std::uint8_t> old(46, 0);
  std::memcpy(old.data(), "ZN01", 4);
  std::memcpy(old.data() + 5, "North zone", 10);
  zones.Add("ZN01", old);
  ASSERT_TRUE(zones.Write());
  CSiteDatabase db(settings);
  db.OpenZoneDatabase(dir.Path(), false);
  std::array<std::uint8_t, 49> zone{};
  // Read by a lowercase id into the 49-byte current layout, where the id takes bytes 0 to 7 and
  // the name starts at byte 8.
  ASSERT_EQ(db.ReadZoneRecord("zn01", zone), 0);
  EXPECT_EQ(ReadFixedText(zone, 0, 8), "ZN01");
  EXPECT_EQ(ReadFixedText(zone, 8, 41), "North zone");

  CSiteDatabaseWriter current(dir.Path(), "zonedb");
  std::vector<std::uint8_t> rec(49, 0);
  // An eight-character id fills its field with no terminator, so below it is compared as eight raw
  // bytes.
  std::memcpy(rec.data(), "ZONE0002", 8);
  std::memcpy(rec.data() + 8, "South", 5);
  current.Add("ZONE0002", rec);
  ASSERT_TRUE(current.Write());
  // Filled with 0xAA so that bytes left over from the old record would show.
  zone.fill(0xAA);
  ASSERT_EQ(db.ReadZoneRecord("ZONE0002", zone), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(zone.data()), 8), "ZONE0002");
  EXPECT_EQ(ReadFixedText(zone, 8, 41), "South");
  // The reader, opened before the second write, reads the rewritten files, and ZN01 is no longer
  // in them.
  EXPECT_EQ(db.ReadZoneRecord("ZN01", zone), -1);
  db.Release();
}

TEST_F(SiteDatabaseTest, SiteListHoldsEverySevenCharacterSiteWithItsPhones) {
  auto first = MakeSite(settings, "ABCD123", "Reservoir", "01234567890", "07700900123");
  (*first)[SiteField::loggerType] = 49;
  writer.Add("ABCD123", *first);
  AddSite("ODD12");
  writer.Add("EFGH456", *MakeSite(settings, "EFGH456", "Tower", "", "0161"), test::InDataFile(2));
  ASSERT_TRUE(writer.Write());
  ScratchFolder current;
  LocalCopyEnvironment saved = DefaultLocalCopyEnvironment();
  // Points the local copy at a scratch current folder and reports it as being on another device,
  // so LoadSiteList reads through a copy under localdbs there; the environment is restored before
  // the checks.
  DefaultLocalCopyEnvironment().currentFolder = [&current] { return current.Path(); };
  DefaultLocalCopyEnvironment().onOtherDevice = [](const std::string&, const std::string&) { return true; };
  std::vector<SiteListNode> list = LoadSiteList(settings);
  DefaultLocalCopyEnvironment() = saved;
  // ODD12 is left out, so two nodes remain, in index order.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].id, "ABCD123");
  EXPECT_EQ(list[0].description, "Reservoir");
  EXPECT_EQ(list[0].phone1, "01234567890");
  EXPECT_EQ(list[0].phone2, "07700900123");
  EXPECT_EQ(list[0].loggerType, 49);
  EXPECT_EQ(list[1].id, "EFGH456");
  EXPECT_EQ(list[1].phone2, "0161");
  // Read through the local copy; the odd id is gone from it and from the shared database.
  EXPECT_EQ(FileByte("loggerdb.idx", 132 + 24 + 22), 1);
  EXPECT_EQ(static_cast<std::uint8_t>(current.Read("localdbs/loggerdb.idx")[132 + 24 + 22]), 1);
}

// ---- reads by id of the records at the end of a data file, however the files are held ------------

// How a reader reaches the files: opened per read or held from one read to the next, with or
// without a kept map of the index. The record read is the same in every way.
struct ReadWay {
  const char* name;
  bool hold;
  bool map;
};
void PrintTo(const ReadWay& c, std::ostream* os) { *os << c.name; }

// Every LastRecordReadTest case runs under each of these four ways.
const ReadWay kReadWays[] = {
    {"OpenedPerRead", false, false},
    {"HeldOpen", true, false},
    {"IndexMapPerRead", false, true},
    {"HeldWithIndexMap", true, true},
};

// What happened to LAST001, the last record of its data file.
enum class LastRecord { kIntact, kShort, kCutByAByte, kLengthOneTooLong, kLengthFarTooLong, kLengthNegative, kCheckWrong };

struct LastRecordCase {
  const char* name;
  LastRecord what;
  bool found;
};
void PrintTo(const LastRecordCase& c, std::ostream* os) { *os << c.name; }

// Only an intact or a short last record is found, because a short record is whole as stored; each
// other change leaves a record that cannot be read whole.
const LastRecordCase kLastRecordCases[] = {
    {"Intact", LastRecord::kIntact, true},
    {"ShortRecord", LastRecord::kShort, true},
    {"CutByAByte", LastRecord::kCutByAByte, false},
    {"LengthOneTooLong", LastRecord::kLengthOneTooLong, false},
    {"LengthFarTooLong", LastRecord::kLengthFarTooLong, false},
    {"LengthNegative", LastRecord::kLengthNegative, false},
    {"CheckWrong", LastRecord::kCheckWrong, false},
};

// Writes FIRST01, MIDDLE1 and LAST001 to data file 0 and OTHER01 to file 1, then changes LAST001's
// stored bytes as the case says.
class LastRecordReadTest : public SiteDatabaseTest,
                           public ::testing::WithParamInterface<std::tuple<LastRecordCase, ReadWay>> {
 protected:
  void WriteDatabase(LastRecord what) {
    AddSite("FIRST01", "first");
    AddSite("MIDDLE1", "middle");
    if (what == LastRecord::kShort) {
      std::vector<std::uint8_t> shortRecord(120, 0);
      WriteFixedText(shortRecord, SiteField::id, 8, "LAST001");
      WriteFixedText(shortRecord, SiteField::description, 51, "last");
      writer.Add("LAST001", shortRecord);
    } else {
      SiteEntryOptions options;
      if (what == LastRecord::kCheckWrong) options = test::DamagedCheck();
      AddSite("LAST001", "last", options);
    }
    AddSite("OTHER01", "in another file", test::InDataFile(1));
    ASSERT_TRUE(writer.Write());

    std::string data = dir.Read("loggerdb.000");
    const std::string index = dir.Read("loggerdb.idx");
    std::int32_t lastAt = 0;  // LAST001 is the third entry
    // The offset of LAST001's header in loggerdb.000 sits at bytes 14 to 17 of the third index
    // entry.
    std::memcpy(&lastAt, index.data() + 132 + 2 * 24 + 14, 4);
    // The stored length sits 4 bytes into the record's header, so length holds the position of
    // that field, not the length itself.
    const auto length = static_cast<std::size_t>(lastAt) + 4;
    auto setLength = [&](std::int32_t stored) { std::memcpy(data.data() + length, &stored, 4); };
    std::int32_t stored = 0;
    std::memcpy(&stored, data.data() + length, 4);
    // The 20-byte header plus the stored length must reach the exact end of the file; otherwise
    // the changes below would not hit the last record.
    ASSERT_EQ(static_cast<std::size_t>(lastAt) + 20 + static_cast<std::size_t>(stored), data.size())
        << "LAST001 ends its data file";
    if (what == LastRecord::kCutByAByte) data.pop_back();
    if (what == LastRecord::kLengthOneTooLong) setLength(stored + 1);
    if (what == LastRecord::kLengthFarTooLong) setLength(1 << 30);
    if (what == LastRecord::kLengthNegative) setLength(-1);
    dir.Write("loggerdb.000", data);
  }
  // The database written as what tells, opened for reads the way way reads.
  void OpenWritten(LastRecord what, const ReadWay& way) {
    WriteDatabase(what);
    // The index map is handed over before the database opens, and holding is set after it opens.
    if (way.map) db.UseIndexMap(&map);
    db.OpenLoggerDatabase(dir.Path(), false);
    db.HoldFiles(way.hold);
  }
  CSiteIndexMap map;
  // Members, so that OpenWritten sets up the same reader that each test then reads through.
  CSiteDatabase db{settings};
};

TEST_P(LastRecordReadTest, LastRecordOfAFileIsReadWholeOrNotAtAll) {
  const auto& [c, way] = GetParam();
  OpenWritten(c.what, way);
  // The last record first, between the others and again, in another case.
  const std::vector<std::pair<std::string, std::string>> reads = {
      {"LAST001", "last"},  {"FIRST01", "first"}, {"OTHER01", "in another file"},
      {"LAST001", "last"},  {"MIDDLE1", "middle"}, {"last001", "last"},
  };
  for (const auto& [id, description] : reads) {
    // Filled with 0x55 so that bytes from an earlier read cannot pass for this one's.
    out->fill(0x55);
    const bool last = id == "LAST001" || id == "last001";
    const int r = db.ReadSite(id, *out);
    // In the broken cases every read of LAST001, in either case, must be unreadable, while the
    // other sites, in the same file and in loggerdb.001, still read.
    if (last && !c.found) {
      EXPECT_EQ(r, kSiteUnreadable) << id;
      continue;
    }
    ASSERT_EQ(r, 0) << id;
    EXPECT_EQ(SiteDescription(*out), description) << id;
  }
  if (c.what == LastRecord::kShort) {
    ASSERT_EQ(db.ReadSite("LAST001", *out), 0);
    EXPECT_EQ(SiteChannelName(*out, 0), "Text 60") << "past a short record the defaults stand";
  }
  db.Close();
}

// A read planned on one thread and made on another gives what ReadSite gives: the same answer,
// the same record and the same source, the data file missing or not; only held files plan.
TEST_P(LastRecordReadTest, PlannedReadGivesWhatReadSiteGives) {
  const auto& [c, way] = GetParam();
  OpenWritten(c.what, way);
  std::vector<std::string> ids = {"LAST001", "FIRST01", "OTHER01", "last001", "MIDDLE1", "NOSITE1"};
  std::vector<CSiteDatabase::PlannedRead> plans(ids.size());
  for (std::size_t n = 0; n < ids.size(); ++n) {
    // PlanRead succeeds only when the files are held; otherwise the test ends once planning is
    // done.
    ASSERT_EQ(db.PlanRead(ids[n], plans[n]), way.hold) << ids[n];
  }
  if (!way.hold) return;
  std::filesystem::remove(dir.Path() + "/loggerdb.001");  // a planned read holds its data file open
  for (std::size_t n = 0; n < ids.size(); ++n) {
    SCOPED_TRACE(ids[n]);
    auto planned = std::make_unique<SiteRecord>();
    int plannedResult = -2;
    // ReadPlanned runs on its own thread and is joined before ReadSite runs, so the two reads
    // never overlap.
    std::thread([&] { plannedResult = db.ReadPlanned(plans[n], *planned); }).join();
    CSiteDatabase::RecordSource source;
    // ReadSite also fills in the source, which must match the one the plan recorded in place,
    // stamp and settled.
    const int r = db.ReadSite(ids[n], *out, &source);
    EXPECT_EQ(plannedResult, r);
    if (r == 0) {
      EXPECT_TRUE(*planned == *out);
    }
    EXPECT_EQ(plans[n].source.place, source.place);
    EXPECT_EQ(plans[n].source.data.stamp, source.data.stamp);
    EXPECT_EQ(plans[n].source.data.settled, source.data.settled);
  }
  db.Close();
}

INSTANTIATE_TEST_SUITE_P(Reads, LastRecordReadTest,
                         ::testing::Combine(::testing::ValuesIn(kLastRecordCases), ::testing::ValuesIn(kReadWays)),
                         [](const auto& info) {
                           // Names join the case and the way, as in CutByAByte_HeldOpen.
                           return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

}  // namespace
}  // namespace korv
