/*
 * Checks the record queue file against exact bytes on disk, where each record is a six-byte header
 * (a state byte, a second byte, a 32-bit little-endian length) followed by its body. State 0 is an
 * active record and state 1 a deleted one, and walks hand out only active records of one length.
 * An append merges into an equal active record, or takes the last free slot of its length, or goes
 * to the end. Walks run either over a memory copy or over the file in pieces, and may pause on a
 * clock and resume. Each case builds the file with Store, runs the queue, and then compares Bytes.
 */
#include "store/files/RecordQueueFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "store/files/FileWindow.h"
#include "store/support/ScratchFolder.h"

namespace korv {
namespace {

using test::ScratchFolder;

// One stored record: header {state, second state byte, 32-bit length} and body.
std::string Rec(std::uint8_t state, const std::string& body, std::uint8_t second = 0) {
  // The record is built from its two state bytes first, so a body of length n gives a record of n
  // + 6 bytes; "hello" makes eleven.
  std::string r{char(state), char(second)};
  std::uint32_t n = static_cast<std::uint32_t>(body.size());
  // Puts the length low byte first: a length of 5 becomes 05 00 00 00.
  for (int i = 0; i < 4; ++i) r += char(n >> (8 * i));
  return r + body;
}
// A header with no body, for a tail that is cut short or a length that overstates what follows.
std::string Header(std::uint8_t state, std::uint32_t length, std::uint8_t second = 0) {
  std::string r{char(state), char(second)};
  for (int i = 0; i < 4; ++i) r += char(length >> (8 * i));
  return r;
}

std::vector<std::uint8_t> Body(const std::string& s) { return {s.begin(), s.end()}; }
std::string Text(const std::vector<std::uint8_t>& b) { return {b.begin(), b.end()}; }

class QueueFileTest : public ::testing::Test {
 protected:
  ScratchFolder dir;
  // The same file that Queue opens, so Bytes and Store see what the queue reads and writes.
  std::string Path() const { return dir / "queue.001"; }
  std::unique_ptr<CRecordQueueFile> Queue(bool memoryCopy = true) {
    auto q = std::make_unique<CRecordQueueFile>("queue.001", dir.Path().c_str(), nullptr);
    // True walks over a memory copy and false walks over the file; WalkTest runs both.
    q->SetUseMemoryCopy(memoryCopy);
    return q;
  }
  std::string Bytes() const { return dir.Read("queue.001"); }
  void Store(const std::string& bytes) const { dir.Write("queue.001", bytes); }
  // 2000 records of 220 bytes and a walk of them (into buf) that paused after its first go.
  std::unique_ptr<CRecordQueueFile> PausedWalk(std::vector<std::uint8_t>& buf);
};

// A walk over all records of one length: position and body of each.
std::vector<std::pair<std::int64_t, std::string>> Walk(CRecordQueueFile& q, std::size_t length) {
  std::vector<std::pair<std::int64_t, std::string>> seen;
  std::vector<std::uint8_t> buf(length);
  // A position of zero or more has just filled buf; any negative value ends the loop, including -1
  // for the end.
  for (std::int64_t p = q.ReadFirst(buf); p >= 0; p = q.ReadNext(buf)) seen.emplace_back(p, Text(buf));
  // Every finished walk must have let go of the file.
  EXPECT_FALSE(q.IsOpen());
  return seen;
}

TEST_F(QueueFileTest, PathIsJoinedFromFolderSubFolderAndName) {
  // A null sub-folder or folder is left out of the join, while a null name gives an empty path.
  EXPECT_EQ(CRecordQueueFile("r.001", "/d", "allusers").GetPath(), "/d/allusers/r.001");
  EXPECT_EQ(CRecordQueueFile("r.001", "/d", nullptr).GetPath(), "/d/r.001");
  EXPECT_EQ(CRecordQueueFile("r.001", nullptr, nullptr).GetPath(), "r.001");
  EXPECT_EQ(CRecordQueueFile(nullptr, "/d", nullptr).GetPath(), "");
}

TEST_F(QueueFileTest, AppendToAMissingFileCreatesItWithOneRecord) {
  auto q = Queue();
  auto r = Body("hello");
  // Append opens the file itself, creating it when missing, and closes it again before it returns.
  EXPECT_EQ(q->Append(r, false), 1);
  EXPECT_EQ(Bytes(), Rec(0, "hello"));
  EXPECT_FALSE(q->IsOpen());
}

TEST_F(QueueFileTest, AppendKeepsWhatAPeerAlreadyStored) {
  Store(Rec(0, "peer"));
  auto q = Queue();
  auto r = Body("mine");
  ASSERT_TRUE(q->OpenOrCreate());
  // The file is already open here and the second argument sends the record to the end, so the
  // peer's record stays first.
  EXPECT_EQ(q->Append(r, true), 1);
  EXPECT_EQ(Bytes(), Rec(0, "peer") + Rec(0, "mine"));
}

TEST_F(QueueFileTest, AppendReusesTheLaterOfTwoFreeSlotsOfItsLength) {
  // The free slots of length 4 lie at offsets 0 and 19; the one at 19 is taken and becomes state 0
  // with second byte 0, while the one at 0 keeps its second byte of 7.
  const std::string before = Rec(1, "aaaa", 7) + Rec(0, "xyz") + Rec(1, "bbbb") + Rec(1, "ccccc") + Rec(0, "dddd");
  Store(before);
  auto q = Queue();
  auto r = Body("NEW!");
  EXPECT_EQ(q->Append(r, false), 1);
  EXPECT_EQ(Bytes(), Rec(1, "aaaa", 7) + Rec(0, "xyz") + Rec(0, "NEW!") + Rec(1, "ccccc") + Rec(0, "dddd"));
}

TEST_F(QueueFileTest, AppendGoesToTheEndWithoutAFreeSlotOfItsLengthOrWhenAskedTo) {
  const std::string before = Rec(1, "aaa") + Rec(1, "bbbbb") + Rec(0, "cccc");
  Store(before);
  auto q = Queue();
  auto r = Body("NEW!");
  // The only free slots have lengths 3 and 5, so "NEW!" lands at offset 28, after the 28 bytes
  // that were already there.
  EXPECT_EQ(q->Append(r, false), 1);
  EXPECT_EQ(Bytes(), before + Rec(0, "NEW!"));

  Store(Rec(1, "free"));
  // True skips the free slot of length 4 at 0 and goes to the end.
  EXPECT_EQ(q->Append(r, true), 1);
  EXPECT_EQ(Bytes(), Rec(1, "free") + Rec(0, "NEW!"));
}

TEST_F(QueueFileTest, PlainQueueNeverMergesEqualRecords) {
  auto q = Queue();
  auto r = Body("same");
  q->Append(r, false);
  q->Append(r, false);
  EXPECT_EQ(Bytes(), Rec(0, "same") + Rec(0, "same"));
  // The plain test for equal records compares bytes, but Append in the base queue never merges, as
  // the two stored copies show.
  EXPECT_EQ(q->IsSameRecordPlain(Body("same"), Body("same")), 1);
  EXPECT_EQ(q->IsSameRecordPlain(Body("same"), Body("samE")), 0);
}

// Records keyed by their first byte; a merge keeps the larger second byte, as a request file does
// with priorities.
class KeyedQueue : public CRecordQueueFile {
 public:
  using CRecordQueueFile::CRecordQueueFile;
  // Sees equal first bytes as the same record and, before the write, raises fresh's second byte to
  // the stored one if that is larger.
  int IsSameRecord(korv::Bytes fresh, ConstBytes stored) override {
    if (fresh[0] != stored[0]) return 0;
    // Example: a stored "K7bb" and a fresh "K3ne" give '7', so "K7ne" is written.
    fresh[1] = std::max(fresh[1], stored[1]);
    return 1;
  }
};

TEST_F(QueueFileTest, AppendOverwritesTheFirstEqualActiveRecordInPlace) {
  // "K9zz" is deleted and not a match; the first equal active record is "K7bb" at offset 20, so
  // "K8cc" after it is left alone.
  Store(Rec(1, "K9zz") + Rec(0, "A1aa") + Rec(0, "K7bb") + Rec(0, "K8cc") + Rec(1, "Q0dd"));
  KeyedQueue q("queue.001", dir.Path().c_str(), nullptr);
  auto r = Body("K3new");
  // Cut to four bytes so it has the same length as the stored "K7bb".
  r.pop_back();  // "K3ne"
  EXPECT_EQ(q.Append(r, false), 1);
  EXPECT_EQ(Bytes(), Rec(1, "K9zz") + Rec(0, "A1aa") + Rec(0, "K7ne") + Rec(0, "K8cc") + Rec(1, "Q0dd"));
}

// Zeros read as active records of no body, six bytes each (a preallocated file, or one grown by a
// crash, holds them). An append passes a run of them at the speed of a test for zeros, and a hole
// of a sparse file without reading it, and finds the place that a walk header by header finds.
struct ZerosCase {
  const char* name;
  // A function, so that the large files of several megabytes are only built for the case that
  // runs.
  std::string (*file)();  // made when the case runs: some are megabytes
  bool sparse;            // the zeros are a hole of the file
  // Offset in the file of the header of the new record.
  std::size_t expectedAt;  // where the new record "K3ne" goes
  const char* written;     // what goes there: merged with an equal record "K7.." it is "K7ne"
};

std::string Zeros(std::size_t n) { return std::string(n, '\0'); }

// Lets gtest print a case by its name instead of its raw bytes.
void PrintTo(const ZerosCase& c, std::ostream* os) { *os << c.name; }

// Traces: 60 zeros after a 10-byte record are ten empty records, so the end is at 70; with 64
// zeros the four left over do not make a header, and the new record at 70 writes over them; 12
// zeros are two empty records before "K7bb"; with 8 zeros the header at 6 takes two zeros and
// "K7bb"'s first four header bytes, which read as length 0x40000, far past the 18-byte file.
const ZerosCase kZerosCases[] = {
    {"ZerosBeforeTheEqualRecord", [] { return Zeros(6000) + Rec(0, "K7bb"); }, false, 6000, "K7ne"},
    {"ZerosLongerThanAPieceBeforeAFreeSlot", [] { return Zeros(6 * 300000) + Rec(1, "Q0dd") + Rec(0, "A1aa"); }, false, 6 * 300000,
     "K3ne"},
    {"ZerosToTheEnd", [] { return Rec(0, "A1aa") + Zeros(60); }, false, 70, "K3ne"},
    {"ZerosEndingInAPartHeader", [] { return Rec(0, "A1aa") + Zeros(64); }, false, 70, "K3ne"},  // the 4 bytes left are cut off
    {"AHeaderThatBeginsWithZeros", [] { return Zeros(12) + Rec(0, "K7bb"); }, false, 12, "K7ne"},
    // Out of step with the zeros: the walk reads a header across them whose length runs past the
    // end, and the new record goes where the walk stopped.
    {"ARecordOutOfStepWithTheZeros", [] { return Zeros(8) + Rec(0, "K7bb"); }, false, 6, "K3ne"},
    {"AHoleBeforeTheEqualRecord", [] { return Rec(0, "A1aa") + Zeros(6 * 1400000) + Rec(0, "K7bb") + Rec(0, "B2cc"); }, true,
     10 + 6 * 1400000, "K7ne"},
    {"AHoleToTheEnd", [] { return Rec(1, "Q0dd") + Rec(0, "A1aa") + Zeros(6 * 1400000); }, true, 0, "K3ne"},
};

class ZerosTest : public QueueFileTest, public ::testing::WithParamInterface<ZerosCase> {
 protected:
  void SetUp() override {
    // Counts every byte that the file layer reads, so the sparse cases can check that the hole was
    // skipped.
    DefaultFileEnvironment().pread = [this](int fd, void* data, std::size_t count, off_t offset) {
      const ssize_t n = ::pread(fd, data, count, offset);
      bytesRead += n > 0 ? static_cast<std::size_t>(n) : 0;
      return n;
    };
  }
  // Puts back the default read, so that later tests do not count.
  void TearDown() override { DefaultFileEnvironment().pread = nullptr; }

