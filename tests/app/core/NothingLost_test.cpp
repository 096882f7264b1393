// The alarm road under a control room's bad days: a disk that fills up, two instances writing
// the shared record files at once, a mail server that accepts and never answers, an alarm
// store held by another process, noise on a line. Nothing may be lost, torn, doubled or wait
// for half a minute; every shared file keeps its records whole and in step.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <thread>

#include "app/core/AlarmCore.h"
#include "app/core/AlarmStoreFile.h"
#include "app/support/AlarmCoreFakes.h"
#include "app/support/AlarmRoadFiles.h"
#include "app/support/AlarmStoreBytes.h"
#include "app/support/AlarmWorld.h"
#include "app/support/RequestedWaits.h"
#include "app/support/FillingDisk.h"
#include "app/support/MinuteAlarms.h"
#include "platform/support/SmtpTestServer.h"
#include "store/files/RecordQueueFile.h"
#include "store/support/ByteFiles.h"

namespace korv {
namespace {

using namespace test;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Reads the whole file as raw bytes, so CR, LF and any other byte in a log or report stay as
// written and can be searched.
std::string FileText(const std::string& path) {
  auto b = ReadBytes(path);
  return std::string(b.begin(), b.end());
}

// The search restarts one byte past each hit, so overlapping hits count: "aa" in "aaa" counts 2.
// The phrases searched here are long, so overlap does not arise in practice.
int CountOf(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// ---- whole records ------------------------------------------------------------------------------

::testing::AssertionResult WholeRecords(const std::string& data) {
  // A store record is 37 bytes, so any other length means a torn record. For example, 74 bytes is
  // two records, while 100 bytes leaves 26 bytes over.
  const auto store = ReadBytes(data + "/alarmin.adt");
  if (store.size() % 37 != 0) return ::testing::AssertionFailure() << "alarmin.adt holds " << store.size() << " bytes";
  const auto exchange = ReadBytes(data + "/gisxport/alarm.occ");
  // The scan accepts every slot and returns how far it got through whole slots. Any result short
  // of the file's length means a part record is left at the end.
  if (ScanOccurrences(exchange, [](const OccurrenceSlot&) { return true; }) != static_cast<std::int64_t>(exchange.size())) {
    return ::testing::AssertionFailure() << "alarm.occ ends in a part record";
  }
  std::vector<std::vector<std::uint8_t>> ignored;
  // The request queue is checked only when some step has made it. QueueBodies' own assertion
  // result carries its reason, and the bodies it reads are not needed here.
  if (fs::exists(data + "/allusers/remoterequest.001")) return QueueBodies(data + "/allusers/remoterequest.001", ignored);
  return ::testing::AssertionSuccess();
}

// ---- the world of these tests ---------------------------------------------------------------------

class NothingLostTest : public ::testing::Test {
 protected:
  // Tests may still change `settings` after this, but only until the first Core() call, which
  // builds the core from them once.
  void SetUp() override {
    world.WriteForwardingSite();
    settings = world.Settings();
    settings.pendingFolder = world.dir.Path();
  }
  // The shared files of the alarm road live in another folder (a small file system).
  void MoveSharedFilesTo(const std::string& folder) {
    // Every shared file of the road, including the request queue under allusers and the forwarded
    // folders, is moved so that all of them share the small file system's limit.
    fs::create_directories(folder + "/allusers");
    settings.list.dataFolder = folder;
    settings.forward.folders = {folder + "/ASCII", folder + "/CODE", folder + "/SLA"};
  }
  // The core is made lazily and kept. core.reset() closes it, and the next call builds a new one
  // from the current settings.
  CAlarmCore& Core() {
    if (!core) core = std::make_unique<CAlarmCore>(settings, world.texts, window);
    return *core;
  }
  std::string Shared(const std::string& name) const { return settings.list.dataFolder + "/" + name; }
  std::string ErrorLog() const { return FileText(world.dir / "FileErrors.txt"); }

  // A failed read is recorded as a non-fatal expectation, so the count of what could be read is
  // still returned.
  int ActiveMessages() {
    std::vector<std::vector<std::uint8_t>> bodies;
    EXPECT_TRUE(QueueBodies(Shared("msgstore.sms"), bodies));
    return static_cast<int>(bodies.size());
  }

  // Timer seconds until every message is taken and the journal holds no note on disk: a second's
  // steps are bounded by time, so a slower machine takes more seconds. At most a minute of them.
  void WalkUntilSettled() {
    const auto end = Clock::now() + std::chrono::minutes(1);
    // Settled needs all three conditions: no message left, no journal entry, and the journal file
    // shrunk back to its bare header.
    const auto settled = [this] {
      return ActiveMessages() == 0 && Core().Journal().Count() == 0 &&
             fs::file_size(Core().Journal().FilePath()) == kJournalHeaderSize;
    };
    // The do-while walks at least once, even when everything already looks settled.
    do {
      Core().WalkMessageStore();
    } while (!settled() && Clock::now() < end);
  }

  // Messages and a capture arrive while the disk is full; after `makeRoom` everything is
  // entered once, and no file ever holds part of a record.
  void RunFullDisk(int kMessages, const std::function<void()>& fill, const std::function<void()>& makeRoom) {
    // The capture's alarms are numbered after the messages so every key differs. With 40 messages,
    // the messages are minutes 0–39 and the lines are minutes 40–44, which makes 45 alarms.
    constexpr int kLines = 5;
    std::vector<std::pair<int, std::vector<std::uint8_t>>> messages;
    for (int i = 0; i < kMessages; ++i) messages.push_back({0, MinuteMessageOf(i)});
    WriteBytes(Shared("msgstore.sms"), QueueFile(messages));
    std::vector<std::string> lines;
    for (int i = kMessages; i < kMessages + kLines; ++i) lines.push_back(MinuteLineOf(i));
    const std::string capture = world.CaptureFile(CrLf(lines));

    // The walk runs before the parse, so the messages take whatever room the disk still has and
    // the capture's lines meet a full disk.
    fill();
    Core().WalkMessageStore();
    EXPECT_EQ(Core().ParseAlarmLines(0, capture), kLines);
    EXPECT_TRUE(WholeRecords(settings.list.dataFolder));
    const std::size_t storedWhileFull = StoredAlarmKeys(Shared("alarmin.adt")).size();
    EXPECT_LT(storedWhileFull, static_cast<std::size_t>(kMessages + kLines)) << "the disk was meant to fill";
    // A message is removed only when its alarm is stored, and the messages were stored first. If
    // 12 alarms were stored, 28 of the 40 messages must remain. The min caps this in case the
    // capture's alarms were stored too.
    EXPECT_EQ(ActiveMessages(), kMessages - static_cast<int>(std::min<std::size_t>(storedWhileFull, kMessages)))
        << "a message goes only once its alarm is stored";
    EXPECT_EQ(Core().Journal().Count(JournalState::kWaiting), static_cast<std::size_t>(kLines)) << "the capture's alarms wait";
    // The first refusal is logged, and every later refusal is silent.
    EXPECT_EQ(CountOf(ErrorLog(), "new alarms wait"), 1) << ErrorLog();

    makeRoom();
    WalkUntilSettled();
    EXPECT_TRUE(WholeRecords(settings.list.dataFolder));
    const auto keys = StoredAlarmKeys(Shared("alarmin.adt"));
    EXPECT_EQ(keys.size(), static_cast<std::size_t>(kMessages + kLines));
    // Feeding the keys into a set collapses duplicates, so an equal size shows that no alarm was
    // entered twice, even after waiting and being retried.
    EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()).size(), keys.size()) << "each alarm once";
    EXPECT_EQ(ActiveMessages(), 0);
    EXPECT_EQ(Core().Journal().Count(), 0u) << "nothing waits, no step is left";
    EXPECT_EQ(fs::file_size(Core().Journal().FilePath()), kJournalHeaderSize) << "the journal holds no note";

    // Every stored alarm's steps done once each, also those that waited for room.
    const std::size_t alarms = static_cast<std::size_t>(kMessages + kLines);
    std::vector<std::vector<std::uint8_t>> requests;
    ASSERT_TRUE(QueueBodies(Shared("allusers/remoterequest.001"), requests));
    std::multiset<std::string> smsTexts;
    // The 160-byte slice from offset 45 of each request body is compared as a multiset, so a
    // repeated text is caught.
    for (const auto& r : requests) smsTexts.insert(std::string(r.begin() + 45, r.begin() + 205));
    EXPECT_TRUE(EachOnce(smsTexts)) << "no alarm forwarded twice";
    EXPECT_EQ(requests.size(), alarms) << "one SMS request an alarm";
    const auto exchanged = ExchangedAlarms(Shared("gisxport/alarm.occ"));
    EXPECT_TRUE(EachOnce(exchanged)) << "no alarm exchanged twice";
    EXPECT_EQ(exchanged.size(), alarms) << "one exchange record an alarm";
    // A forwarded file cut off by the full disk would be left empty or short, and the check only
    // looks for empty ones.
    for (const auto& e : fs::directory_iterator(Shared("ASCII"))) {
      EXPECT_GT(fs::file_size(e.path()), 0u) << e.path() << ": no empty forwarded file";
    }
    EXPECT_EQ(FilesIn(Shared("ASCII")), alarms) << "one forwarded file an alarm";
  }

