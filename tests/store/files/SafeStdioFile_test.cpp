/*
 * Tests CSafeStdioFile on real files through a FileEnvironment whose sleep only counts, whose
 * clock is fixed and whose error log lies in a scratch folder, so tries, waits and log lines can
 * be checked exactly. Contention comes from a forked process holding an flock on its own open of
 * the file. The tests cover retries and logging for each failure cause, the errno-to-cause table,
 * create and truncate rules, and path lookup that ignores case and backslashes. They also cover CR
 * LF text handling, positions under read-ahead, refusal of symbolic links on opens that write or
 * create, and CreateNew.
 */
#include "store/files/SafeStdioFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "store/support/ScratchFolder.h"

namespace korv {
namespace {

using test::ScratchFolder;
using namespace FileMode;

// 5 March 2026 14:07:09 UTC; tests run with TZ=UTC.
constexpr std::time_t kFailureTime = 1772719629;

// Holds the scratch folder and the environment handed to each CSafeStdioFile. The sleep lambda
// captures this, so a FakeWorld must outlive every file built from its env.
struct FakeWorld {
  ScratchFolder dir;
  int sleeps = 0;
  std::chrono::milliseconds slept{0};
  FileEnvironment env;

  FakeWorld() {
    // Records the waits instead of sleeping, so a 60-try retry finishes at once and its total
    // delay can still be checked.
    env.sleep = [this](std::chrono::milliseconds ms) {
      ++sleeps;
      slept += ms;
    };
    env.now = [] { return kFailureTime; };
    // The log goes into the scratch folder, so each test starts with no log file at all.
    env.errorLogPath = dir / "FileErrors.txt";
    env.modulePath = "/opt/korvane/korvane";
  }
  std::string Log() const { return dir.Read("FileErrors.txt"); }
  // Builds the exact line Open appends after a failed open: fixed time, module path, path, try
  // count and cause number, ending in CR LF.
  std::string LogLine(const std::string& path, int tries, int cause) const {
    return "05/03/2026 14:07:09 /opt/korvane/korvane: " + path + " (tries:" + std::to_string(tries) +
           " cause:" + std::to_string(cause) + ")\r\n";
  }
};

// A second process holding an exclusive lock on a file until told to let go.
class LockHolder {
 public:
  // Two pipes carry the handshake. The child sends 'y' on ready once it holds the exclusive lock,
  // or 'n' if it failed, then blocks reading release. If pipe or fork fails, Locked() stays false
  // and the tests that need it stop at their ASSERT.
  explicit LockHolder(const std::string& path) {
    int ready[2], release[2];
    if (pipe(ready) != 0 || pipe(release) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      close(release[1]);  // else the child never sees the parent let go
      int fd = open(path.c_str(), O_RDWR | O_CREAT, 0644);
      // flock locks belong to one open of a file, so this lock blocks any open the test process
      // makes of the same path.
      char c = (fd >= 0 && flock(fd, LOCK_EX) == 0) ? 'y' : 'n';
      (void)!write(ready[1], &c, 1);
      (void)!read(release[0], &c, 1);
      // _exit keeps the child from running the exit handlers and stdio flushes it inherited from
      // the test process.
      _exit(0);
    }
    // The parent closes the ends it does not use. Otherwise the ready read would not see EOF if
    // the child died before writing.
    close(ready[1]);
    close(release[0]);
    releaseFd_ = release[1];
    char c = 0;
    locked_ = read(ready[0], &c, 1) == 1 && c == 'y';
    close(ready[0]);
  }
  // Closing the release pipe's write end makes the child's read return 0, so it exits and its lock
  // goes. waitpid then reaps it, so the lock is surely gone before the next test.
  ~LockHolder() {
    if (pid_ <= 0) return;
    close(releaseFd_);
    int status;
    waitpid(pid_, &status, 0);
  }
  bool Locked() const { return locked_; }

