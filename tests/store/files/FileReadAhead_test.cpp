// The file walk's reads: parts of a file handed from one large piece while they lie in it, and a
// go of a walk that ends by its time only once it has made its least progress.

#include "store/files/FileReadAhead.h"

#include <gtest/gtest.h>

#include <string>

#include "store/files/SafeStdioFile.h"
#include "store/files/WalkSlice.h"
#include "store/support/ScratchFolder.h"

namespace korv {
namespace {

std::string Text(ConstBytes b) { return {b.begin(), b.end()}; }

// A file of sixteen bytes, open for reading.
struct SixteenBytes {
  SixteenBytes() {
    dir.Write("f", "0123456789abcdef");
    opened = file.Open(dir / "f", FileMode::modeRead | FileMode::shareDenyNone);
  }
  test::ScratchFolder dir;
  CSafeStdioFile file;
  bool opened = false;
};

TEST(FileReadAhead, HandsPartsFromAPieceAndReadsAnotherWhereAPartRunsPastIt) {
  SixteenBytes f;
  ASSERT_TRUE(f.opened);
  CSafeStdioFile& file = f.file;
  CFileReadAhead pieces(8);
  EXPECT_EQ(Text(pieces.At(file, 0, 4)), "0123");
  EXPECT_EQ(Text(pieces.At(file, 4, 4)), "4567");
  EXPECT_EQ(Text(pieces.At(file, 6, 4)), "6789") << "a part across the piece's end";
  EXPECT_EQ(Text(pieces.At(file, 1, 3)), "123") << "a part before the piece";
  EXPECT_EQ(Text(pieces.At(file, 2, 12)), "23456789abcd") << "a part larger than a piece";
  EXPECT_EQ(Text(pieces.At(file, 14, 4)), "ef") << "the end of the file cuts the part";
  EXPECT_EQ(Text(pieces.At(file, 20, 2)), "");
  pieces.Release();
  EXPECT_EQ(Text(pieces.At(file, 10, 3)), "abc");
}

// The length a walk learnt at its open may be behind the file (a peer appended since) or ahead
// of it (cut since): the parts read are the file's all the same.
TEST(FileReadAhead, ALengthLearntAtTheOpenOnlySizesThePieces) {
  SixteenBytes f;
  ASSERT_TRUE(f.opened);
  CSafeStdioFile& file = f.file;
  CFileReadAhead behind(8);
  behind.KnowLength(6);
  EXPECT_EQ(Text(behind.At(file, 0, 4)), "0123");
  EXPECT_EQ(Text(behind.At(file, 4, 4)), "4567") << "past the length learnt";
  EXPECT_EQ(Text(behind.At(file, 12, 8)), "cdef");
  EXPECT_EQ(Text(behind.At(file, 16, 6)), "") << "the end";
  CFileReadAhead ahead(8);
  ahead.KnowLength(40);
  EXPECT_EQ(Text(ahead.At(file, 10, 8)), "abcdef");
  EXPECT_EQ(Text(ahead.At(file, 20, 2)), "");
}

TEST(WalkSlice, EndsAGoByItsTimeOnlyAfterItsLeastProgress) {
  auto now = std::chrono::steady_clock::time_point();
  const CWalkSlice::Clock clock = [&now] { return now; };
  CWalkSlice slice;
  slice.Start(clock, std::chrono::milliseconds(100), 1000);
  now += std::chrono::seconds(5);
  EXPECT_FALSE(slice.Over(1000 + CWalkSlice::kLeastBytes - 1)) << "neither a MiB nor enough records yet";
  for (int i = 0; i < CWalkSlice::kLeastRecords - 1; ++i) slice.Handed();
  EXPECT_FALSE(slice.Over(1006));
  slice.Handed();
  EXPECT_TRUE(slice.Over(1006)) << "enough records and the time is spent";

  slice.Start(clock, std::chrono::milliseconds(100), 0);
  EXPECT_FALSE(slice.Over(CWalkSlice::kLeastBytes)) << "a MiB on, but time is left";
  now += std::chrono::milliseconds(100);
  bool over = false;
  for (int scan = 0; scan < 64 && !over; ++scan) over = slice.Over(CWalkSlice::kLeastBytes + scan);
  EXPECT_TRUE(over) << "a MiB on and the time spent: seen within a few scans";
  slice.Stop();
  EXPECT_FALSE(slice.Over(10 * CWalkSlice::kLeastBytes)) << "a stopped slice never ends a walk";
}

}  // namespace
}  // namespace korv