  AlarmWorld world;
  AlarmCoreSettings settings;
  FakeAlarmWindow window;
  std::unique_ptr<CAlarmCore> core;
};

TEST_F(NothingLostTest, AFullDiskKeepsEveryAlarmWaitingAndTearsNoRecord) {
  // The test allows 2000 bytes of room while full, then lifts the limit so the waiting alarms can
  // go.
  FillingDisk disk(0);
  RunFullDisk(40, [&] { disk.SetRoom(2000); }, [&] { disk.Unlimited(); });
}

// A real file system of 1 MiB (tmpfs), filled up by a file that is removed afterwards.
class SmallFileSystem {
 public:
  // Only root may mount. Any failure is kept in why_ so the test can skip with the reason instead
  // of failing.
  explicit SmallFileSystem(const std::string& folder) : folder_(folder) {
    fs::create_directories(folder);
    if (geteuid() != 0) {
      why_ = "not running as root";
    } else if (::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m,mode=0700") != 0) {
      why_ = std::string("mount failed: ") + std::strerror(errno);
    } else {
      mounted_ = true;
    }
  }
  ~SmallFileSystem() {
    // A detached unmount succeeds even while a file on it is still open, and it is done only when
    // this object made the mount.
    if (mounted_ && ::umount2(folder_.c_str(), MNT_DETACH) != 0) ADD_FAILURE() << "umount " << folder_;
  }
  // Copies are deleted so the mount is undone exactly once.
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;