  // The file as the case gives it; a sparse one has its zeros as a hole.
  void StoreCase() {
    const std::string file = GetParam().file();
    if (!GetParam().sparse) return Store(file);
    // An empty file grown by resize_file reads as zeros; where the filesystem supports it, the
    // growth is a hole rather than written blocks.
    Store("");
    std::filesystem::resize_file(Path(), file.size());
    std::fstream out(Path(), std::ios::in | std::ios::out | std::ios::binary);
    for (std::size_t at = 0; at < file.size();) {
      const std::size_t data = file.find_first_not_of('\0', at);
      if (data == std::string::npos) break;
      // A stretch of data ends only at a run of 4096 zeros; shorter runs inside it are written out
      // as bytes.
      const std::size_t end = std::min(file.size(), file.find(Zeros(4096), data));
      out.seekp(static_cast<std::streamoff>(data));
      out.write(file.data() + data, static_cast<std::streamsize>(end - data));
      at = end;
    }
  }
  std::size_t bytesRead = 0;
};

TEST_P(ZerosTest, AnAppendFindsThePlaceAWalkHeaderByHeaderFinds) {
  StoreCase();
  const std::string file = GetParam().file();
  KeyedQueue q("queue.001", dir.Path().c_str(), nullptr);
  auto record = Body("K3ne");
  ASSERT_EQ(q.Append(record, false), 1);
  if (GetParam().sparse) {
    // A quarter of the file size is far below the megabytes of zeros, so those zeros cannot have
    // been read.
    EXPECT_LT(bytesRead, file.size() / 4) << "the hole is passed without reading it";
  }
  std::string after(std::filesystem::file_size(Path()), '\0');
  std::ifstream(Path(), std::ios::binary).read(after.data(), static_cast<std::streamsize>(after.size()));
  const std::size_t at = GetParam().expectedAt;
  ASSERT_GE(after.size(), at + 10);
  EXPECT_EQ(after.substr(at, 10), Rec(0, GetParam().written));
  std::string expected = file.substr(0, at) + Rec(0, GetParam().written);
  // Keeps whatever followed the ten bytes that were overwritten, as in the out-of-step case where
  // the final "bb" stays.
  if (at + 10 < file.size()) expected += file.substr(at + 10);
  EXPECT_TRUE(after == expected) << "nothing else changes";
  // Holds must reach the record by walking past the zeros too.
  EXPECT_EQ(q.Holds(Body(GetParam().written)), 1) << "found again behind the zeros";
}

INSTANTIATE_TEST_SUITE_P(Files, ZerosTest, ::testing::ValuesIn(kZerosCases),
                         [](const ::testing::TestParamInfo<ZerosCase>& info) { return std::string(info.param.name); });

class WalkTest : public QueueFileTest, public ::testing::WithParamInterface<bool> {};

TEST_P(WalkTest, SkipsDeletedAndOtherLengthRecords) {
  // The offsets are 0, 9, 18, 28, 37 and 46; the record of state 2 at 28 is skipped like a deleted
  // one.
  Store(Rec(0, "one") + Rec(1, "old") + Rec(0, "four") + Rec(2, "odd") + Rec(0, "two") + Rec(0, ""));
  auto q = Queue(GetParam());
  using Seen = std::vector<std::pair<std::int64_t, std::string>>;
  EXPECT_EQ(Walk(*q, 3), (Seen{{0, "one"}, {37, "two"}}));
  EXPECT_EQ(Walk(*q, 4), (Seen{{18, "four"}}));
  // A length of 0 finds only the empty record at 46.
  EXPECT_EQ(Walk(*q, 0), (Seen{{46, ""}}));
}

TEST_P(WalkTest, DeletionDuringAWalkLeavesItsPlace) {
  const std::string before = Rec(0, "r1") + Rec(0, "r2") + Rec(0, "xyz") + Rec(0, "r3") + Rec(0, "r4");
  Store(before);
  auto q = Queue(GetParam());
  std::vector<std::uint8_t> buf(2);
  std::vector<std::string> seen;
  // MarkDeleted is called with the position the walk just handed out, and the walk then goes on
  // from the next record.
  for (std::int64_t p = q->ReadFirst(buf); p >= 0; p = q->ReadNext(buf)) {
    seen.push_back(Text(buf));
    if (buf[1] != '3') {
      EXPECT_EQ(q->MarkDeleted(buf, p), 1);
    }
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"r1", "r2", "r3", "r4"}));
  EXPECT_EQ(Bytes(), Rec(1, "r1") + Rec(1, "r2") + Rec(0, "xyz") + Rec(0, "r3") + Rec(1, "r4"));
  // Only "r3" is still active; the length-3 "xyz" was never handed out.
  EXPECT_EQ(Walk(*q, 2).size(), 1u);
}

