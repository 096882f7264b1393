#include "app/core/AlarmStoreFile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "app/support/FailingReads.h"
#include "app/support/HeldFile.h"
#include "app/support/RequestedWaits.h"
#include "store/files/ByteIO.h"
#include "store/support/ByteFiles.h"
#include "store/support/ScratchFolder.h"

namespace korv {
namespace {

using namespace test;

// Records that tell themselves apart: each carries its number, so a piece out of order or a
// record handed twice shows.
std::vector<std::uint8_t> NumberedStore(std::size_t records, std::size_t tailBytes) {
  std::vector<std::uint8_t> file(records * kAlarmStoreRecordSize + tailBytes);
  for (std::size_t i = 0; i < file.size(); ++i) file[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  for (std::size_t r = 0; r < records; ++r) {
    WriteU32(Bytes(file).subspan(r * kAlarmStoreRecordSize), kAlarmStoreAlarm, static_cast<std::uint32_t>(r));
  }
  return file;
}

struct Handed {
  std::vector<std::uint8_t> bytes;  // the pieces one after the other
  std::vector<std::int64_t> firstOffsets;
  std::vector<std::size_t> pieceSizes;
  std::vector<std::size_t> storeRecords;
};

StoreRead ReadPieces(const std::string& path, Handed& handed, int* cause = nullptr) {
  return ReadAlarmStoreInPieces(path, [&handed](const AlarmStorePiece& piece) {
    handed.bytes.insert(handed.bytes.end(), piece.records.begin(), piece.records.end());
    handed.firstOffsets.push_back(piece.firstOffset);
    handed.pieceSizes.push_back(piece.records.size());
    handed.storeRecords.push_back(piece.storeRecords);
  }, cause);
}

class AlarmStorePiecesTest : public ::testing::Test {
 protected:
  void SetUp() override { DefaultFileEnvironment().sleep = [](std::chrono::milliseconds) {}; }
  std::string Store() const { return dir / "alarmin.adt"; }

  ScratchFolder dir;
};

struct PiecesCase {
  const char* name;
  std::size_t records;
  std::size_t tailBytes;  // of a part record after them
  bool severalPieces;
};
void PrintTo(const PiecesCase& c, std::ostream* os) { *os << c.name; }

constexpr std::size_t kManyRecords = 64 * 1024;  // a load's piece; the files below pass it

const PiecesCase kPiecesCases[] = {
    {"Empty", 0, 0, false},
    {"OnlyAPartRecord", 0, 36, false},
    {"OneRecord", 1, 0, false},
    {"OneRecordAndAPart", 1, 1, false},
    {"AFewHundredAndAPart", 300, 20, false},
    {"OnePieceFull", kManyRecords, 0, false},
    {"OneRecordPastAPiece", kManyRecords + 1, 0, true},
    {"TwoPiecesAndAHalfAndAPart", 2 * kManyRecords + kManyRecords / 2, 30, true},
};

class AlarmStorePiecesCaseTest : public AlarmStorePiecesTest, public ::testing::WithParamInterface<PiecesCase> {};

TEST_P(AlarmStorePiecesCaseTest, PiecesCoverTheWholeRecordsInOrder) {
  const PiecesCase& c = GetParam();
  const std::vector<std::uint8_t> file = NumberedStore(c.records, c.tailBytes);
  WriteBytes(Store(), file);
  Handed handed;
  ASSERT_EQ(ReadPieces(Store(), handed), StoreRead::kRead);

  const std::size_t wholeBytes = c.records * kAlarmStoreRecordSize;
  EXPECT_TRUE(handed.bytes == std::vector<std::uint8_t>(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(wholeBytes)))
      << "the whole records, each once, in file order, and no part record";
  std::int64_t expectedOffset = 0;
  for (std::size_t p = 0; p < handed.pieceSizes.size(); ++p) {
    EXPECT_EQ(handed.firstOffsets[p], expectedOffset) << "piece " << p;
    EXPECT_GT(handed.pieceSizes[p], 0u) << "piece " << p;
    EXPECT_EQ(handed.pieceSizes[p] % kAlarmStoreRecordSize, 0u) << "piece " << p;
    EXPECT_EQ(handed.storeRecords[p], c.records) << "piece " << p;
    expectedOffset += static_cast<std::int64_t>(handed.pieceSizes[p]);
  }
  EXPECT_EQ(handed.pieceSizes.size() > 1, c.severalPieces) << handed.pieceSizes.size() << " pieces";
}

INSTANTIATE_TEST_SUITE_P(Stores, AlarmStorePiecesCaseTest, ::testing::ValuesIn(kPiecesCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AlarmStorePiecesTest, MissingStoreIsToldAsSuchWithNothingHanded) {
  Handed handed;
  EXPECT_EQ(ReadPieces(Store(), handed), StoreRead::kMissing);
  EXPECT_TRUE(handed.pieceSizes.empty());
}

// The loads run on the GUI thread: a store that another program holds costs one quick try (no
// wait asked of the file layer) and is told apart from a missing one; a reader's hold is shared.
TEST_F(AlarmStorePiecesTest, AStoreHeldByAnotherProgramIsNotWaitedFor) {
  WriteBytes(Store(), NumberedStore(3, 0));
  RequestedWaits waits;
  {
    HeldFile held(Store(), HeldFile::Hold::kExclusive);
    ASSERT_TRUE(held.Ok());
    Handed handed;
    int cause = kCauseNone;
    EXPECT_EQ(ReadPieces(Store(), handed, &cause), StoreRead::kNotOpened);
    EXPECT_EQ(cause, kCauseSharingViolation);
    EXPECT_TRUE(handed.pieceSizes.empty());
  }
  {
    HeldFile reader(Store(), HeldFile::Hold::kShared);
    ASSERT_TRUE(reader.Ok());
    Handed handed;
    EXPECT_EQ(ReadPieces(Store(), handed), StoreRead::kRead);
    EXPECT_EQ(handed.bytes.size(), 3 * kAlarmStoreRecordSize);
  }
  EXPECT_EQ(waits.Total(), std::chrono::milliseconds(0));
}

// A read that fails or ends early, in the first piece or a later one: the load is told, so that
// it does not list the part it had.
const RecordReadFault kFaultCases[] = {
    {"ErrorInTheFirstPiece", 10, ReadFault::kError},
    {"ErrorInTheSecondPiece", kManyRecords + 10, ReadFault::kError},
    {"CutShortInTheFirstPiece", 0, ReadFault::kCutShort},
    {"CutShortInTheSecondPiece", kManyRecords + 10, ReadFault::kCutShort},
    {"CutShortAtTheLastRecord", kManyRecords + 99, ReadFault::kCutShort},
};

class AlarmStoreReadFaultTest : public AlarmStorePiecesTest, public ::testing::WithParamInterface<RecordReadFault> {};

TEST_P(AlarmStoreReadFaultTest, AReadFailingPartWayIsAFailure) {
  WriteBytes(Store(), NumberedStore(kManyRecords + 100, 0));
  ScopedReadHook failing(ReadsFailFrom(GetParam(), kAlarmStoreRecordSize));
  Handed handed;
  EXPECT_EQ(ReadPieces(Store(), handed), StoreRead::kFailed);
  EXPECT_LE(handed.bytes.size(), GetParam().fromRecord * kAlarmStoreRecordSize)
      << "nothing from past the failure is handed";
}

INSTANTIATE_TEST_SUITE_P(Faults, AlarmStoreReadFaultTest, ::testing::ValuesIn(kFaultCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A share that hands a few bytes a call, with interruptions between: still the whole store.
TEST_F(AlarmStorePiecesTest, ReadsThatComeInBitsStillGiveEveryRecord) {
  const std::vector<std::uint8_t> file = NumberedStore(kManyRecords + 3, 5);
  WriteBytes(Store(), file);
  ScopedReadHook bits(ReadsInBits(1000));
  Handed handed;
  ASSERT_EQ(ReadPieces(Store(), handed), StoreRead::kRead);
  EXPECT_TRUE(handed.bytes == std::vector<std::uint8_t>(file.begin(), file.end() - 5));
}

// Alarms a peer adds while the load runs wait for the next load: the load ends where the file
// ended when it began, and every piece tells the same count.
TEST_F(AlarmStorePiecesTest, RecordsAddedDuringTheReadAreLeftForTheNextRead) {
  const std::vector<std::uint8_t> file = NumberedStore(kManyRecords + 7, 0);
  WriteBytes(Store(), file);
  Handed handed;
  ASSERT_EQ(ReadAlarmStoreInPieces(Store(), [&](const AlarmStorePiece& piece) {
    if (piece.firstOffset == 0) WriteBytes(Store(), NumberedStore(kManyRecords * 2, 0));  // the file grows
    handed.bytes.insert(handed.bytes.end(), piece.records.begin(), piece.records.end());
    handed.storeRecords.push_back(piece.storeRecords);
  }), StoreRead::kRead);
  EXPECT_EQ(handed.bytes.size(), file.size());
  EXPECT_EQ(handed.storeRecords, std::vector<std::size_t>(handed.storeRecords.size(), kManyRecords + 7));
}

}  // namespace
}  // namespace korv
