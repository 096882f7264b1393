// Two receivers on one data folder (two programs, or two machines sharing the folder): an alarm
// that reaches both, by a stored message that both read before either took it or by the same
// report, is stored once, and its steps (the forwarded SMS request and file, the download
// request, the exchange record) are done once, by the receiver that stored it. The other drops
// it, and its message may go. What a receiver's append reads of the store is bounded by what the
// peers wrote since its list last read the store.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "app/core/AlarmCore.h"
#include "app/core/AlarmStoreFile.h"
#include "app/core/PeerAppends.h"
#include "app/support/AlarmCoreFakes.h"
#include "app/support/AlarmRoadFiles.h"
#include "app/support/AlarmStoreBytes.h"
#include "app/support/AlarmWorld.h"
#include "store/support/ByteFiles.h"

namespace korv {
namespace {

using namespace test;
namespace fs = std::filesystem;

PayloadTime TimeOf(int i) { return {i % 60, 10 + i / 60, 1, 2, 24}; }

std::vector<std::uint8_t> MessageOf(int i) {
  const PayloadTime t = TimeOf(i);
  char hhmm[8];
  std::snprintf(hhmm, sizeof hhmm, "%02d:%02d ", t.hour, t.minute);
  return MessageRecord("+440000000000", hhmm + PayloadText(PayloadBytes("AB12345", 1, 4, TimeOf(i), 0)));
}

std::string CodedLineOf(int i) { return "ALARM " + PayloadText(PayloadBytes("AB12345", 1, 4, TimeOf(i), 0)); }

constexpr std::int64_t kMidnight = 1700006400;  // 15 November 2023 00:00

// Alarm i of one site, one a second from 14 November 2023 10:00.
AlarmRecord SiteAlarm(int i) {
  const StampBytes stamp = {static_cast<std::uint8_t>(i % 60), static_cast<std::uint8_t>(i / 60 % 60),
                            static_cast<std::uint8_t>(10 + i / 3600), 14, 11, 23};
  return Alarm("_ABC001", stamp, 1, 0);
}

// ---- two alarm cores on one data folder ---------------------------------------------------------

class TwoReceiversTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    world.WriteForwardingSite();  // an SMS and a long text file an alarm
    settings = world.Settings();
    settings.downloadOption = 1;  // and a download request
    fs::create_directories(world.dir / "first");
    fs::create_directories(world.dir / "second");
    first = Start("first", firstWindow);
    second = Start("second", secondWindow);
  }

  // A receiver with its own working folder; loaded (param true) as the program's view loads it
  // at the start, or with the list the core makes on first use.
  std::unique_ptr<CAlarmCore> Start(const std::string& workingFolder, FakeAlarmWindow& window) {
    AlarmCoreSettings s = settings;
    s.pendingFolder = world.dir / workingFolder;
    auto core = std::make_unique<CAlarmCore>(s, world.texts, window);
    if (GetParam()) Reload(*core);
    return core;
  }

  static void Reload(CAlarmCore& core) {
    LoadListAsAtStart(core);
  }

  void EnterLine(CAlarmCore& core, int i) { ASSERT_EQ(core.ParseAlarmLines(0, world.CaptureFile(CrLf({CodedLineOf(i)}))), 1); }

  // Every alarm stored once and each of its steps done once.
  void ExpectEachOnce(std::size_t alarms) {
    const auto stored = StoredAlarmKeys(world.Data("alarmin.adt"));
    EXPECT_EQ(stored.size(), alarms);
    EXPECT_TRUE(EachOnce(stored));
    const auto exchanged = ExchangedAlarms(world.Data("gisxport/alarm.occ"));
    EXPECT_EQ(exchanged.size(), alarms);
    EXPECT_TRUE(EachOnce(exchanged));
    const std::string requests = world.Data("allusers/remoterequest.001");
    EXPECT_EQ(RequestsOfKind(requests, 'T').size(), alarms) << "one SMS an alarm";
    EXPECT_EQ(RequestsOfKind(requests, 'A').size(), 1u) << "the site's download, asked for again by each alarm";
    EXPECT_EQ(FilesIn(world.Data("ASCII")), alarms) << "one forwarded file an alarm";
    EXPECT_EQ(first->Journal().Count(), 0u);
    EXPECT_EQ(second->Journal().Count(), 0u);
  }

  AlarmWorld world;
  AlarmCoreSettings settings;
  FakeAlarmWindow firstWindow, secondWindow;
  std::unique_ptr<CAlarmCore> first, second;
};