TEST_P(WalkTest, MissingFileEndsTheWalkAtOnce) {
  auto q = Queue(GetParam());
  std::vector<std::uint8_t> buf(3);
  EXPECT_EQ(q->ReadFirst(buf), -1);
  EXPECT_EQ(q->ReadNext(buf), -1);
  // With no file there is nothing to mark, so the result is 0.
  EXPECT_EQ(q->MarkDeleted(buf, 0), 0);
}

TEST_P(WalkTest, AHugeLengthNeverWrapsIntoTheFile) {
  // 6 + 0xFFFFFFFA wraps to 0 in 32 bits, which would read the same header forever.
  const std::string tail = Header(0, 0xFFFFFFFA) + Rec(0, "abc");
  Store(Rec(0, "abc") + tail);
  auto q = Queue(GetParam());
  using Seen = std::vector<std::pair<std::int64_t, std::string>>;
  // The walk stops at the huge header, so the "abc" after it is never reached.
  EXPECT_EQ(Walk(*q, 3), (Seen{{0, "abc"}}));
}

INSTANTIATE_TEST_SUITE_P(MemoryCopyAndFile, WalkTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "MemoryCopy" : "File"; });

TEST_F(QueueFileTest, MemoryCopyWalkTurnsATruncatedTailIntoADeletedRecord) {
  // The header at 17 claims 40 bytes but only 4 follow.
  Store(Rec(0, "abc") + Rec(1, "zz") + Header(0, 40, 9) + "part");
  auto q = Queue(true);
  using Seen = std::vector<std::pair<std::int64_t, std::string>>;
  EXPECT_EQ(Walk(*q, 3), (Seen{{0, "abc"}}));
  // The walk rewrites the cut tail as a deleted record of the length actually there, keeping its
  // second byte of 9.
  EXPECT_EQ(Bytes(), Rec(0, "abc") + Rec(1, "zz") + Rec(1, "part", 9));
  // A second walk finds a whole deleted record, so the file stays as it is.
  EXPECT_EQ(Walk(*q, 3), (Seen{{0, "abc"}}));
  EXPECT_EQ(Bytes(), Rec(0, "abc") + Rec(1, "zz") + Rec(1, "part", 9));
}