  bool Mounted() const { return mounted_; }
  const std::string& WhyNot() const { return why_; }

  // Leaves about `room` bytes free.
  void FillLeaving(std::size_t room) {
    struct statvfs st{};
    ASSERT_EQ(statvfs(folder_.c_str(), &st), 0);
    // The free space available without privilege is f_bavail blocks of f_frsize bytes. For
    // example, 900 KiB free with room 4096 writes 900 KiB − 4096 filler bytes. When free is at
    // most room, an empty filler is written.
    const std::size_t free = static_cast<std::size_t>(st.f_bavail) * st.f_frsize;
    std::ofstream(Filler(), std::ios::binary) << std::string(free > room ? free - room : 0, 'x');
  }
  // Removing the filler frees its space, and the mount stays in place for the rest of the test.
  void Empty() { fs::remove(Filler()); }

 private:
  std::string Filler() const { return folder_ + "/filler.bin"; }
  std::string folder_;
  std::string why_;
  bool mounted_ = false;
};

TEST_F(NothingLostTest, AFullSmallFileSystemKeepsEveryAlarmWaitingAndTearsNoRecord) {
  SmallFileSystem small(world.dir / "small");
  // Without root or tmpfs the test skips instead of failing, since the limit cannot be made.
  if (!small.Mounted()) GTEST_SKIP() << "a size-limited tmpfs is needed (" << small.WhyNot() << ")";
  MoveSharedFilesTo(world.dir / "small");
  // One page of room: the walk's first 128 records (4,736 bytes, written together) are cut short
  // at the page's end, as a full disk cuts them.
  RunFullDisk(150, [&] { small.FillLeaving(4096); }, [&] { small.Empty(); });
}

// ---- a part record left at the end of a shared file -----------------------------------------------

TEST_F(NothingLostTest, APartRecordAtTheEndIsCutOffLoggedAndTheNextRecordStartsInStep) {
  const StampBytes s{0, 7, 9, 5, 3, 19};
  auto store = StoreRecord(Alarm("ZZ11111", s, 2, 0));
  // The store now holds one whole record and 26 bytes of another, 63 bytes in all.
  store.insert(store.end(), 26, 0xAB);  // a record torn by a full disk
  WriteBytes(world.Data("alarmin.adt"), store);
  // This is one 370-byte queue entry (a 6-byte header and a 364-byte body), followed by the 6
  // header bytes of a second entry whose body never arrived.
  auto requests = QueueFile({{0, std::vector<std::uint8_t>(364, 'r')}});
  const std::vector<std::uint8_t> bareHeader = QueueFile({{0, std::vector<std::uint8_t>(364, 0)}});
  requests.insert(requests.end(), bareHeader.begin(), bareHeader.begin() + 6);  // header written, body not
  WriteBytes(world.Data("allusers/remoterequest.001"), requests);
  fs::create_directories(world.Data("gisxport"));
  // The 170 bytes hold one 120-byte record and the first 50 bytes of a second, each with 120
  // written at offset 1 of its own start.
  std::vector<std::uint8_t> exchange(120 + 50, 0);
  WriteU32(exchange, 1, 120);
  WriteU32(exchange, 121, 120);
  WriteBytes(world.Data("gisxport/alarm.occ"), exchange);

  // Entering one alarm touches all three files, so each tail must be cut before the new record is
  // appended behind it.
  Core().EnterNewAlarm(Alarm("AB12345", s, 2, 0));
  EXPECT_TRUE(WholeRecords(world.data));
  const auto stored = ReadBytes(world.Data("alarmin.adt"));
  // 74 bytes means the old record plus the new one, with the 26 torn bytes gone. Likewise 2 × 370
  // and 2 × 120 for the other two files.
  ASSERT_EQ(stored.size(), 74u);
  EXPECT_EQ(std::vector<std::uint8_t>(stored.begin() + 37, stored.end()), StoreRecord(Alarm("AB12345", s, 2, 0)));
  EXPECT_EQ(ReadBytes(world.Data("allusers/remoterequest.001")).size(), 2u * 370);
  EXPECT_EQ(ReadBytes(world.Data("gisxport/alarm.occ")).size(), 240u);
  const std::string log = ErrorLog();
  // One log line per file whose tail was cut.
  EXPECT_EQ(CountOf(log, "part record"), 3) << log;
  EXPECT_NE(log.find("26 bytes of a part record at 37 cut off\r\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("ABAB"), std::string::npos) << "a cut tail is logged by its length and place, never its bytes";
}

// ---- racing writers -------------------------------------------------------------------------------

// Runs `work(writer)` in two real processes at once; false when either failed or took too long.
bool InTwoProcesses(const std::function<void(int writer)>& work) {
  // Each child replaces the sleep, runs the work and leaves with _exit, which skips the parent's
  // gtest exit handlers. A child reports failure only through its exit code.
  pid_t pids[2];
  for (int w = 0; w < 2; ++w) {
    pids[w] = fork();
    if (pids[w] == 0) {
      // Peers wait for each other's locks for real, a tenth of the program's pause.
      DefaultFileEnvironment().sleep = [](std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms / 10); };
      work(w);
      _exit(0);
    }
  }
  bool ok = true;
  const auto deadline = Clock::now() + std::chrono::minutes(3);
  for (pid_t pid : pids) {
    int status = 0;
    // The parent polls every 5 ms. A child still running at the shared three-minute deadline is
    // killed and reaped, and the run counts as failed.
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (Clock::now() > deadline) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        ok = false;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "writer status " << status;
    ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  return ok;
}

// Two writers give 1000 of each record per round.
constexpr int kPerWriter = 500;

TEST_F(NothingLostTest, TwoProcessesAppendingTogetherLoseNothing) {
  // Three rounds, each on fresh files, to give more chances for the writers to interleave.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    fs::remove(world.Data("allusers/remoterequest.001"));
    fs::remove(world.Data("gisxport/alarm.occ"));
    fs::remove(world.Data("alarmin.adt"));
    ASSERT_TRUE(InTwoProcesses([&](int writer) {
      // Any line the queue reports ends the child with code 2, so a logged error fails the round.
      CCallRequestQueue requests(world.data, 9, [](const std::string& line) {
        std::fprintf(stderr, "%s\n", line.c_str());
        _exit(2);
      });
      COccurrenceFile exchange(world.data);
      for (int i = 0; i < kPerWriter; ++i) {
        const int n = writer * kPerWriter + i;
        CallRequest request;
        request.kind = kRequestManualFile;
        request.siteId = "AB12345";
        request.value = n;
        if (requests.Send(request) != 1) _exit(3);
        OccurrenceBody body{};
        // "S%06d" fills 7 bytes plus the terminating NUL of the 8 allowed. Numbers up to 999 fit.
        std::snprintf(reinterpret_cast<char*>(body.data()), 8, "S%06d", n);
        if (!exchange.WriteRecord(body, kOccurrenceNew)) _exit(4);
        AlarmStoreRecord record{};
        std::snprintf(reinterpret_cast<char*>(record.data() + 1), 24, "A%06d", n);
        // Each try opens the store again, so a try that failed against the other writer leaves
        // nothing open.
        for (;;) {  // as the entry does: tried again until stored
          CAlarmStoreFile store(world.Data("alarmin.adt"));
          if (store.TryOpen(true) && store.AppendRecord(record) >= 0) break;
        }
      }
    }));
    EXPECT_TRUE(WholeRecords(world.data));
    std::vector<std::vector<std::uint8_t>> requests;
    ASSERT_TRUE(QueueBodies(world.Data("allusers/remoterequest.001"), requests));
    std::set<std::int32_t> values;
    // Each request's value is read at offset 10. 1000 distinct values show that no entry overwrote
    // another.
    for (const auto& r : requests) values.insert(ReadI32(ConstBytes(r), 10));
    EXPECT_EQ(requests.size(), 2u * kPerWriter);
    EXPECT_EQ(values.size(), 2u * kPerWriter) << "every request reachable once";
    std::set<std::string> exchanged;
    ScanOccurrences(ReadBytes(world.Data("gisxport/alarm.occ")), [&](const OccurrenceSlot& slot) {
      exchanged.insert(ReadFixedText(slot.body, 0, 8));
      return true;
    });
    EXPECT_EQ(exchanged.size(), 2u * kPerWriter);
    const auto stored = StoredAlarmKeys(world.Data("alarmin.adt"));
    EXPECT_EQ(std::set<std::string>(stored.begin(), stored.end()).size(), 2u * kPerWriter);
    EXPECT_EQ(stored.size(), 2u * kPerWriter);
  }
}

// ---- a store held by another process --------------------------------------------------------------

TEST_F(NothingLostTest, AStoreHeldByAnotherProcessCostsAQuickTryASecondAndTheAlarmFollows) {
  WriteBytes(world.Data("msgstore.sms"), QueueFile({{0, MinuteMessageOf(0)}}));
  WriteBytes(world.Data("alarmin.adt"), {});
  int release[2];
  int held[2];
  ASSERT_EQ(pipe(release), 0);
  ASSERT_EQ(pipe(held), 0);
  const pid_t holder = fork();
  if (holder == 0) {
    // The child takes an exclusive flock, reports whether it got it through `held`, then blocks on
    // `release`. Exiting closes the descriptor and drops the lock.
    const int fd = ::open(world.Data("alarmin.adt").c_str(), O_RDWR);
    char c = flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
    if (write(held[1], &c, 1) != 1) _exit(1);
    if (read(release[0], &c, 1) < 0) _exit(1);
    _exit(0);
  }
  char c = 0;
  // The parent reads from `held` before walking, so the walks always meet a store that is already
  // locked.
  ASSERT_EQ(read(held[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');

  Core().GetAlarmList();  // made first: the program makes both once at its start
  const RequestedWaits waits;
  // Each of the five walks, one per timer second, stores nothing while the lock is held.
  for (int second = 0; second < 5; ++second) EXPECT_EQ(Core().WalkMessageStore(), 0);
  // 30 s of retries a message before; a quick try asks for no wait at all.
  EXPECT_EQ(waits.Total().count(), 0);
  EXPECT_EQ(ActiveMessages(), 1);
  EXPECT_EQ(CountOf(ErrorLog(), "new alarms wait"), 1) << "logged once, not every second";

  // Waiting for the holder to exit makes sure the lock is gone before the next walk.
  ASSERT_EQ(write(release[1], "x", 1), 1);
  int status = 0;
  waitpid(holder, &status, 0);
  EXPECT_EQ(Core().WalkMessageStore(), 1);
  EXPECT_EQ(ReadBytes(world.Data("alarmin.adt")).size(), 37u);
  EXPECT_EQ(ActiveMessages(), 0);
  for (int fd : {release[0], release[1], held[0], held[1]}) close(fd);
}

// ---- a mail server that stalls ----------------------------------------------------------------------

class StalledMailTest : public NothingLostTest {
 protected:
  void SetUp() override {
    NothingLostTest::SetUp();
    world.records.clear();
    // Twenty forwarding rules alike for the one site give the 20 e-mails that these tests count.
    world.AddSite("AB12345", "Reservoir inlet", "07700900123", std::vector<ForwardRuleSpec>(20, {false, 0, true, 0, false}));
    world.WriteSites();
    settings.forward.mail.port = server.port();
    settings.forward.mail.authenticate = true;
    settings.forward.mail.user = "alarmuser";
    settings.forward.mail.password = "s3cret-of-the-stall";
  }
  SilentServer server;
};

TEST_F(StalledMailTest, TwentyEmailsNeitherHoldTheIntakeNorTheStore) {
  // With 300 ms allowed per send, all 20 fail within seconds, yet the intake must return before
  // the last one does.
  settings.forward.mailLimits.total = std::chrono::milliseconds(300);
  const std::string capture = world.CaptureFile(CrLf({MinuteLineOf(0)}));
  EXPECT_EQ(Core().ParseAlarmLines(0, capture), 1);
  // 20 e-mails of 30 s each held the intake for 200 s: now it is back before the last has failed.
  EXPECT_LT(Core().MailOutbox().Failed(), 20u) << "the intake did not wait for the e-mails";
  // The exclusive open succeeds only while nothing holds the store, and it is closed again right
  // away.
  CSafeStdioFile store;
  EXPECT_TRUE(store.TryOpen(world.Data("alarmin.adt"), FileMode::modeReadWrite | FileMode::shareExclusive))
      << "the store is free while the mails wait";
  store.Close();
  EXPECT_EQ(ReadBytes(world.Data("alarmin.adt")).size(), 37u);

  ASSERT_TRUE(Core().MailOutbox().WaitIdle(std::chrono::seconds(60)));
  EXPECT_EQ(Core().MailOutbox().Failed(), 20u);
  const std::string report = FileText(world.dir / "emailerror.xml");
  EXPECT_NE(report.find("<host>127.0.0.1</host>"), std::string::npos) << report;
  // Only the owner may read or write the report, since it holds the mail settings.
  EXPECT_EQ(fs::status(world.dir / "emailerror.xml").permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(StalledMailTest, MailsStillWaitingAtTheCloseAreListedInTheReport) {
  // A 30-second allowance means a close that waited for the stalled send would take far longer
  // than the 20-second bound checked below.
  settings.forward.mailLimits.total = std::chrono::milliseconds(30000);
  Core().ParseAlarmLines(0, world.CaptureFile(CrLf({MinuteLineOf(0)})));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the first send is under way
  const auto start = Clock::now();
  // Destroying the core is the close being timed.
  core.reset();
  // A send is given 30 s: a close that waited for it would take them all.
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(20)) << "the close breaks the stalled send off";
  const std::string report = FileText(world.dir / "emailerror.xml");
  EXPECT_NE(report.find("20 e-mails were not sent before the program closed"), std::string::npos) << report;
  EXPECT_EQ(CountOf(report, "<to>duty@example.test</to>"), 20);
  // The password from SetUp must never appear in the report.
  EXPECT_EQ(report.find("s3cret"), std::string::npos);
}

// ---- noise on a line --------------------------------------------------------------------------------

TEST_F(NothingLostTest, NoiseAndStrayCharactersInCodedLinesAreNoAlarms) {
  // A fixed seed makes the 2 MiB of noise the same on every run.
  std::mt19937 random(18);
  std::string noise(2 * 1024 * 1024, '\0');
  for (char& ch : noise) ch = static_cast<char>(random());
  EXPECT_EQ(Core().ParseAlarmLines(0, world.CaptureFile(noise)), 0);
  EXPECT_FALSE(fs::exists(world.Data("alarmin.adt")));

  std::string stray = PayloadHex(PayloadBytes("AB12345", 1, 4, MinuteTimeOf(1), 0));
  // Offset 20 becomes a character that is not a hex digit, and offset 30 of the next line becomes
  // a space. Either one must keep its line from becoming an alarm.
  stray[20] = 'G';
  std::string spaced = PayloadHex(PayloadBytes("AB12345", 1, 4, MinuteTimeOf(2), 0));
  spaced[30] = ' ';
  const std::string capture =
      world.CaptureFile(CrLf({"ALARM \"" + stray + "\"", "ALARM \"" + spaced + "\"", MinuteLineOf(3)}), 1);
  EXPECT_EQ(Core().ParseAlarmLines(1, capture), 1) << "only the clean line";
  EXPECT_EQ(ReadBytes(world.Data("alarmin.adt")).size(), 37u);
  const std::string log = ErrorLog();
  // The noise capture may earn one line at most, not one per bad line.
  EXPECT_LE(CountOf(log, "coma0000.tmp"), 1) << "at most one line for a capture: " << log;
  EXPECT_EQ(CountOf(log, "coma0100.tmp: 2 coded lines with characters that are no hex digits"), 1) << log;
}

}  // namespace
}  // namespace korv