TEST_P(TwoReceiversTest, AStoredMessageBothReadIsStoredOnceAndMayGoFromBoth) {
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(first->DecodeStoredMessage(MessageOf(i)), 1);
    EXPECT_EQ(second->DecodeStoredMessage(MessageOf(i)), 1) << "stored by the peer: the message may go";
  }
  ExpectEachOnce(3);
  EXPECT_EQ(secondWindow.added.size(), 0u) << "no row for an alarm the peer stored";
}

// The second receiver meets the first's alarms at its own first append and does not read them
// again: they stay known to each later append of its list.
TEST_P(TwoReceiversTest, APeersAlarmMetAtOneAppendIsKnownAtEveryLaterOne) {
  for (int i = 0; i < 3; ++i) EnterLine(*first, i);
  EnterLine(*second, 3);
  for (int i = 0; i < 3; ++i) EnterLine(*second, i);
  EnterLine(*first, 3);
  ExpectEachOnce(4);
}

TEST_P(TwoReceiversTest, MessagesThatReachBothInTurnAreEachStoredOnce) {
  constexpr int kMessages = 40;
  for (int i = 0; i < kMessages; ++i) {
    CAlarmCore& early = i % 3 == 0 ? *second : *first;
    CAlarmCore& late = &early == first.get() ? *second : *first;
    EXPECT_EQ(early.DecodeStoredMessage(MessageOf(i)), 1);
    EXPECT_EQ(late.DecodeStoredMessage(MessageOf(i)), 1);
    if (i == kMessages / 2) Reload(*second);  // a reload on the way, as the program's view makes them
  }
  ExpectEachOnce(kMessages);
}

INSTANTIATE_TEST_SUITE_P(Lists, TwoReceiversTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Loaded" : "MadeOnFirstUse");
                         });

// ---- which alarm of a peer is the same alarm ----------------------------------------------------

struct PeerCase {
  const char* name;
  void (*vary)(AlarmRecord& alarm);             // what this receiver has of the alarm
  void (*changePeers)(std::vector<std::uint8_t>& record);  // what became of the peer's record since
  AlarmAppend expected;
};

void AsStored(std::vector<std::uint8_t>&) {}
void Same(AlarmRecord&) {}

const PeerCase kPeerCases[] = {
    {"TheSameAlarm", Same, AsStored, AlarmAppend::kStoredByPeer},
    {"SiteIdInOtherCase", [](AlarmRecord& a) { SetAlarmSiteId(a, "_abc001"); }, AsStored, AlarmAppend::kStoredByPeer},
    {"AcknowledgedByThePeer", Same, [](std::vector<std::uint8_t>& r) { r[1 + AlarmField::acknowledged] = 1; },
     AlarmAppend::kStoredByPeer},
    {"DeletedByThePeer", Same, [](std::vector<std::uint8_t>& r) { r[kAlarmStoreDeleted] = 1; }, AlarmAppend::kStoredByPeer},
    {"AnotherSecond", [](AlarmRecord& a) { a[AlarmField::stamp] += 1; }, AsStored, AlarmAppend::kStored},
    {"AnotherType", [](AlarmRecord& a) { a[AlarmField::type] = 3; }, AsStored, AlarmAppend::kStored},
    {"AnotherChannel", [](AlarmRecord& a) { a[AlarmField::channel] = 2; }, AsStored, AlarmAppend::kStored},
    {"AnotherSite", [](AlarmRecord& a) { SetAlarmSiteId(a, "_XYZ001"); }, AsStored, AlarmAppend::kStored},
};

void PrintTo(const PeerCase& c, std::ostream* os) { *os << c.name; }

class PeerAlarmTest : public ::testing::TestWithParam<PeerCase> {
 protected:
  std::unique_ptr<CAlarmList> LoadedList() {
    AlarmListSettings s;
    s.dataFolder = dir.Path();
    s.now = [] { return std::int64_t{1700000000}; };
    s.lostRequestLog = [](const std::string&) {};
    auto list = std::make_unique<CAlarmList>(s, texts, std::make_unique<FakeSiteLookup>(std::map<std::string, FakeSite, std::less<>>{}));
    list->Load(true, true, 86400 * 365, kMidnight);
    return list;
  }
  std::string Store() const { return dir / "alarmin.adt"; }

  ScratchFolder dir;
  CLanguageTable texts;
  SiteRecord site{};
};