TEST_F(QueueFileTest, FileWalkLeavesATruncatedTailAlone) {
  const std::string before = Rec(0, "abc") + Header(0, 3) + "ab";
  Store(before);
  auto q = Queue(false);
  EXPECT_EQ(Walk(*q, 3).size(), 1u);
  // The file walk only stops at the cut tail; the bytes stay the same.
  EXPECT_EQ(Bytes(), before);
}

TEST_F(QueueFileTest, TruncatedTailIsLeftWhenAPeerAppendedMeanwhile) {
  Store(Rec(0, "abc") + Header(0, 5) + "12");
  auto q = Queue(true);
  std::vector<std::uint8_t> buf(3);
  ASSERT_EQ(q->ReadFirst(buf), 0);
  // Between the two calls the tail becomes a whole record of length 5.
  dir.Write("queue.001", Rec(0, "abc") + Rec(0, "12345"));  // the peer finishes its record
  // The finished "12345" has length 5, not 3, so the walk ends, and it must not mark the record
  // that now stands whole.
  EXPECT_EQ(q->ReadNext(buf), -1);
  EXPECT_EQ(Bytes(), Rec(0, "abc") + Rec(0, "12345"));
}

TEST_F(QueueFileTest, MarkDeletedOnlyAnUnchangedActiveRecord) {
  const std::string before = Rec(0, "abcd", 5) + Rec(1, "gone") + Rec(0, "efg");
  Store(before);
  auto q = Queue();
  // Each refusal below leaves the file unchanged: the record at the position must be active and
  // have exactly buf's length and bytes.
  EXPECT_EQ(q->MarkDeleted(Body("abcD"), 0), 0);  // one byte differs
  EXPECT_EQ(q->MarkDeleted(Body("abc"), 0), 0);   // other length
  EXPECT_EQ(q->MarkDeleted(Body("gone"), 10), 0); // already deleted
  EXPECT_EQ(q->MarkDeleted(Body("abcd"), 3), 0);  // not a header
  EXPECT_EQ(q->MarkDeleted(Body("abcd"), -1), 0);
  EXPECT_EQ(q->MarkDeleted(Body("efg"), 1000), 0);
  EXPECT_EQ(Bytes(), before);
  EXPECT_EQ(q->MarkDeleted(Body("abcd"), 0), 1);
  // Only the state byte changes; the second byte of 5 stays.
  EXPECT_EQ(Bytes(), Rec(1, "abcd", 5) + Rec(1, "gone") + Rec(0, "efg"));
  EXPECT_FALSE(q->IsOpen());
}

