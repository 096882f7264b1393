// Tagged-record files on real files: exact bytes of what is written, what readers take, and
// the damage that validation must catch.

#include "store/files/TaggedFile.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <fstream>
#include <functional>
#include <numeric>

#include "store/files/ByteIO.h"
#include "store/support/ByteFiles.h"
#include "store/support/ScratchFolder.h"

namespace korv {
namespace {

using Record = std::vector<std::uint8_t>;

using test::ReadBytes;
using test::WriteBytes;

// Its 23 bytes follow the 12 fixed header bytes, giving the 35 that kTaggedHeaderSize is checked
// against.
constexpr std::string_view kHeaderText = "TOBRIN FOR WINDOWS V1.0";

// Unsigned sum of every byte from offset 4 to the end. Bytes 0-3 hold the sum and are left out of
// it.
std::uint32_t SumFrom4(const Record& bytes) {
  return std::accumulate(bytes.begin() + 4, bytes.end(), 0u);
}

// Checksum and length fields made right for hand-built bytes.
void FixFields(Record& bytes) {
  // The length goes in first because bytes 8-11 lie inside the summed range; the other order would
  // leave a stale sum.
  WriteU32(bytes, 8, static_cast<std::uint32_t>(bytes.size()));
  WriteU32(bytes, 0, SumFrom4(bytes));
}

// Bytes 4-7 form a record header: tag 0x81, tag2 0 and length 31, which is 35 - 4, so the header
// is itself the first record. Bytes 8-11 hold the file length and bytes 0-3 the sum.
Record HeaderOnly() {
  Record bytes(12, 0);
  bytes[4] = 0x81;
  bytes[6] = 31;
  bytes.insert(bytes.end(), kHeaderText.begin(), kHeaderText.end());
  FixFields(bytes);
  return bytes;
}

// A file made by hand from {tag1, tag2, payload} records, with fields fixed.
Record Build(const std::vector<std::tuple<int, int, Record>>& records) {
  Record bytes = HeaderOnly();
  for (const auto& [tag1, tag2, payload] : records) {
    bytes.push_back(static_cast<std::uint8_t>(tag1));
    bytes.push_back(static_cast<std::uint8_t>(tag2));
    // A 10-byte payload gets length 14.
    bytes.push_back(static_cast<std::uint8_t>((payload.size() + 4) & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>((payload.size() + 4) >> 8));
    bytes.insert(bytes.end(), payload.begin(), payload.end());
  }
  FixFields(bytes);
  return bytes;
}

Record Fill(std::size_t size, std::uint8_t value) { return Record(size, value); }

class TaggedFileTest : public ::testing::Test {
 protected:
  // The default environment is shared by every test, so it is saved here and put back in TearDown.
  // A no-op sleep makes the retries of locked opens finish at once.
  void SetUp() override {
    saved_ = DefaultFileEnvironment();
    DefaultFileEnvironment().sleep = [](std::chrono::milliseconds) {};
    DefaultFileEnvironment().errorLogPath = (folder_ / "FileErrors.txt");
  }
  void TearDown() override { DefaultFileEnvironment() = saved_; }

  // updateFlag 1 rewrites a record with the same tags and 0 appends, as the tests below show.
  bool Write(Record payload, int updateFlag, int tag1 = 3, int tag2 = 4) {
    TaggedItem item{static_cast<std::uint8_t>(tag1), static_cast<std::uint8_t>(tag2),
                    payload.data(), 1, static_cast<std::int32_t>(payload.size())};
    return WriteTaggedRecords(path_, &item, updateFlag);
  }

  int ValidateFile() {
    CSafeStdioFile file;
    EXPECT_TRUE(file.Open(path_, FileMode::modeRead | FileMode::typeBinary));
    return CTaggedFile::Validate(file);
  }

  test::ScratchFolder folder_;
  std::string path_ = (folder_ / "Korvane.cfg");
  FileEnvironment saved_;
};

// 35 header bytes + 4 record header bytes + 10 payload bytes = 49, with or without a file already
// there.
TEST_F(TaggedFileTest, NewFileWithOneTenByteItemIs49BytesInEitherMode) {
  for (int mode : {0, 1}) {
    std::filesystem::remove(path_);
    Record payload{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    ASSERT_TRUE(Write(payload, mode));
    Record bytes = ReadBytes(path_);
    ASSERT_EQ(bytes.size(), 49u);
    Record expected = HeaderOnly();
    expected.insert(expected.end(), {3, 4, 14, 0});
    expected.insert(expected.end(), payload.begin(), payload.end());
    FixFields(expected);
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(ReadU32(bytes, 8), 49u);
    EXPECT_EQ(ReadU32(bytes, 0), SumFrom4(bytes));
  }
}

TEST_F(TaggedFileTest, CreatedFileIsTheBare35ByteHeader) {
  CSafeStdioFile file;
  ASSERT_TRUE(CTaggedFile::CreateFile(file, path_));
  file.Close();
  EXPECT_EQ(ReadBytes(path_), HeaderOnly());
  EXPECT_EQ(HeaderOnly().size(), kTaggedHeaderSize);
}

TEST_F(TaggedFileTest, SameSizeUpdateRewritesInPlace) {
  ASSERT_TRUE(Write(Fill(10, 0xAA), 1));
  ASSERT_TRUE(Write(Fill(10, 0xBB), 1));
  // A payload of the same size is overwritten where it lies, so the file still holds one record.
  EXPECT_EQ(ReadBytes(path_), Build({{3, 4, Fill(10, 0xBB)}}));
}

TEST_F(TaggedFileTest, DifferentSizeUpdateDeletesTheOldRecordAndAppends) {
  ASSERT_TRUE(Write(Fill(10, 0xAA), 1));
  ASSERT_TRUE(Write(Fill(6, 0xBB), 1));
  // The old record is marked deleted by setting its tag1 to 0xFF and the new one is added after
  // it.
  EXPECT_EQ(ReadBytes(path_), Build({{0xFF, 4, Fill(10, 0xAA)}, {3, 4, Fill(6, 0xBB)}}));

  Record buffer(10, 0);
  TaggedItem item{3, 4, buffer.data(), 1, 10};
  ASSERT_EQ(ReadTaggedRecords(path_, &item), 0);
  // The deleted record is passed over, so only the 6 new bytes arrive and the last 4 buffer bytes
  // keep their zeros.
  EXPECT_EQ(item.bytesRead, 6);
  EXPECT_EQ(buffer, (Record{0xBB, 0xBB, 0xBB, 0xBB, 0xBB, 0xBB, 0, 0, 0, 0}));
}

TEST_F(TaggedFileTest, UpdateLeavesRecordsAfterTheOverwrittenOneAlone) {
  WriteBytes(path_, Build({{3, 4, Fill(2, 1)}, {3, 4, Fill(2, 2)}}));
  ASSERT_TRUE(Write(Fill(2, 9), 1));
  // Only the first record with matching tags is rewritten; the second is left as it was.
  EXPECT_EQ(ReadBytes(path_), Build({{3, 4, Fill(2, 9)}, {3, 4, Fill(2, 2)}}));
}

TEST_F(TaggedFileTest, AppendModeKeepsTheOlderRecordFirst) {
  ASSERT_TRUE(Write(Fill(4, 1), 0));
  ASSERT_TRUE(Write(Fill(4, 2), 0));
  EXPECT_EQ(ReadBytes(path_), Build({{3, 4, Fill(4, 1)}, {3, 4, Fill(4, 2)}}));
  Record buffer(4, 0);
  // With two records of the same tags, ReadRecord returns the first, the older one.
  EXPECT_EQ(CTaggedFile().ReadRecord(path_, 3, 4, buffer.data(), 1, 4, true), 4);
  EXPECT_EQ(buffer, Fill(4, 1));
}

TEST_F(TaggedFileTest, ReadersTakeFittingRecordsInListOrder) {
  // A too-long record is passed over for a later one that fits; a short one fills only its
  // first bytes; two items with the same tags take two successive records.
  WriteBytes(path_, Build({{0x81, 0, Fill(3, 7)},
                           {1, 1, Fill(8, 0x11)},
                           {1, 1, Fill(2, 0x22)},
                           {2, 0, Fill(1, 0x33)},
                           {2, 0, Fill(1, 0x44)}}));
  Record a(4, 0xEE), b(3, 0xEE), c(3, 0xEE), missing(2, 0xEE);
  TaggedItem itemMissing{9, 9, missing.data(), 2, 1};
  TaggedItem itemC{2, 0, c.data(), 1, 3, 0, &itemMissing};
  TaggedItem itemB{2, 0, b.data(), 1, 3, 0, &itemC};
  // Item A offers 2 × 2 = 4 bytes, so the 8-byte record is passed over and the 2-byte one is
  // taken. Its bytesRead is preset to 77 to show the reader overwrites it.
  TaggedItem itemA{1, 1, a.data(), 2, 2, 77, &itemB};
  ASSERT_EQ(ReadTaggedRecords(path_, &itemA), 0);
  EXPECT_EQ(itemA.bytesRead, 2);
  EXPECT_EQ(a, (Record{0x22, 0x22, 0xEE, 0xEE}));
  EXPECT_EQ(itemB.bytesRead, 1);
  EXPECT_EQ(b, (Record{0x33, 0xEE, 0xEE}));
  EXPECT_EQ(itemC.bytesRead, 1);
  EXPECT_EQ(c, (Record{0x44, 0xEE, 0xEE}));
  EXPECT_EQ(itemMissing.bytesRead, 0);
  // An item whose tags match nothing gets bytesRead 0 and its buffer stays as it was.
  EXPECT_EQ(missing, Fill(2, 0xEE));

  Record one(4, 0);
  // Capacity 4 × 1 and 2 × 1 both hold the 2-byte record; 1 × 1 holds no record of tags 1, 1, so 0
  // comes back.
  EXPECT_EQ(CTaggedFile().ReadRecord(path_, 1, 1, one.data(), 4, 1, true), 2);
  EXPECT_EQ(CTaggedFile().ReadRecord(path_, 1, 1, one.data(), 2, 1, true), 2);
  EXPECT_EQ(CTaggedFile().ReadRecord(path_, 1, 1, one.data(), 1, 1, true), 0);
  EXPECT_EQ(CTaggedFile().ReadRecord(path_, 5, 5, one.data(), 4, 1, true), 0);
}

TEST_F(TaggedFileTest, RecordOfLengthFourOrLessEndsEveryScan) {
  for (std::uint8_t badLength : {0, 4}) {
    Record bytes = Build({{1, 1, Fill(2, 1)}});
    // A record header of length 0 or 4, no more than its own header, follows the first record.
    bytes.insert(bytes.end(), {2, 2, badLength, 0});
    Record tail = Build({{3, 3, Fill(2, 3)}});
    // Skips the second Build's 35-byte header, so only its record is added behind the bad one.
    bytes.insert(bytes.end(), tail.begin() + 35, tail.end());
    FixFields(bytes);
    WriteBytes(path_, bytes);
    Record x(2), y(2);
    TaggedItem second{3, 3, y.data(), 1, 2};
    TaggedItem first{1, 1, x.data(), 1, 2, 0, &second};
    // The read still succeeds, but the scan stops at the bad length and the record behind it is
    // not found.
    ASSERT_EQ(ReadTaggedRecords(path_, &first), 0);
    EXPECT_EQ(first.bytesRead, 2);
    EXPECT_EQ(second.bytesRead, 0);
    EXPECT_EQ(CTaggedFile().ReadRecord(path_, 3, 3, y.data(), 1, 2, true), 0);

    // An update after the damage appends at the end and overwrites nothing.
    ASSERT_TRUE(Write(Fill(2, 5), 1, 3, 3));
    Record after = ReadBytes(path_);
    // The 6 new bytes are a 4-byte header plus a 2-byte payload appended at the end, since the
    // update's scan could not see the record past the break.
    ASSERT_EQ(after.size(), bytes.size() + 6);
    // Bytes 4-7 and everything from 12 on are unchanged; only the sum at 0-3 and the length at
    // 8-11 are rewritten.
    EXPECT_TRUE(std::equal(bytes.begin() + 4, bytes.begin() + 8, after.begin() + 4));
    EXPECT_TRUE(std::equal(bytes.begin() + 12, bytes.end(), after.begin() + 12));
  }
}

TEST_F(TaggedFileTest, ValidationCodes) {
  struct Case {
    const char* what;
    std::function<void(Record&)> damage;
    int code;
  };
  // The codes seen are 0 for intact, 1 for a wrong length with the right sum, 2 for a wrong sum
  // and 3 for a missing header tag. The header text is not checked.
  const Case cases[] = {
      {"intact", [](Record&) {}, 0},
      {"other header text of the same length", [](Record& b) { b[12] = 'X'; FixFields(b); }, 0},
      {"byte changed, checksum not fixed", [](Record& b) { b[40] ^= 1; }, 2},
      {"no header tag", [](Record& b) { b[4] = 0x80; FixFields(b); WriteU32(b, 0, SumFrom4(b)); }, 3},
      {"wrong length, right checksum",
       [](Record& b) { WriteU32(b, 8, 48); WriteU32(b, 0, SumFrom4(b)); }, 1},
      {"checksum runs before the header tag", [](Record& b) { b[4] = 0x80; }, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Record bytes = Build({{3, 4, Fill(10, 1)}});
    c.damage(bytes);
    WriteBytes(path_, bytes);
    EXPECT_EQ(ValidateFile(), c.code);
    Record buffer(10, 0);
    TaggedItem item{3, 4, buffer.data(), 1, 10, 99};
    // Any nonzero code makes the item reader return -1 and set bytesRead to 0, overwriting the
    // preset 99.
    EXPECT_EQ(ReadTaggedRecords(path_, &item), c.code == 0 ? 0 : -1);
    EXPECT_EQ(item.bytesRead, c.code == 0 ? 10 : 0);
    EXPECT_EQ(CTaggedFile().ReadRecord(path_, 3, 4, buffer.data(), 1, 10, true), c.code == 0 ? 10 : 0);
    // With its last argument false, ReadRecord reads the record whatever Validate would say.
    EXPECT_EQ(CTaggedFile().ReadRecord(path_, 3, 4, buffer.data(), 1, 10, false), 10);
  }
}

TEST_F(TaggedFileTest, TinyAndMissingFilesAreRefused) {
  Record buffer(4);
  TaggedItem item{3, 4, buffer.data(), 1, 4};
  // An empty file and one of only 4 bytes are both refused, as is a missing file.
  for (Record bytes : {Record{}, Record{0, 0, 0, 0}}) {
    WriteBytes(path_, bytes);
    EXPECT_EQ(ReadTaggedRecords(path_, &item), -1);
  }
  EXPECT_EQ(ReadTaggedRecords((folder_ / "absent.cfg"), &item), -1);
  EXPECT_EQ(CTaggedFile().ReadRecord((folder_ / "absent.cfg"), 3, 4, buffer.data(), 1, 4, false), 0);

  CSafeStdioFile file;
  ASSERT_TRUE(file.Open(path_, FileMode::modeRead | FileMode::typeBinary));
  std::int64_t length = -1;
  // Nothing lies past offset 4, so the sum is 0, and the length given back is the file's size of
  // 4.
  EXPECT_EQ(TaggedFileSum(file, length), 0u);
  EXPECT_EQ(length, 4);
}

TEST_F(TaggedFileTest, FixHeaderKeepsThePosition) {
  Record bytes = Build({{3, 4, Fill(10, 1)}});
  // The byte changed at 40 leaves the stored sum wrong, so Validate would give 2 until FixHeader
  // runs.
  bytes[40] = 99;
  WriteBytes(path_, bytes);
  CSafeStdioFile file;
  ASSERT_TRUE(file.Open(path_, FileMode::modeReadWrite | FileMode::typeBinary));
  file.Seek(17, SEEK_SET);
  CTaggedFile::FixHeader(file);
  // FixHeader writes the sum and length, then returns to where the file stood.
  EXPECT_EQ(file.GetPosition(), 17);
  EXPECT_EQ(CTaggedFile::Validate(file), 0);
  std::int64_t length = 0;
  EXPECT_EQ(TaggedFileSum(file, length), SumFrom4(bytes));
  EXPECT_EQ(length, 49);
}

TEST_F(TaggedFileTest, FindRecordStopsAtTheHeaderOfTheMatch) {
  WriteBytes(path_, Build({{1, 1, Fill(3, 1)}, {2, 2, Fill(5, 2)}}));
  CSafeStdioFile file;
  ASSERT_TRUE(file.Open(path_, FileMode::modeRead | FileMode::typeBinary));
  file.Seek(4, SEEK_SET);
  std::int32_t length = 0;
  ASSERT_TRUE(CTaggedFile::FindRecord(file, 2, 2, length));
  EXPECT_EQ(length, 5);
  // The first record spans 35 to 42, 4 + 3 bytes, so the file is left at the second record's
  // header. length is its payload size, 5.
  EXPECT_EQ(file.GetPosition(), 35 + 7);
  file.Seek(4, SEEK_SET);
  EXPECT_FALSE(CTaggedFile::FindRecord(file, 9, 9, length));
}

TEST_F(TaggedFileTest, WriterRefusesPayloadsThatCannotBeStored) {
  ASSERT_TRUE(Write(Fill(10, 1), 1));
  Record before = ReadBytes(path_);
  Record small(2);
  // 65532 + 4 = 65536 does not fit the two-byte length field. The bad item comes second, yet the
  // whole write is refused in both modes and even the first item is not stored.
  for (std::size_t size : {65532, 70000}) {
    Record big(size, 1);
    TaggedItem second{5, 5, big.data(), 1, static_cast<std::int32_t>(size)};
    TaggedItem first{6, 6, small.data(), 1, 2, 0, &second};
    EXPECT_FALSE(WriteTaggedRecords(path_, &first, 1));
    EXPECT_FALSE(WriteTaggedRecords(path_, &first, 0));
  }
  // An empty payload is refused as well, and the file is unchanged after all refusals.
  TaggedItem empty{5, 5, small.data(), 1, 0};
  EXPECT_FALSE(WriteTaggedRecords(path_, &empty, 0));
  EXPECT_EQ(ReadBytes(path_), before);

  // A payload of kTaggedMaxPayload bytes is accepted and read back whole.
  Record largest(kTaggedMaxPayload, 0x5A);
  EXPECT_TRUE(Write(largest, 0, 7, 7));
  Record back(kTaggedMaxPayload);
  EXPECT_EQ(CTaggedFile().ReadRecord(path_, 7, 7, back.data(), 1, kTaggedMaxPayload, true),
            kTaggedMaxPayload);
  EXPECT_EQ(back, largest);
}

TEST_F(TaggedFileTest, LockedFileIsNeverRecreated) {
  Record bytes = Build({{3, 4, Fill(10, 1)}});
  WriteBytes(path_, bytes);
  int fd = ::open(path_.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  // flock locks belong to one open of the file, so this lock blocks the writer's own open even
  // though both are in the same process.
  ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  // The write fails without truncating or recreating the locked file.
  EXPECT_FALSE(Write(Fill(2, 9), 1));
  ::close(fd);
  EXPECT_EQ(ReadBytes(path_), bytes);
}

// An update holds the file's exclusive lock from its read to its last write: a reader that keeps
// the file open is waited for a while, then the update gives up, writes nothing and says why.
TEST_F(TaggedFileTest, AFileAReaderKeepsOpenIsNotUpdatedAndThatIsLogged) {
  Record bytes = Build({{3, 4, Fill(10, 1)}});
  WriteBytes(path_, bytes);
  int fd = ::open(path_.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  // A shared lock is enough to keep the update, which needs the exclusive lock, from getting it.
  ASSERT_EQ(flock(fd, LOCK_SH | LOCK_NB), 0);
  EXPECT_FALSE(Write(Fill(2, 9), 1));
  ::close(fd);
  EXPECT_EQ(ReadBytes(path_), bytes);
  std::ifstream in(folder_ / "FileErrors.txt");
  const std::string log((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(log.find(path_ + ": another program kept the file open for too long to update it; nothing was written\r\n"),
            std::string::npos)
      << log;
}

TEST_F(TaggedFileTest, SeveralItemsInOneWrite) {
  Record a(3, 1), b(2, 2);
  // Each item's size is its two counts multiplied: 2 × 1 = 2 bytes here and 1 × 3 = 3 for the
  // first item, matching the payloads built below.
  TaggedItem second{2, 0, b.data(), 2, 1};
  TaggedItem first{1, 0, a.data(), 1, 3, 0, &second};
  ASSERT_TRUE(WriteTaggedRecords(path_, &first, 1));
  EXPECT_EQ(ReadBytes(path_), Build({{1, 0, a}, {2, 0, b}}));
}

// ---- a damaged file: the records still readable -------------------------------------------------

// Eight records of distinct tags and sizes whose payloads read as no record header (their bytes
// give lengths beyond the file): header 0-34, then records at 35, 49, 73, 83, 117, 129, 145, 154,
// and the end at 198.
Record EightRecords() {
  // Tag2 runs 1 to 8 under tag1 1, and each payload is filled with its own tag, which the test
  // below checks as the first buffer byte.
  std::vector<std::tuple<int, int, Record>> records;
  const std::size_t sizes[] = {10, 20, 6, 30, 8, 12, 5, 40};
  for (int tag = 1; tag <= 8; ++tag) records.emplace_back(1, tag, Fill(sizes[tag - 1], static_cast<std::uint8_t>(tag)));
  return Build(records);
}

// Bytes as damage leaves them: the same every run, and never the tags of a wanted record.
void Garble(Record& bytes, std::size_t from, std::size_t to) {
  // Values run from 0x90 to 0xF0, so no garbled byte can be 1, the tag1 of every wanted record.
  for (std::size_t i = from; i < to && i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(0x90 + (i * 37) % 97);
}

struct ReadableCase {
  const char* name;
  std::function<void(Record&)> damage;
  std::vector<int> readable;  // the tags whose records are still read
};

void PrintTo(const ReadableCase& c, std::ostream* os) { *os << c.name; }

// Traced on the offsets above: zeroing 73-76 loses record 3, and a garble over 80-119 runs from
// the tail of 3 through 4 and into the header of 5. Cutting at 150 breaks record 7, which spans
// 145-153. Writing 129 - 73 = 56 at offset 75 sends the walk from 73 straight to 129.
const ReadableCase kReadableCases[] = {
    {"OnlyTheChecksum", [](Record& b) { b[0] ^= 1; }, {1, 2, 3, 4, 5, 6, 7, 8}},
    // The checks cannot tell which payload took the damage: a record that stands is read as it lies.
    {"APayloadByte", [](Record& b) { b[60] ^= 0x5A; }, {1, 2, 3, 4, 5, 6, 7, 8}},
    {"TheHeaderRecordsLength", [](Record& b) { b[6] = 0; }, {1, 2, 3, 4, 5, 6, 7, 8}},
    {"ARecordHeaderZeroed", [](Record& b) { std::fill(b.begin() + 73, b.begin() + 77, 0); }, {1, 2, 4, 5, 6, 7, 8}},
    // Over the end of one record, the whole next one and the header of the one after.
    {"ARunOverTwoRecordHeaders", [](Record& b) { Garble(b, 80, 120); }, {1, 2, 3, 6, 7, 8}},
    {"CutShortInsideARecord", [](Record& b) { b.resize(150); }, {1, 2, 3, 4, 5, 6}},
    {"CutShortAtARecordsEnd", [](Record& b) { b.resize(145); }, {1, 2, 3, 4, 5, 6}},
    // A length that leads the walk over two records onto a later one: the chain under which
    // more records hold together is taken, and the record with the wrong length is lost.
    {"ALengthThatJumpsOverRecords", [](Record& b) { WriteU16(b, 75, 129 - 73); }, {1, 2, 4, 5, 6, 7, 8}},
    // Only the walk from the header and the chain to the end are trusted: what lies between two
    // damages has nothing to hold it in place, and is lost with them.
    {"TwoDamages",
     [](Record& b) {
       std::fill(b.begin() + 73, b.begin() + 77, 0);
       Garble(b, 117, 121);
     },
     {1, 2, 6, 7, 8}},
    {"GarbageAfterTheLastRecord", [](Record& b) { b.resize(230); Garble(b, 198, 230); }, {1, 2, 3, 4, 5, 6, 7, 8}},
};

class ReadableRecordsTest : public TaggedFileTest, public ::testing::WithParamInterface<ReadableCase> {};

TEST_P(ReadableRecordsTest, AreReadAndTheOthersKeepTheirBuffers) {
  Record bytes = EightRecords();
  GetParam().damage(bytes);
  WriteBytes(path_, bytes);
  std::vector<Record> buffers;
  // 64 bytes of 0xEE is more than any payload, so an unread item is told apart by its untouched
  // buffer.
  for (int tag = 1; tag <= 8; ++tag) buffers.push_back(Fill(64, 0xEE));
  std::vector<TaggedItem> items(8);
  for (int i = 0; i < 8; ++i) {
    items[i] = {1, static_cast<std::uint8_t>(i + 1), buffers[i].data(), 1, 64, 99, i < 7 ? &items[i + 1] : nullptr};
  }
  // Every case leaves the file failing Validate, so the plain reader returns -1.
  EXPECT_EQ(ReadTaggedRecords(path_, items.data()), -1) << "the plain reader takes nothing of it";
  // The damage-tolerant reader reports kDamaged and still fills the records that stand.
  ASSERT_EQ(ReadReadableTaggedRecords(path_, items.data()), TaggedFileRead::kDamaged);
  std::vector<int> read;
  for (int i = 0; i < 8; ++i) {
    if (items[i].bytesRead == 0) {
      EXPECT_EQ(buffers[i], Fill(64, 0xEE)) << "tag " << i + 1;
      continue;
    }
    read.push_back(i + 1);
    EXPECT_EQ(buffers[i][0], i + 1) << "tag " << i + 1;
  }
  EXPECT_EQ(read, GetParam().readable);
}

INSTANTIATE_TEST_SUITE_P(Damages, ReadableRecordsTest, ::testing::ValuesIn(kReadableCases),
                         [](const ::testing::TestParamInfo<ReadableCase>& info) { return std::string(info.param.name); });

TEST_F(TaggedFileTest, AValidFileIsReadReadableAsThePlainReaderReadsIt) {
  WriteBytes(path_, EightRecords());
  Record buffer(64, 0);
  TaggedItem item{1, 5, buffer.data(), 1, 64};
  EXPECT_EQ(ReadReadableTaggedRecords(path_, &item), TaggedFileRead::kValid);
  // On an intact file the record of tag 5 gives its 8 bytes and kValid.
  EXPECT_EQ(item.bytesRead, 8);
  for (Record bytes : {Record{}, Record{0, 0, 0, 0}}) {
    WriteBytes(path_, bytes);
    // An empty or 4-byte file gives kUnread and sets bytesRead back to 0, as a missing file does.
    EXPECT_EQ(ReadReadableTaggedRecords(path_, &item), TaggedFileRead::kUnread);
    EXPECT_EQ(item.bytesRead, 0);
  }
  EXPECT_EQ(ReadReadableTaggedRecords(folder_ / "absent.cfg", &item), TaggedFileRead::kUnread);
}

// The sums right, the chain broken (a record of length 4, or a last record that the end cuts
// off): the plain reader takes what lies before the break, as the suite's reader does; for the
// settings files the file is not whole, and the records behind the break are read too.
TEST_F(TaggedFileTest, AChainThatBreaksWithTheSumsRightIsNotWhole) {
  struct Case {
    const char* name;
    std::function<void(Record&)> breakChain;
    std::vector<int> readable;
  };
  const Case cases[] = {
      {"ARecordOfLengthFour", [](Record& b) { WriteU16(b, 75, 4); }, {1, 2, 4, 5, 6, 7, 8}},
      {"ALastRecordCutOff", [](Record& b) { b.resize(190); }, {1, 2, 3, 4, 5, 6, 7}},
  };
  EXPECT_TRUE(IsWholeTaggedFile(EightRecords()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Record bytes = EightRecords();
    c.breakChain(bytes);
    // The sums and length are made right again, so only the broken chain is left to find.
    FixFields(bytes);
    ASSERT_TRUE(IsValidTaggedFile(bytes));
    EXPECT_FALSE(RecordChainReachesTheEnd(bytes));
    EXPECT_FALSE(IsWholeTaggedFile(bytes));
    WriteBytes(path_, bytes);
    std::vector<Record> buffers(8, Fill(64, 0xEE));
    std::vector<TaggedItem> items(8);
    for (int i = 0; i < 8; ++i) {
      items[i] = {1, static_cast<std::uint8_t>(i + 1), buffers[i].data(), 1, 64, 0, i < 7 ? &items[i + 1] : nullptr};
    }
    ASSERT_EQ(ReadTaggedRecords(path_, items.data()), 0) << "valid for the suite's reader";
    // The plain reader took record 1, which lies before the break.
    EXPECT_EQ(items[0].bytesRead, 10);
    ASSERT_EQ(ReadReadableTaggedRecords(path_, items.data()), TaggedFileRead::kDamaged);
    std::vector<int> read;
    for (int i = 0; i < 8; ++i) {
      if (items[i].bytesRead != 0) read.push_back(i + 1);
    }
    EXPECT_EQ(read, c.readable);
  }
}

}  // namespace
}  // namespace korv