TEST_P(PeerAlarmTest, AnAlarmOfThePeersKeyIsNotStoredAgain) {
  auto mine = LoadedList();
  auto peers = LoadedList();
  SiteAnswer known = SiteAnswer::kNotFound;
  ASSERT_NE(peers->Append(SiteAlarm(0), site, known), nullptr);
  auto peersRecord = ReadBytes(Store());
  GetParam().changePeers(peersRecord);
  WriteBytes(Store(), peersRecord);
  AlarmRecord alarm = SiteAlarm(0);
  GetParam().vary(alarm);
  AlarmAppend outcome = AlarmAppend::kNotStored;
  const AlarmListNode* node = mine->Append(alarm, site, known, &outcome);
  EXPECT_EQ(outcome, GetParam().expected);
  const bool stored = GetParam().expected == AlarmAppend::kStored;
  EXPECT_EQ(node != nullptr, stored) << "listed only when stored";
  EXPECT_EQ(ReadBytes(Store()).size(), (stored ? 2u : 1u) * 37u);
}

INSTANTIATE_TEST_SUITE_P(Alarms, PeerAlarmTest, ::testing::ValuesIn(kPeerCases),
                         [](const ::testing::TestParamInfo<PeerCase>& info) { return std::string(info.param.name); });

// ---- what an append reads -------------------------------------------------------------------------

class PeerAppendsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < kListed; ++i) Add(bytes, i);
    WriteBytes(Store(), bytes);
    DefaultFileEnvironment().pread = [this](int fd, void* data, std::size_t count, off_t offset) {
      const ssize_t n = ::pread(fd, data, count, offset);
      if (n > 0) bytesRead += static_cast<std::size_t>(n);
      return n;
    };
  }
  void TearDown() override { DefaultFileEnvironment().pread = nullptr; }

  static void Add(std::vector<std::uint8_t>& bytes, int i) {
    const auto record = StoreRecord(SiteAlarm(i));
    bytes.insert(bytes.end(), record.begin(), record.end());
  }
  // A peer appends alarms first..end-1.
  void PeerAppends(int first, int end) {
    auto bytes = ReadBytes(Store());
    for (int i = first; i < end; ++i) Add(bytes, i);
    WriteBytes(Store(), bytes);
  }
  bool CatchUp(CPeerAppends& peers) {
    CAlarmStoreFile store(Store());
    return store.Open(false) && peers.CatchUp(store);
  }
  std::string Store() const { return dir / "alarmin.adt"; }

  static constexpr int kListed = 5000;
  ScratchFolder dir;
  std::size_t bytesRead = 0;
};

TEST_F(PeerAppendsTest, EachAppendReadsOnlyWhatThePeersWroteSinceTheListLastReadTheStore) {
  CPeerAppends peers(AlarmStoreWholeLength(Store()));
  EXPECT_EQ(peers.Known(), kListed * 37);
  PeerAppends(kListed, kListed + 3);
  ASSERT_TRUE(CatchUp(peers));
  EXPECT_EQ(bytesRead, 3u * 37u);
  EXPECT_EQ(peers.Count(), 3u);
  EXPECT_TRUE(peers.Hold(SiteAlarm(kListed + 1)));
  EXPECT_FALSE(peers.Hold(SiteAlarm(1))) << "what the list itself read is the list's own check";

  peers.Appended(peers.Known());  // the list's own record after them
  PeerAppends(kListed + 3, kListed + 4);  // stands in for the list's record
  bytesRead = 0;
  ASSERT_TRUE(CatchUp(peers));
  EXPECT_EQ(bytesRead, 0u) << "nothing new: nothing read, the peers' alarms still known";
  EXPECT_TRUE(peers.Hold(SiteAlarm(kListed)));

  PeerAppends(kListed + 4, kListed + 6);
  ASSERT_TRUE(CatchUp(peers));
  EXPECT_EQ(bytesRead, 2u * 37u);
  EXPECT_EQ(peers.Count(), 5u);
}

TEST_F(PeerAppendsTest, AStoreMadeAnewBehindTheListIsReadFromItsNewEnd) {
  CPeerAppends peers(AlarmStoreWholeLength(Store()));
  WriteBytes(Store(), StoreFile({StoreRecord(SiteAlarm(0))}));
  ASSERT_TRUE(CatchUp(peers));
  EXPECT_EQ(peers.Known(), 37);
  EXPECT_EQ(peers.Count(), 0u);
}

}  // namespace
}  // namespace korv