// ---- large files and files held by a peer ------------------------------------------------------

// A record file whose equal record is one with the same bytes (as the message store's).
class SameBytesQueue : public CRecordQueueFile {
 public:
  explicit SameBytesQueue(const std::string& folder) : CRecordQueueFile("queue.001", folder.c_str(), nullptr) {}
  // Equal means byte for byte equal.
  int IsSameRecord(Bytes fresh, ConstBytes stored) override { return IsSameRecordPlain(fresh, stored); }
};

std::string Numbered(int i) {
  // A body of 364 bytes led by i in decimal, so every record is 370 bytes.
  std::string body(364, '.');
  const std::string n = std::to_string(i);
  std::copy(n.begin(), n.end(), body.begin());
  return body;
}

// Reads of the file layer, largest first.
class ReadSizes {
 public:
  ReadSizes() : saved_(DefaultFileEnvironment().pread) {
    // Tracks the largest single read request while still reading from the real file.
    DefaultFileEnvironment().pread = [this](int fd, void* data, std::size_t count, off_t offset) {
      largest = std::max(largest, count);
      return ::pread(fd, data, count, offset);
    };
  }
  // Puts back whatever hook was there before, so that tests nest.
  ~ReadSizes() { DefaultFileEnvironment().pread = saved_; }
  std::size_t largest = 0;

