#include "store/sites/SiteIndexMap.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "store/files/SafeStdioFile.h"
#include "store/sites/SiteDatabase.h"
#include "store/sites/SiteDatabaseFormat.h"
#include "store/sites/SiteDatabaseWriter.h"
#include "store/sites/SiteRecord.h"
#include "store/support/ScratchFolder.h"
#include "store/support/SiteFixtures.h"

namespace korv {
namespace {

using test::MakeSite;
using test::ScratchFolder;
using test::TestSiteSettings;

const std::vector<std::string> kQueries = {"TWIN001", "twin001", "GOOD001", "gOoD002", "BAD0001",
                                           "NOPE000", "GOOD00",  "",        "GOOD0011"};

// Reads by id through a kept index map (with the files held or opened per read) answer exactly
// what the pass over the index answers, and see every change of the database.
class SiteIndexMapTest : public ::testing::TestWithParam<bool> {
 protected:
  ScratchFolder dir;
  SiteSettings settings = TestSiteSettings(dir.Path());
  CSiteIndexMap map;

  void SetUp() override { DefaultFileEnvironment().sleep = [](std::chrono::milliseconds) {}; }

  // added: sites the editor appended to the index afterwards.
  void WriteDatabase(const std::string& suffix, const std::vector<std::string>& added = {}) {
    CSiteDatabaseWriter writer(dir.Path(), "loggerdb");
    writer.Add("TWIN001", *MakeSite(settings, "TWIN001", "old" + suffix), test::DeletedEntry());
    writer.Add("TWIN001", *MakeSite(settings, "TWIN001", "new" + suffix));
    writer.Add("GOOD001", *MakeSite(settings, "GOOD001", "good" + suffix));
    writer.Add("BAD0001", *MakeSite(settings, "BAD0001", "bad"), test::DamagedCheck());
    writer.Add("GOOD002", *MakeSite(settings, "GOOD002", "second file" + suffix), test::InDataFile(1));
    for (const std::string& id : added) writer.Add(id, *MakeSite(settings, id, "added " + id), test::InDataFile(1));
    ASSERT_TRUE(writer.Write());
  }

