#include "store/files/WholeFile.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <thread>

#include "store/files/SafeStdioFile.h"
#include "store/support/PlantedEntries.h"
#include "store/support/ScratchFolder.h"

namespace korv {
namespace {

constexpr unsigned kRead = FileMode::modeRead | FileMode::shareDenyNone | FileMode::typeBinary;

std::string Text(const WholeFile& whole) { return std::string(whole.bytes.begin(), whole.bytes.end()); }

TEST(WholeFile, ReadsEveryByteFromTheStartWhereverTheFileStands) {
  test::ScratchFolder dir;
  dir.Write("Data.bin", std::string("ab\0cd\r\n", 7));
  CSafeStdioFile file;
  ASSERT_TRUE(file.Open(dir / "data.BIN", kRead));
  char first[3] = {};
  ASSERT_EQ(file.Read(first, 2), 2u);
  const WholeFile whole = ReadWholeFile(file);
  EXPECT_TRUE(whole.Ok());
  EXPECT_EQ(Text(whole), std::string("ab\0cd\r\n", 7));
  EXPECT_EQ(file.Read(first, 2), 2u) << "the file's own position is left where it was";
  EXPECT_EQ(std::memcmp(first, "\0c", 2), 0);
  EXPECT_EQ(Text(ReadWholeFilePlain(dir / "DATA.bin")), Text(whole));
  EXPECT_EQ(Text(ReadWholeFile(dir / "data.bin", kRead, WholeFileOpen::kTry)), Text(whole));
}

TEST(WholeFile, MissingEmptyAndLimited) {
  test::ScratchFolder dir;
  dir.Write("empty.bin", "");
  dir.Write("long.bin", "0123456789");
  for (WholeFileOpen open : {WholeFileOpen::kRetry, WholeFileOpen::kTry, WholeFileOpen::kPlain}) {
    EXPECT_EQ(ReadWholeFile(dir / "missing.bin", kRead, open).failure, ReadFailure::kMissing);
    // A missing folder is retried as a share that reconnects would be: the one-try opens show it.
    if (open != WholeFileOpen::kRetry) {
      EXPECT_EQ(ReadWholeFile(dir / "no/folder.bin", kRead, open).failure, ReadFailure::kMissing);
    }
    const WholeFile empty = ReadWholeFile(dir / "empty.bin", kRead, open);
    EXPECT_TRUE(empty.Ok());
    EXPECT_TRUE(empty.bytes.empty());
    EXPECT_EQ(Text(ReadWholeFile(dir / "long.bin", kRead, open, 4)), "0123");
  }
}

// The failure of a read by a user without read permission; the test drops to another user first
// when it runs as root, for whom permissions do not hold.
ReadFailure FailureWithoutRoot(const std::function<ReadFailure()>& read) {
  if (geteuid() != 0) return read();
  const pid_t child = fork();
  if (child == 0) {
    constexpr uid_t kNobody = 65534;
    if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(100);
    _exit(static_cast<int>(read()));
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? static_cast<ReadFailure>(WEXITSTATUS(status)) : ReadFailure::kNone;
}

TEST(WholeFile, AFileWithoutReadPermissionIsAnError) {
  test::ScratchFolder dir;
  dir.Write("secret.bin", "x");
  ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
  ASSERT_EQ(chmod((dir / "secret.bin").c_str(), 0), 0);
  const std::string path = dir / "secret.bin";
  EXPECT_EQ(FailureWithoutRoot([&] { return ReadWholeFilePlain(path).failure; }), ReadFailure::kError);
  EXPECT_EQ(FailureWithoutRoot([&] { return ReadWholeFile(path, kRead, WholeFileOpen::kTry).failure; }),
            ReadFailure::kError);
}

// A file cut while it is read ends before its length: the part that came is kept with the reason.
TEST(WholeFile, AFileCutWhileReadIsAShortReadAndAFailedReadAnError) {
  test::ScratchFolder dir;
  dir.Write("cut.bin", "0123456789");
  FileEnvironment env = DefaultFileEnvironment();
  env.pread = [](int fd, void* data, std::size_t count, off_t offset) {
    return offset >= 4 ? ssize_t{0} : ::pread(fd, data, std::min<std::size_t>(count, 4), offset);
  };
  CSafeStdioFile cut(env);
  ASSERT_TRUE(cut.Open(dir / "cut.bin", kRead));
  const WholeFile part = ReadWholeFile(cut);
  EXPECT_EQ(part.failure, ReadFailure::kShortRead);
  EXPECT_EQ(Text(part), "0123");

  env.pread = [](int, void*, std::size_t, off_t) {
    errno = EIO;
    return ssize_t{-1};
  };
  CSafeStdioFile failing(env);
  ASSERT_TRUE(failing.Open(dir / "cut.bin", kRead));
  EXPECT_EQ(ReadWholeFile(failing).failure, ReadFailure::kError);
  EXPECT_EQ(ReadWholeFile(CSafeStdioFile()).failure, ReadFailure::kError) << "a file that is not open";
}

// Only a regular file is read: a FIFO in a file's place is refused at once, never waited on for a
// writer (RegularFile_test.cpp has every kind of entry and every way to open).
TEST(WholeFile, AFifoIsRefusedWithoutWaitingForAWriter) {
  test::ScratchFolder dir;
  const std::string fifo = dir / "line.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  WholeFile whole;
  ASSERT_TRUE(test::EndsWithinAMinute([&] { whole = ReadWholeFilePlain(fifo); }, {fifo}));
  EXPECT_EQ(whole.failure, ReadFailure::kError);
  EXPECT_TRUE(whole.bytes.empty());
}

}  // namespace
}  // namespace korv