 private:
  std::function<ssize_t(int, void*, std::size_t, off_t)> saved_;
};

TEST_F(QueueFileTest, AnAppendScansALargeFileInPiecesAndStillFindsItsPlace) {
  constexpr int kRecords = 20000;  // 7.4 MB
  std::string file;
  // Records 7000 and 15000 are the free slots of length 364.
  for (int i = 0; i < kRecords; ++i) file += Rec(i == 7000 || i == 15000 ? 1 : 0, Numbered(i));
  Store(file);
  SameBytesQueue q(dir.Path());
  ReadSizes reads;
  std::vector<std::uint8_t> equal = Body(Numbered(kRecords - 3));
  // Record 19997 matches itself byte for byte, so the merge writes the same bytes and the file is
  // unchanged.
  ASSERT_EQ(q.Append(equal, false), 1);
  EXPECT_EQ(Bytes(), file) << "the equal record near the end is written over, in place";
  std::vector<std::uint8_t> fresh = Body(Numbered(kRecords + 1));
  ASSERT_EQ(q.Append(fresh, false), 1);
  // 15000 × 370 = 5,550,000: the later of the two free slots takes the fresh record, and the file
  // does not grow.
  const std::size_t lastFree = 15000 * 370;
  EXPECT_EQ(Bytes().substr(lastFree, 370), Rec(0, Numbered(kRecords + 1))) << "the last deleted slot is taken";
  EXPECT_EQ(Bytes().size(), file.size());
  EXPECT_LE(reads.largest, kFileWindowPiece) << "no read holds the whole file";
}