 private:
  pid_t pid_ = -1;
  int releaseFd_ = -1;
  bool locked_ = false;
};

// 30000 ms over 60 sleeps is 500 ms a wait. One sleep is counted for each of the 60 tries.
TEST(SafeStdioFileRetry, LockHeldByAnotherProcessIsTriedSixtyTimesThenLogged) {
  FakeWorld w;
  std::string path = w.dir / "alarmin.adt";
  LockHolder holder(path);
  ASSERT_TRUE(holder.Locked());

  CSafeStdioFile file(w.env);
  EXPECT_FALSE(file.Open(path, modeReadWrite | shareExclusive | typeBinary));
  EXPECT_EQ(file.Attempts(), 60);
  EXPECT_EQ(file.LastCause(), kCauseSharingViolation);
  EXPECT_EQ(w.sleeps, 60);
  EXPECT_EQ(w.slept, std::chrono::milliseconds(30000));
  // Cause 11 is the number kCauseSharingViolation is logged as.
  EXPECT_EQ(w.Log(), w.LogLine(path, 60, 11));
}

// Opens marked shareDenyNone live side by side, but one asking for exclusive use is refused while
// either is open. The same object then succeeds once both are closed.
TEST(SafeStdioFileRetry, SharedOpensDoNotConflictButExclusiveDoes) {
  FakeWorld w;
  w.dir.Write("list.dat", "x");
  CSafeStdioFile a(w.env), b(w.env), c(w.env);
  ASSERT_TRUE(a.Open(w.dir / "list.dat", modeRead | shareDenyNone));
  EXPECT_TRUE(b.Open(w.dir / "list.dat", modeReadWrite | shareDenyNone));
  EXPECT_FALSE(c.Open(w.dir / "list.dat", modeReadWrite | shareExclusive));
  EXPECT_EQ(c.LastCause(), kCauseSharingViolation);
  a.Close();
  b.Close();
  EXPECT_TRUE(c.Open(w.dir / "list.dat", modeReadWrite | shareExclusive));
}

// A folder that does not exist gets 6 tries, where a held lock gets 60, and is logged with cause
// 3.
TEST(SafeStdioFileRetry, MissingFolderIsTriedSixTimesThenLoggedAsBadPath) {
  FakeWorld w;
  std::string path = w.dir / "nofolder/alarm.occ";
  CSafeStdioFile file(w.env);
  EXPECT_FALSE(file.Open(path, modeRead | shareDenyNone));
  EXPECT_EQ(file.Attempts(), 6);
  EXPECT_EQ(file.LastCause(), kCauseBadPath);
  EXPECT_EQ(w.sleeps, 6);
  EXPECT_EQ(w.Log(), w.LogLine(path, 6, 3));
}

// A missing file inside an existing folder fails on the first try with no wait and no log; the log
// file is not even created.
TEST(SafeStdioFileRetry, MissingFileIsTriedOnceAndNotLogged) {
  FakeWorld w;
  CSafeStdioFile file(w.env);
  EXPECT_FALSE(file.Open(w.dir / "absent.cfg", modeRead | shareDenyNone));
  EXPECT_EQ(file.Attempts(), 1);
  EXPECT_EQ(file.LastCause(), kCauseFileNotFound);
  EXPECT_EQ(w.sleeps, 0);
  EXPECT_FALSE(std::filesystem::exists(w.dir / "FileErrors.txt"));
}

// A folder in the file's place fails at once with cause 6. Its log gets an explaining line first,
// then the usual line with 1 try.
TEST(SafeStdioFileRetry, FolderOpenedAsFileFailsAtOnceAsInvalid) {
  FakeWorld w;
  std::filesystem::create_directory(w.dir / "DATA");
  CSafeStdioFile file(w.env);
  EXPECT_FALSE(file.Open(w.dir / "DATA", modeRead | shareDenyNone));
  EXPECT_EQ(file.Attempts(), 1);
  EXPECT_EQ(file.LastCause(), kCauseInvalidFile);
  EXPECT_EQ(w.Log(), "05/03/2026 14:07:09 " + w.dir / "DATA" +
                         ": a folder stands in the file's place, not a regular file: not opened, not waited for\r\n" +
                         w.LogLine(w.dir / "DATA", 1, 6));
}

// The log is opened for appending, so the earlier line stays ahead of the new one.
TEST(SafeStdioFileRetry, LogIsAppendedLinePerFailure) {
  FakeWorld w;
  w.dir.Write("FileErrors.txt", "earlier\r\n");
  CSafeStdioFile file(w.env);
  file.Open(w.dir / "x/y", modeRead);
  EXPECT_EQ(w.Log(), "earlier\r\n" + w.LogLine(w.dir / "x/y", 6, 3));
}

struct ErrnoCase {
  int error;
  bool parentExists;
  int cause;
};

// ENOENT maps to 2 when the parent folder exists and to 3 when it does not. EINVAL and ELOOP fall
// to the general cause 1, and EWOULDBLOCK, the answer to a busy flock, maps to 11.
TEST(SafeStdioFileRetry, ErrnoMapsToCause) {
  const ErrnoCase cases[] = {
      {ENOENT, true, 2},   {ENOENT, false, 3}, {ENOTDIR, true, 3}, {ENAMETOOLONG, true, 3},
      {EMFILE, true, 4},   {ENFILE, true, 4},  {EACCES, true, 5},  {EPERM, true, 5},
      {EROFS, true, 5},    {EISDIR, true, 6},  {EIO, true, 10},    {EWOULDBLOCK, true, 11},
      {ENOSPC, true, 13},  {EINVAL, true, 1},  {ELOOP, true, 1},
  };
  for (const ErrnoCase& c : cases)
    EXPECT_EQ(FileCauseFromErrno(c.error, c.parentExists), c.cause) << "errno " << c.error;
}

// modeCreate alone empties an existing file; adding modeNoTruncate keeps its 7 bytes and still
// makes the file when it is absent.
TEST(SafeStdioFileOpen, CreateTruncatesUnlessNoTruncateIsGiven) {
  FakeWorld w;
  w.dir.Write("a.dat", "keep me");
  CSafeStdioFile file(w.env);
  ASSERT_TRUE(file.Open(w.dir / "a.dat", modeReadWrite | modeCreate | modeNoTruncate));
  EXPECT_EQ(file.GetLength(), 7);
  file.Close();
  ASSERT_TRUE(file.Open(w.dir / "a.dat", modeWrite | modeCreate));
  EXPECT_EQ(file.GetLength(), 0);
  file.Close();
  ASSERT_TRUE(file.Open(w.dir / "new.dat", modeWrite | modeCreate | modeNoTruncate));
  EXPECT_TRUE(std::filesystem::exists(w.dir / "new.dat"));
}

// The create fails on the peer's lock and the peer's bytes survive, so truncation must come only
// after the lock is held.
TEST(SafeStdioFileOpen, LockedFileIsNotTruncatedByAFailedCreate) {
  FakeWorld w;
  w.dir.Write("held.dat", "peer data");
  LockHolder holder(w.dir / "held.dat");
  ASSERT_TRUE(holder.Locked());
  CSafeStdioFile file(w.env);
  EXPECT_FALSE(file.Open(w.dir / "held.dat", modeWrite | modeCreate | shareExclusive));
  EXPECT_EQ(w.dir.Read("held.dat"), "peer data");
}

TEST(SafeStdioFileOpen, CreatePermissionsAreApplied) {
  FakeWorld w;
  CSafeStdioFile file(w.env);
  // The mode given here is used when the file is made; masking with 0777 drops the file-type bits
  // before comparing.
  file.SetCreatePermissions(0600);
  ASSERT_TRUE(file.Open(w.dir / "secret.pwd", modeWrite | modeCreate));
  struct stat st;
  ASSERT_EQ(stat((w.dir / "secret.pwd").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(SafeStdioFileOpen, ExistingFileIsFoundWhateverTheCaseAndWithBackslashes) {
  FakeWorld w;
  std::filesystem::create_directory(w.dir / "Data");
  w.dir.Write("Data/Molvey.CFG", "settings");
  CSafeStdioFile file(w.env);
  // The folder is asked for as "DATA" and the name in lower case with backslashes; GetFilePath
  // reports the spelling found on disk.
  ASSERT_TRUE(file.Open(w.dir.Path() + "\\DATA\\molvey.cfg", modeRead | shareDenyNone));
  EXPECT_EQ(file.GetFilePath(), w.dir / "Data/Molvey.CFG");
  std::string line;
  EXPECT_TRUE(file.ReadString(line));
  EXPECT_EQ(line, "settings");
}

// The path as given is tried first: an open that would make the file must still take the one
// that is there in another case, never make a second one beside it.
TEST(SafeStdioFileOpen, AnOpenThatMayCreateTakesTheFileThereInAnotherCase) {
  // One case keeps the bytes and one truncates them; both must land on the existing AlarmIn.ADT.
  struct Case {
    const char* name;
    unsigned flags;
    const char* left;  // the file's bytes after the open
  } cases[] = {
      {"kept", modeReadWrite | shareExclusive | modeCreate | modeNoTruncate, "stored alarms"},
      {"truncated", modeWrite | shareDenyNone | modeCreate, ""},
  };
  for (const Case& c : cases) {
    FakeWorld w;
    std::filesystem::create_directory(w.dir / "Data");
    w.dir.Write("Data/AlarmIn.ADT", "stored alarms");
    CSafeStdioFile file(w.env);
    // The doubled backslash makes an empty path part, which must not stop the lookup from finding
    // the folder.
    ASSERT_TRUE(file.Open(w.dir.Path() + "\\DATA\\\\alarmin.adt", c.flags)) << c.name;
    EXPECT_EQ(file.GetFilePath(), w.dir / "Data/AlarmIn.ADT") << c.name;
    file.Close();
    EXPECT_EQ(w.dir.Read("Data/AlarmIn.ADT"), c.left) << c.name;
    // A single entry in Data proves no second file was made in the asked-for spelling.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(w.dir / "Data"), {}), 1) << c.name << ": none made beside it";
  }
}

TEST(SafeStdioFileOpen, APathAsGivenNeverOpensAFileOfAnotherCase) {
  FakeWorld w;
  w.dir.Write("report.txt", "the operator's report");
  CSafeStdioFile file(w.env);
  // With pathAsGiven the name is taken byte for byte, so Report.txt is made beside report.txt and
  // the existing file is left as it was.
  ASSERT_TRUE(file.Open(w.dir / "Report.txt", modeWrite | modeCreate | typeText | pathAsGiven));
  EXPECT_EQ(file.GetFilePath(), w.dir / "Report.txt");
  // WriteLine in text mode turns the "\n" into "\r\n", as the read below shows.
  ASSERT_TRUE(file.WriteLine("export\n"));
  file.Close();
  EXPECT_EQ(w.dir.Read("report.txt"), "the operator's report");
  EXPECT_EQ(w.dir.Read("Report.txt"), "export\r\n");

  EXPECT_FALSE(file.Open(w.dir / "REPORT.TXT", modeRead | pathAsGiven)) << "no such file of that exact name";
  // Under pathAsGiven neither case nor backslashes are mapped, so both opens look for names that
  // are not there.
  EXPECT_FALSE(file.Open(w.dir.Path() + "\\report.txt", modeRead | pathAsGiven)) << "'\\' is part of the name";
}

TEST(SafeStdioFileText, WritesLineEndsAsCrLfAndReadsThemBack) {
  FakeWorld w;
  CSafeStdioFile file(w.env);
  ASSERT_TRUE(file.Open(w.dir / "t.txt", modeWrite | modeCreate | typeText));
  // WriteString maps each "\n" to "\r\n". WriteLine does not double a line end already there and
  // writes nothing for an empty string, which is why the file ends after "four\r\n".
  file.WriteString("one\ntwo\n");
  file.WriteLine("three\r\n");
  file.WriteLine("four\n");
  file.WriteLine("");
  file.Close();
  EXPECT_EQ(w.dir.Read("t.txt"), "one\r\ntwo\r\nthree\r\nfour\r\n");

  ASSERT_TRUE(file.Open(w.dir / "t.txt", modeRead | typeText));
  std::string line;
  std::vector<std::string> lines;
  while (file.ReadString(line)) lines.push_back(line);
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "three", "four"}));
}

// A reader that checks whether a file holds a text compares with exactly what WriteLine wrote.
TEST(SafeStdioFileText, TheLineBytesAreWhatWriteLinePutsInTheFile) {
  // Each text is written through WriteLine, including texts that end in CR LF, LF or nothing, or
  // hold mixed inner ends.
  for (const std::string text : {"a line\n", "two\nlines\r\n", "no end", "inner\r\nand\nend\r\n", "\n"}) {
    FakeWorld w;
    CSafeStdioFile file(w.env);
    ASSERT_TRUE(file.Open(w.dir / "t.txt", modeWrite | modeCreate | typeText));
    ASSERT_TRUE(file.WriteLine(text));
    file.Close();
    EXPECT_EQ(w.dir.Read("t.txt"), TextModeLineBytes(text)) << text;
  }
  // "x\r\n" stays as it is, not "x\r\r\n".
  EXPECT_EQ(TextModeLineBytes("x\r\n"), "x\r\n") << "a trailing CR LF is one line end";
}

TEST(SafeStdioFileText, ReadConvertsCrLfEvenAcrossTheReadAhead) {
  FakeWorld w;
  // 64 * 1024 - 1 'a's put the CR at offset 65535, the last byte of the first 64 KiB, and its LF
  // at the first byte after it.
  std::string body(64 * 1024 - 1, 'a');
  body += "\r\nb\rc";
  w.dir.Write("big.txt", body);
  CSafeStdioFile file(w.env);
  ASSERT_TRUE(file.Open(w.dir / "big.txt", modeRead | typeText));
  std::string got(body.size(), '\0');
  // Read returns the count after CR LF is joined into LF, one less than the file size here, so got
  // is cut to that. The lone CR before c stays.
  got.resize(file.Read(got.data(), got.size()));
  EXPECT_EQ(got, std::string(64 * 1024 - 1, 'a') + "\nb\rc");
}

TEST(SafeStdioFileText, LastLineWithoutLineEndIsRead) {
  FakeWorld w;
  w.dir.Write("l.txt", "a\r\n\r\nlast");
  CSafeStdioFile file(w.env);
  // Opened without typeText, ReadString still strips CR LF, keeps the empty second line and
  // returns the last line that has no line end.
  ASSERT_TRUE(file.Open(w.dir / "l.txt", modeRead));
  std::string line;
  std::vector<std::string> lines;
  while (file.ReadString(line)) lines.push_back(line);
  EXPECT_EQ(lines, (std::vector<std::string>{"a", "", "last"}));
}

TEST(SafeStdioFileBinary, ReadWriteSeekKeepPositionsWithReadAhead) {
  FakeWorld w;
  CSafeStdioFile file(w.env);
  ASSERT_TRUE(file.Open(w.dir / "r.bin", modeReadWrite | modeCreate | typeBinary));
  ASSERT_TRUE(file.Write("0123456789\n", 11));
  file.SeekToBegin();
  char two[2];
  // The 2-byte read may have buffered more of the file, yet the position reported is 2.
  ASSERT_EQ(file.Read(two, 2), 2u);
  EXPECT_EQ(file.GetPosition(), 2);
  ASSERT_TRUE(file.Write("AB", 2));  // lands at offset 2, not after the read-ahead
  EXPECT_EQ(file.GetPosition(), 4);
  // Seek returns the new position: 4 - 1 = 3.
  EXPECT_EQ(file.Seek(-1, SEEK_CUR), 3);
  EXPECT_EQ(file.SeekToEnd(), 11);
  EXPECT_TRUE(file.SetLength(5));
  EXPECT_EQ(file.GetLength(), 5);
  file.Close();
  // Traced: "0123456789\n", then AB over offsets 2 and 3 gives "01AB456789\n", and SetLength(5)
  // leaves "01AB4".
  EXPECT_EQ(w.dir.Read("r.bin"), "01AB4");
}

// ---- symbolic links planted in a shared folder ----------------------------------------------------

// A file outside the test's folder that the program must not change, and a link to it.
struct PlantedLink {
  // outside is declared before link and target, so it is built first and target can be formed from
  // it. Moving the members would use outside before it exists. A dangling link points at a target
  // that is never written.
  explicit PlantedLink(const ScratchFolder& dir, const std::string& name, bool dangling = false)
      : link(dir / name), target(outside / "target") {
    if (!dangling) outside.Write("target", "precious");
    std::filesystem::create_symlink(target, link);
  }
  bool TargetUntouched() const { return outside.Read("target") == "precious"; }
  bool TargetMissing() const { return !std::filesystem::exists(target); }
  ScratchFolder outside;
  std::string link, target;
};

struct LinkOpenCase {
  const char* name;
  unsigned flags;
};

TEST(SafeStdioFileLinks, AnOpenThatWritesOrCreatesNeverFollowsALinkAndSaysSo) {
  // Each case writes, creates, or both, in text and binary and under every share mode used.
  const LinkOpenCase cases[] = {
      {"read-write shared", modeReadWrite | shareDenyNone | typeBinary},
      {"read-write exclusive", modeReadWrite | shareExclusive | typeBinary},
      {"write, create and truncate", modeWrite | modeCreate | shareExclusive | typeText},
      {"create without truncating", modeReadWrite | modeCreate | modeNoTruncate | shareDenyNone},
      {"write only", modeWrite | shareDenyWrite},
      {"create for reading", modeRead | modeCreate | shareDenyNone},
  };
  for (const LinkOpenCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeWorld w;
    PlantedLink planted(w.dir, "alarm.occ");
    CSafeStdioFile file(w.env);
    EXPECT_FALSE(file.Open(planted.link, c.flags));
    // Refusing a link counts as cause 6 after one try. Its log lines come in the order opposite to
    // the folder case: the usual line first, then the explanation.
    EXPECT_TRUE(file.RefusedLink());
    EXPECT_EQ(file.LastCause(), kCauseInvalidFile);
    EXPECT_EQ(file.Attempts(), 1) << "refused at once, not waited for";
    EXPECT_EQ(w.sleeps, 0);
    EXPECT_TRUE(planted.TargetUntouched());
    EXPECT_EQ(w.Log(), w.LogLine(planted.link, 1, 6) + "05/03/2026 14:07:09 " + planted.link +
                           ": a symbolic link stands in the file's place: not written through\r\n");
  }
}

// Even with modeCreate the link is not followed, so the target it names is never made.
TEST(SafeStdioFileLinks, ADanglingLinkIsNotFollowedToMakeItsTarget) {
  FakeWorld w;
  PlantedLink planted(w.dir, "loggerdb.upd", true);
  CSafeStdioFile file(w.env);
  EXPECT_FALSE(file.Open(planted.link, modeReadWrite | modeCreate | shareDenyNone));
  EXPECT_TRUE(planted.TargetMissing());
}

// An open that only reads may go through a link and reports no refusal.
TEST(SafeStdioFileLinks, AReadMayFollowALink) {
  FakeWorld w;
  PlantedLink planted(w.dir, "molvey.cfg");
  CSafeStdioFile file(w.env);
  ASSERT_TRUE(file.Open(planted.link, modeRead | shareDenyNone));
  std::string line;
  EXPECT_TRUE(file.ReadString(line));
  EXPECT_EQ(line, "precious");
  EXPECT_FALSE(file.RefusedLink());
}

// The log path itself is a link here. Neither a direct append nor the logging of a failed open may
// change the target.
TEST(SafeStdioFileLinks, TheErrorLogIsNeverWrittenThroughALink) {
  FakeWorld w;
  PlantedLink planted(w.dir, "FileErrors.txt");
  AppendFileErrorLine("a line\r\n", w.env);
  CSafeStdioFile file(w.env);
  EXPECT_FALSE(file.Open(w.dir / "x/y", modeRead));
  EXPECT_TRUE(planted.TargetUntouched());
}

// CreateNew gives kCreated and leaves the file open for writing. It gives kExists for an existing
// name in any case and for any link, dangling or not, and kFailed when the folder is missing, all
// with no wait and no log.
TEST(SafeStdioFileCreateNew, MakesANewFileOnlyAndWritesThroughThatOpen) {
  FakeWorld w;
  CSafeStdioFile file(w.env);
  using Result = CSafeStdioFile::CreateResult;
  ASSERT_EQ(file.CreateNew(w.dir / "new.txt", modeWrite | shareExclusive | typeText), Result::kCreated);
  ASSERT_TRUE(file.WriteLine("alarm\n"));
  file.Close();
  EXPECT_EQ(w.dir.Read("new.txt"), "alarm\r\n");

  EXPECT_EQ(file.CreateNew(w.dir / "new.txt", modeWrite | typeText), Result::kExists);
  EXPECT_EQ(w.dir.Read("new.txt"), "alarm\r\n") << "never truncated";
  PlantedLink planted(w.dir, "planted.txt");
  EXPECT_EQ(file.CreateNew(planted.link, modeWrite | typeText), Result::kExists);
  EXPECT_TRUE(planted.TargetUntouched());
  PlantedLink dangling(w.dir, "dangling.txt", true);
  EXPECT_EQ(file.CreateNew(dangling.link, modeWrite | typeText), Result::kExists);
  EXPECT_TRUE(dangling.TargetMissing());
  EXPECT_EQ(file.CreateNew(w.dir / "NEW.TXT", modeWrite | typeText), Result::kExists) << "another case";
  EXPECT_EQ(file.CreateNew(w.dir / "no folder/new.txt", modeWrite | typeText), Result::kFailed);
  EXPECT_EQ(w.sleeps, 0);
  EXPECT_FALSE(std::filesystem::exists(w.dir / "FileErrors.txt")) << "nothing logged";
}

// A forward folder that keeps many files: the name's other spellings are asked for instead of a
// listing, and a name taken in another case is still taken. The folder may be given in any case.
TEST(SafeStdioFileCreateNew, ANameTakenInAnotherCaseIsTakenInALargeFolderToo) {
  FakeWorld w;
  std::filesystem::create_directory(w.dir / "Ascii");
  // 2000 other files make a listing of the folder costly, which is the case the comment above
  // speaks of.
  for (int i = 0; i < 2000; ++i) w.dir.Write("Ascii/f" + std::to_string(10000 + i), "");
  w.dir.Write("Ascii/S000060-1-190301-010000.TXT", "first");
  CSafeStdioFile file(w.env);
  using Result = CSafeStdioFile::CreateResult;
  EXPECT_EQ(file.CreateNew(w.dir / "ASCII/s000060-1-190301-010000.txt", modeWrite | typeText), Result::kExists);
  EXPECT_EQ(w.dir.Read("Ascii/S000060-1-190301-010000.TXT"), "first");
  ASSERT_EQ(file.CreateNew(w.dir / "ASCII/S000060-1-190301-010001.txt", modeWrite | typeText), Result::kCreated);
  // The new file's name keeps the asked-for spelling, while the folder part takes the on-disk
  // "Ascii".
  EXPECT_EQ(file.GetFilePath(), w.dir / "Ascii/S000060-1-190301-010001.txt");
}

}  // namespace
}  // namespace korv