  struct Answer {
    int result;
    std::string description;
    bool operator==(const Answer&) const = default;
  };
  std::vector<Answer> ReadAll(CSiteDatabase& db) {
    std::vector<Answer> answers;
    auto rec = std::make_unique<SiteRecord>();
    for (const std::string& id : kQueries) {
      int r = db.ReadSite(id, *rec);
      answers.push_back({r, r == 0 ? SiteDescription(*rec) : ""});
    }
    return answers;
  }
  std::vector<Answer> ReadPlain() {
    CSiteDatabase db(settings);
    db.OpenLoggerDatabase(dir.Path(), false);
    return ReadAll(db);
  }
  // A database reading through the map, its files held or opened per read as the case says.
  std::unique_ptr<CSiteDatabase> MappedDatabase() {
    auto db = std::make_unique<CSiteDatabase>(settings);
    db->UseIndexMap(&map);
    db->OpenLoggerDatabase(dir.Path(), false);
    db->HoldFiles(GetParam());
    return db;
  }
  std::vector<Answer> ReadMapped() {
    std::unique_ptr<CSiteDatabase> db = MappedDatabase();
    std::vector<Answer> answers = ReadAll(*db);
    EXPECT_EQ(ReadAll(*db), answers) << "a second pass over the same object";
    return answers;
  }
};

TEST_P(SiteIndexMapTest, AnswersAsThePassOverTheIndexAndSeesChanges) {
  WriteDatabase("");
  ASSERT_EQ(ReadMapped(), ReadPlain());
  EXPECT_EQ(ReadPlain()[0], (Answer{0, "new"})) << "the entry in use of a twin is found";
  EXPECT_EQ(ReadPlain()[4], (Answer{kSiteUnreadable, ""})) << "a damaged record cannot be read, and stays so";
  ASSERT_EQ(ReadMapped(), ReadPlain());
  EXPECT_EQ(map.Builds(), 1) << "an unchanged index is not read again";

  WriteDatabase(" changed");  // the suite's editor rewrote the database
  ASSERT_EQ(ReadMapped(), ReadPlain());
  EXPECT_EQ(ReadMapped()[2], (Answer{0, "good changed"}));
  EXPECT_EQ(map.Builds(), 2);

  std::unique_ptr<CSiteDatabase> mapped = MappedDatabase();
  CSiteDatabase& db = *mapped;
  auto rec = std::make_unique<SiteRecord>();
  ASSERT_EQ(db.ReadSite("GOOD001", *rec), 0);
  EXPECT_EQ(db.DeleteSite("good001"), 0) << "a held index does not stand in the way of a deletion";
  EXPECT_EQ(db.ReadSite("GOOD001", *rec), -1);
  db.Close();
  EXPECT_EQ(ReadMapped(), ReadPlain());
}

TEST_P(SiteIndexMapTest, AnIndexThatGainedEntriesAtItsEndAnswersAsThePass) {
  WriteDatabase("");
  ASSERT_EQ(ReadMapped(), ReadPlain());
  // A new site, a later twin of a site in use and a site of an id asked in another case.
  WriteDatabase("", {"NEWS001", "GOOD001", "Nope000"});
  EXPECT_EQ(ReadMapped(), ReadPlain());
  EXPECT_EQ(ReadPlain()[2], (Answer{0, "good"})) << "the first entry in use of an id still wins";
  EXPECT_EQ(ReadPlain()[5], (Answer{0, "added Nope000"}));
  auto rec = std::make_unique<SiteRecord>();
  EXPECT_EQ(MappedDatabase()->ReadSite("news001", *rec), 0);
  EXPECT_EQ(SiteDescription(*rec), "added NEWS001");
  EXPECT_EQ(map.Size(), 6u);

  WriteDatabase(" changed");  // rewritten shorter: built again from the start
  EXPECT_EQ(ReadMapped(), ReadPlain());
  EXPECT_EQ(MappedDatabase()->ReadSite("NEWS001", *rec), -1);
  EXPECT_EQ(map.Size(), 4u);
}

// A map that still holds a position whose entry was changed in place within the same stamp
// (a clock that did not move) is caught by reading the entry again.
TEST_P(SiteIndexMapTest, StaleMapEntryFallsBackToThePass) {
  WriteDatabase("");
  std::string bytes = dir.Read("loggerdb.idx");
  const std::vector<std::uint8_t> believed(bytes.begin(), bytes.end());
  bytes[132 + 24 + 22] = 1;  // the twin in use is deleted: none is left
  dir.Write("loggerdb.idx", bytes);
  map.Build(dir / "loggerdb.idx", FileChangeStampOfPath(dir / "loggerdb.idx"), believed);
  EXPECT_EQ(ReadMapped(), ReadPlain());
  EXPECT_EQ(ReadPlain()[0].result, -1);
}

// The other way round: a site added (here: a deleted entry put back in use) so soon after the
// map was built that the index's stamp stayed the same is not missed: a map built from an index
// changed that lately looks for an id it does not hold in the file itself.
TEST_P(SiteIndexMapTest, SiteAddedWithinTheSameStampIsFound) {
  WriteDatabase("");
  const std::string bytes = dir.Read("loggerdb.idx");
  std::vector<std::uint8_t> believed(bytes.begin(), bytes.end());
  believed[132 + 2 * 24 + 22] = 1;  // the map was built while GOOD001 was deleted
  map.Build(dir / "loggerdb.idx", FileChangeStampOfPath(dir / "loggerdb.idx"), believed);
  ASSERT_FALSE(map.Settled()) << "the index was written a moment ago";
  EXPECT_EQ(ReadMapped(), ReadPlain());
  EXPECT_EQ(ReadPlain()[2], (Answer{0, "good"}));
}

// A map built from an index that has not changed for a while holds the entries as they are: a
// read takes its entry from the map, not from the file. While the files are held, the index is
// read as of the first read (a load reads its sites as of one moment), so a peer's change made in
// place since is not read; once the hold ends, or for reads that open the files each time, the
// change moves the index's stamp and is seen.
TEST_P(SiteIndexMapTest, SettledMapAnswersFromItsOwnEntries) {
  WriteDatabase("");
  const std::string index = dir / "loggerdb.idx";
  for (int i = 0; i < 100 && !StampIsSettled(FileChangeStampOfPath(index)); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the file's times fall a step behind the clock
  }
  ASSERT_TRUE(StampIsSettled(FileChangeStampOfPath(index)));
  ASSERT_EQ(ReadMapped(), ReadPlain());
  ASSERT_TRUE(map.Settled());
  EXPECT_EQ(map.Builds(), 1);

  std::unique_ptr<CSiteDatabase> mapped = MappedDatabase();
  CSiteDatabase& db = *mapped;
  auto rec = std::make_unique<SiteRecord>();
  ASSERT_EQ(db.ReadSite("GOOD001", *rec), 0);
  {  // a peer deletes GOOD002 in place: same file, same size
    const int fd = ::open(index.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    const std::uint8_t deleted = 1;
    ASSERT_EQ(::pwrite(fd, &deleted, 1, 132 + 4 * 24 + 22), 1);
    ::close(fd);
  }
  EXPECT_EQ(db.ReadSite("GOOD002", *rec), GetParam() ? 0 : -1);
  if (GetParam()) {
    EXPECT_EQ(SiteDescription(*rec), "second file");
  }
  EXPECT_EQ(db.DeleteSite("good001"), 0);
  EXPECT_EQ(db.ReadSite("GOOD001", *rec), -1) << "this object's own deletion is seen at once";
  EXPECT_EQ(db.ReadSite("GOOD002", *rec), -1) << "and with it the peer's";
  db.Close();
  EXPECT_EQ(ReadMapped(), ReadPlain());
}

// The map's version tells a reader whether the places it found before still hold: the same index,
// one that only gained entries at its end (same generation, longer), or another (new generation).
TEST(SiteIndexMapVersionTest, MovesItsGenerationOnlyWhenBuiltFromTheStart) {
  auto index = [](std::initializer_list<const char*> ids) {
    std::vector<std::uint8_t> bytes(SiteIndexHeader::size, 0);
    for (const char* id : ids) {
      std::vector<std::uint8_t> entry(SiteIndexEntry::size, 0);
      std::copy(id, id + std::strlen(id), entry.begin());
      bytes.insert(bytes.end(), entry.begin(), entry.end());
    }
    return bytes;
  };
  CSiteIndexMap map;
  EXPECT_EQ(map.CurrentVersion().generation, 0u) << "no map";
  map.Build("idx", FileChangeStamp{1, 1, 1, 1, 1}, index({"AAAA001", "BBBB001"}));
  const CSiteIndexMap::Version first = map.CurrentVersion();
  map.Build("idx", FileChangeStamp{1, 1, 2, 2, 2}, index({"AAAA001", "BBBB001", "CCCC001"}));
  EXPECT_EQ(map.CurrentVersion().generation, first.generation) << "entries added at the end";
  EXPECT_EQ(map.CurrentVersion().imageSize, first.imageSize + SiteIndexEntry::size);
  EXPECT_EQ(map.Find("cccc001"), static_cast<std::int64_t>(SiteIndexHeader::size + 2 * SiteIndexEntry::size));
  map.Build("idx", FileChangeStamp{1, 1, 3, 3, 3}, index({"AAAA001", "DDDD001", "CCCC001"}));
  EXPECT_NE(map.CurrentVersion().generation, first.generation) << "an entry rewritten";
  EXPECT_EQ(map.Find("BBBB001"), -1);
}

INSTANTIATE_TEST_SUITE_P(Files, SiteIndexMapTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "HeldOpen" : "OpenedPerRead";
                         });

}  // namespace
}  // namespace korv