TEST_F(QueueFileTest, HoldsARecordWaitingOrTakenByThePeer) {
  auto q = Queue();
  EXPECT_EQ(q->Holds(Body("abcd")), 0) << "no file";
  Store(Rec(0, "wait") + Rec(1, "took") + Rec(0, "other1"));
  // Holds counts deleted records as well as active ones.
  EXPECT_EQ(q->Holds(Body("wait")), 1);
  EXPECT_EQ(q->Holds(Body("took")), 1);
  EXPECT_EQ(q->Holds(Body("tool")), 0);
  EXPECT_EQ(q->Holds(Body("other")), 0) << "other length";
}

TEST_F(QueueFileTest, AQuickAppendGivesUpAtOnceWhileAPeerHoldsTheFile) {
  Store(Rec(0, "abcd"));
  for (const unsigned share : {FileMode::shareDenyNone, FileMode::shareExclusive}) {
    CSafeStdioFile peer;  // another open of the file: its lock counts as a peer's
    ASSERT_TRUE(peer.Open(Path(), FileMode::modeRead | share | FileMode::typeBinary));
    auto q = Queue();
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::uint8_t> record = Body("efgh");
    // A quick try does not wait for the peer: Append gives 0 within a second.
    EXPECT_EQ(q->Append(record, false, FileWait::kQuickTry), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    // An exclusive peer makes Holds fail with -1; a deny-none peer still lets it read and find no
    // "efgh".
    EXPECT_EQ(q->Holds(record, FileWait::kQuickTry), share == FileMode::shareExclusive ? -1 : 0);
    peer.Close();
    EXPECT_EQ(q->Append(record, false, FileWait::kQuickTry), 1);
    // Resets the file for the next share mode.
    Store(Rec(0, "abcd"));
  }
}

// ---- walks of large files ---------------------------------------------------------------------

// Records of many lengths and both states, bodies telling their place: several MiB, so that the
// file walk's pieces end inside headers and bodies.
std::string MixedRecords(std::size_t wanted, std::vector<std::pair<std::int64_t, std::string>>& active) {
  std::string file;
  std::uint32_t seed = 12345;
  while (file.size() < wanted) {
    // A fixed linear congruential seed makes the file the same on every run.
    seed = seed * 1103515245u + 12345u;
    const bool sameLength = (seed >> 16) % 3 == 0;
    // One in three records has length 220 on purpose, and others may reach 220 by chance, since
    // lengths run from 0 to 299.
    const std::size_t length = sameLength ? 220 : (seed >> 8) % 300;
    const std::uint8_t state = (seed >> 4) % 4 == 0 ? 1 : 0;
    std::string body(length, static_cast<char>('a' + file.size() % 26));
    // The first eight bytes spell the record's offset plus 10000000, so a record handed out in the
    // wrong place shows it.
    if (length >= 8) body.replace(0, 8, std::to_string(10000000 + file.size()).substr(0, 8));
    // Exactly the records that a walk for length 220 must hand out, in order of offset.
    if (state == 0 && length == 220) active.emplace_back(static_cast<std::int64_t>(file.size()), body);
    file += Rec(state, body);
  }
  return file;
}

TEST_F(QueueFileTest, AWalkOfAFileLargerThanItsPiecesSeesEveryRecordOnce) {
  std::vector<std::pair<std::int64_t, std::string>> active;
  Store(MixedRecords(3 * 1024 * 1024 + 77, active));
  ASSERT_GT(active.size(), 1000u);
  // A fresh queue per walk; both walk modes must give the same list.
  EXPECT_EQ(Walk(*Queue(false), 220), active);
  EXPECT_EQ(Walk(*Queue(true), 220), active) << "the memory copy walk agrees";
}

// A stepping clock: a millisecond passes at every look.
CWalkSlice::Clock SteppingClock() {
  // Shared, so every copy of the clock moves the same time; each look adds 1 ms, so a 10 ms budget
  // lasts ten looks.
  auto now = std::make_shared<std::chrono::steady_clock::time_point>();
  return [now] { return *now += std::chrono::milliseconds(1); };
}

// The goes of a walk until it ends: what each go handed out.
std::vector<std::vector<std::int64_t>> WalkInGoes(CRecordQueueFile& q, std::size_t length,
                                                  const std::function<void(int go)>& between = {}) {
  std::vector<std::vector<std::int64_t>> goes;
  std::vector<std::uint8_t> buf(length);
  for (int go = 0; go < 1000; ++go) {
    goes.emplace_back();
    // Each go gets 10 ms; a paused walk resumes where it stood, a finished one starts again from
    // the start.
    std::int64_t p = q.ResumeWalk(buf, std::chrono::milliseconds(10));
    for (; p >= 0; p = q.ReadNext(buf)) goes.back().push_back(p);
    EXPECT_FALSE(q.IsOpen()) << "the file is let go between two goes";
    // Only kWalkPaused leads to another go; -1 or any other negative ends the walk.
    if (p != CRecordQueueFile::kWalkPaused) break;
    EXPECT_TRUE(q.WalkPaused());
    // Lets a test change the file between two goes.
    if (between) between(go);
  }
  EXPECT_FALSE(q.WalkPaused());
  return goes;
}

std::string SameLengthRecords(int count, char fill) {
  std::string file;
  for (int i = 0; i < count; ++i) file += Rec(0, std::string(220, fill));
  return file;
}

std::unique_ptr<CRecordQueueFile> QueueFileTest::PausedWalk(std::vector<std::uint8_t>& buf) {
  Store(SameLengthRecords(2000, 'm'));
  auto q = Queue(false);
  q->SetWalkClock(SteppingClock());
  // Runs one go to its first negative value, which the stepping clock makes a pause.
  for (std::int64_t p = q->ResumeWalk(buf, std::chrono::milliseconds(10)); p >= 0;) p = q->ReadNext(buf);
  return q;
}

TEST_F(QueueFileTest, AWalkInGoesPausesAndGoesOnWhereItStood) {
  Store(SameLengthRecords(2000, 'm'));
  auto q = Queue(false);
  q->SetWalkClock(SteppingClock());
  const auto goes = WalkInGoes(*q, 220);
  ASSERT_GT(goes.size(), 3u);
  std::vector<std::int64_t> all;
  for (std::size_t g = 0; g < goes.size(); ++g) {
    if (g + 1 < goes.size()) {
      // Every go but the last hands out at least kLeastRecords, however quickly the clock runs.
      EXPECT_GE(goes[g].size(), std::size_t{CWalkSlice::kLeastRecords});
    }
    all.insert(all.end(), goes[g].begin(), goes[g].end());
  }
  ASSERT_EQ(all.size(), 2000u);
  // Records of 226 bytes, so record i sits at i × 226 and none is missed or handed out twice.
  for (std::size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i], static_cast<std::int64_t>(i * 226));
}

