// A forward scan over a file read in pieces: the bytes at any offset are the file's, a read
// never asks for more than a piece (or one request larger than a piece), and a file that ends
// before the length the scan began with is a failure, not a short answer.
#include "store/files/FileWindow.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "store/files/SafeStdioFile.h"
#include "store/support/ScratchFolder.h"

namespace korv {
namespace {

using test::ScratchFolder;

constexpr std::size_t kPiece = 1000;

class FileWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (std::size_t i = 0; i < 3500; ++i) bytes.push_back(static_cast<char>((i * 31 + 7) & 0xFF));
    dir.Write("scan.bin", bytes);
    ASSERT_TRUE(file.Open(dir / "scan.bin", FileMode::modeRead | FileMode::shareDenyNone | FileMode::typeBinary));
    saved = DefaultFileEnvironment().pread;
    DefaultFileEnvironment().pread = [this](int fd, void* data, std::size_t count, off_t offset) {
      largestRead = std::max(largestRead, count);
      ++reads;
      return ::pread(fd, data, count, offset);
    };
  }
  void TearDown() override { DefaultFileEnvironment().pread = saved; }
  std::string Expected(std::int64_t offset, std::size_t count) const { return bytes.substr(offset, count); }
  static std::string Text(ConstBytes b) { return {b.begin(), b.end()}; }

  ScratchFolder dir;
  std::string bytes;
  CSafeStdioFile file;
  std::function<ssize_t(int, void*, std::size_t, off_t)> saved;
  std::size_t largestRead = 0;
  int reads = 0;
};

TEST_F(FileWindowTest, BytesAtAnyOffsetAreTheFilesReadOnePieceAtATime) {
  CFileWindow window(file, static_cast<std::int64_t>(bytes.size()), kPiece);
  for (std::int64_t at = 0; at + 6 <= static_cast<std::int64_t>(bytes.size()); at += 97) {
    ASSERT_EQ(Text(window.At(at, 6)), Expected(at, 6)) << at;
  }
  EXPECT_EQ(Text(window.At(995, 10)), Expected(995, 10)) << "across a piece's end";
  EXPECT_EQ(largestRead, kPiece);
  EXPECT_LE(reads, 6) << "a forward scan reads each piece about once";
  EXPECT_EQ(Text(window.At(100, 2500)), Expected(100, 2500)) << "one request larger than a piece";
  EXPECT_EQ(largestRead, 2500u);
  EXPECT_TRUE(window.At(3499, 2).empty()) << "past the end";
  EXPECT_FALSE(window.Failed());
}

TEST_F(FileWindowTest, AFileThatEndsBeforeTheScansLengthIsAFailure) {
  CFileWindow window(file, static_cast<std::int64_t>(bytes.size()) + 500, kPiece);
  EXPECT_EQ(Text(window.At(0, 6)), Expected(0, 6));
  EXPECT_EQ(Text(window.At(3400, 6)), Expected(3400, 6)) << "bytes the file still holds";
  EXPECT_TRUE(window.At(3498, 6).empty()) << "inside the scan's length, past the file's end";
  EXPECT_TRUE(window.Failed());
  EXPECT_TRUE(window.At(0, 6).empty()) << "nothing after a failure is trusted";
}

TEST_F(FileWindowTest, AWindowOverMemoryAnswersTheSame) {
  const std::vector<std::uint8_t> memory(bytes.begin(), bytes.end());
  CFileWindow window{ConstBytes(memory)};
  EXPECT_EQ(Text(window.At(995, 10)), Expected(995, 10));
  EXPECT_TRUE(window.At(3499, 2).empty());
  EXPECT_EQ(reads, 0);
}

}  // namespace
}  // namespace korv