TEST_F(QueueFileTest, APausedWalkStartsAgainWhenTheFileWasReplacedOrCutBelowItsPlace) {
  struct Case {
    const char* name;
    std::function<void(const ScratchFolder& dir)> change;
  } cases[] = {
      {"replaced",
       [](const ScratchFolder& dir) {
         dir.Write("new.001", SameLengthRecords(600, 'n'));
         // A rename puts a new file under the old name.
         std::filesystem::rename(dir / "new.001", dir / "queue.001");
       }},
      {"cut", [](const ScratchFolder& dir) { dir.Write("queue.001", SameLengthRecords(10, 'c')); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> buf(220);
    auto q = PausedWalk(buf);
    ASSERT_TRUE(q->WalkPaused());
    c.change(dir);
    // The walk goes back to offset 0 and reads the new bytes, 'n' or 'c' rather than 'm'.
    ASSERT_EQ(q->ResumeWalk(buf, std::chrono::milliseconds(10)), 0) << "from the start of the file as it is now";
    EXPECT_NE(buf[0], 'm');
  }
}

TEST_F(QueueFileTest, AWalkFromTheStartForgetsAPausedOne) {
  std::vector<std::uint8_t> buf(220);
  auto q = PausedWalk(buf);
  ASSERT_TRUE(q->WalkPaused());
  // ReadFirst drops the paused state and starts over at 0.
  EXPECT_EQ(q->ReadFirst(buf), 0);
  EXPECT_FALSE(q->WalkPaused());
  // The walk run by ReadFirst does not pause on the clock and hands out all 2000 records.
  EXPECT_EQ(Walk(*q, 220).size(), 2000u) << "a walk of ReadFirst runs to its end";
}

}  // namespace
}  // namespace korv
