// The road of one alarm without a display: capture file or stored message, alarm, store record,
// call requests, e-mail, forwarded file, exchange record and count, compared byte for byte with
// the layouts the sibling programs read.
#include "app/core/AlarmCore.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/support/AlarmCoreFakes.h"
#include "app/support/AlarmStoreBytes.h"
#include "app/support/AlarmWorld.h"
#include "app/support/HeldFile.h"
#include "app/support/RequestedWaits.h"
#include "platform/support/SmtpTestServer.h"
#include "store/support/ByteFiles.h"

namespace korv {
namespace {

using namespace test;
namespace fs = std::filesystem;

// ---- expected bytes, from the stored layouts ---------------------------------------------------

void PutText(std::vector<std::uint8_t>& b, std::size_t at, const std::string& text) {
  // Copies text into b at position at with no bounds check, so callers keep it inside the record.
  std::copy(text.begin(), text.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
}

// Builds a 120-byte exchange record: a 4-byte length at 1, the state at 5, and body fields at
// offsets counted from the body start at 6, so part2 sits at 6 + 48 = 54.
std::vector<std::uint8_t> Occurrence(int state, const std::string& part1, const std::string& part2,
                                     const std::string& description, int type, int channel, StampBytes stamp) {
  std::vector<std::uint8_t> r(120, 0);
  WriteU32(r, 1, 120);
  r[5] = static_cast<std::uint8_t>(state);
  PutText(r, 6 + 0, part1);
  PutText(r, 6 + 48, part2);
  PutText(r, 6 + 56, description);
  r[6 + 106] = static_cast<std::uint8_t>(type);
  r[6 + 107] = static_cast<std::uint8_t>(channel);
  std::copy(stamp.begin(), stamp.end(), r.begin() + 6 + 108);
  return r;
}

// Builds a 364-byte request record: kind at 0, site at 1, value at 10, number at 14, text at 45
// and time at 348; the fields at 352, 356 and 360 are always -1 here.
std::vector<std::uint8_t> Request(char kind, const std::string& site, const std::string& number,
                                  const std::string& text, std::int32_t time, std::int32_t value = 0) {
  std::vector<std::uint8_t> r(364, 0);
  r[0] = static_cast<std::uint8_t>(kind);
  // Only seven characters of the site are kept, so "Alarm SMS" becomes "Alarm S" and stays clear
  // of the value at 10.
  PutText(r, 1, site.substr(0, 7));
  WriteI32(r, 10, value);
  PutText(r, 14, number);
  PutText(r, 45, text);
  WriteI32(r, 348, time);
  WriteI32(r, 352, -1);
  WriteI32(r, 356, -1);
  WriteI16(r, 360, -1);
  return r;
}

// Joins byte records in order into one file image.
std::vector<std::uint8_t> Concat(std::initializer_list<std::vector<std::uint8_t>> parts) {
  std::vector<std::uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Reads a whole file as text with its bytes unchanged.
std::string FileText(const std::string& path) {
  auto b = ReadBytes(path);
  return std::string(b.begin(), b.end());
}

// Decodes a quoted-printable mail body. Headers end at the first blank line, "=\r\n" soft breaks
// vanish, "=3D" becomes '=', every CR is dropped and trailing newlines are trimmed, so the result
// can match texts with plain \n line ends.
std::string QuotedPrintableDecoded(const std::string& raw) {
  std::string body = raw.substr(raw.find("\r\n\r\n") + 4);
  std::string out;
  for (std::size_t i = 0; i < body.size(); ++i) {
    // This is a soft break; checking i + 2 first keeps body[i + 2] in range.
    if (body[i] == '=' && i + 2 < body.size() && body[i + 1] == '\r' && body[i + 2] == '\n') {
      i += 2;
    } else if (body[i] == '=' && i + 2 < body.size()) {
      // The two characters after '=' are read as hex; a '=' with fewer than two characters after
      // it falls through and is kept as it is.
      out += static_cast<char>(std::stoi(body.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else if (body[i] != '\r') {
      out += body[i];
    }
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

constexpr StampBytes kReportStamp{0, 7, 9, 5, 3, 19};  // 5 March 2019 09:07:00
// The SMS text expected for Report(), with fields joined by " ,".
const std::string kReportSms =
    " 05/03/19  09:07:00 ,AB12345 ,ch 1 ,Inlet pressure ,Low alarm ,North main, Reservoir inlet";
// The expected long-text body with \n line ends; the ASCII file holds it with \r\n instead.
const std::string kReportBody =
    "Korvane V4.84\n\nTime   05/03/19  09:07:00\nSite  AB12345 : Reservoir inlet\n"
    "Channel 1:  Inlet pressure : North main\nAlarm:  Low alarm";

// A printed report as the capture holds it, one CRLF-ended line per entry. Site and alarm time can
// vary, so Report("QQ77777") names a site the world does not hold.
std::string Report(const std::string& site = "AB12345", const std::string& alarmTime = "09:07") {
  return CrLf({"CONNECT 9600", "CALL SUCCESSFUL", "ZNK1 ALARM REPORT 14:30    05/03/19", "DUAL IDENT =" + site + ",X",
               "ALARM = " + alarmTime, "1 LOWER ALARM", "NO CARRIER"});
}

class AlarmIntakeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The forwarding site is written before the settings are taken, and downloadOption 1 makes
    // each known alarm also queue a download request of kind 'A'.
    world.WriteForwardingSite();
    settings = world.Settings();
    settings.downloadOption = 1;
  }
  CAlarmCore& Core() {
    // The core is built on first use, so a test can change settings first, as EdgesOfTheEntry does
    // with downloadOption.
    if (!core) core = std::make_unique<CAlarmCore>(settings, world.texts, window);
    return *core;
  }
  std::vector<std::uint8_t> Bytes(const std::string& name) const { return ReadBytes(world.Data(name)); }
  // The queue file that SMS and download requests are written to.
  std::vector<std::uint8_t> Requests() const { return ReadBytes(world.Data("allusers/remoterequest.001")); }

  AlarmWorld world;
  AlarmCoreSettings settings;
  FakeAlarmWindow window;
  std::unique_ptr<CAlarmCore> core;
};

TEST_F(AlarmIntakeTest, PrintedReportTravelsTheWholeRoad) {
  // Returns 1, the count of alarms entered from the capture.
  EXPECT_EQ(Core().ParseReport(0, world.CaptureFile(Report())), 1);

  // The stamp comes from the report's date and "ALARM = 09:07", with seconds set to 0.
  EXPECT_EQ(Bytes("alarmin.adt"), StoreRecord(Alarm("AB12345", kReportStamp, 2, 0, 0, 1)));
  EXPECT_EQ(Bytes("gisxport/alarm.occ"), Occurrence(0, "AB12", "345", "Reservoir inlet", 2, 0, kReportStamp));
  // One SMS request to the site's contact and one download request due at kWorldNow + 300.
  EXPECT_EQ(Requests(), QueueFile({{0, Request('T', "Alarm SMS", "07700111222", kReportSms, 0)},
                                   {0, Request('A', "AB12345", "", "", kWorldNow + 300)}}));
  std::string body = kReportBody;
  // Turns each \n into \r\n; moving at on by 2 steps past the inserted pair so the same \n is not
  // found again.
  for (std::size_t at = 0; (at = body.find('\n', at)) != std::string::npos; at += 2) body.replace(at, 1, "\r\n");
  EXPECT_EQ(FileText(world.Data("ASCII/AB12345-1-190305-090700.txt")), body);
  ASSERT_EQ(window.added.size(), 1u);
  EXPECT_EQ(window.added[0]->SiteDescription(), "Reservoir inlet");
  EXPECT_EQ(window.counts.back(), 1);
  // statusTexts is indexed by the first argument of ParseReport, here 0.
  EXPECT_EQ(window.statusTexts[0], "Reading report");
}

// The core enters the bytes the poller handed over; the file, changed since, is not read again.
TEST_F(AlarmIntakeTest, TheCaptureHandedOverIsEnteredWithoutReadingTheFileAgain) {
  const std::string path = world.CaptureFile(Report("QQ77777"));
  // The third argument is the capture content. The file at path names QQ77777, yet the store gets
  // AB12345 from the handed-over text.
  EXPECT_EQ(Core().ParseReport(0, path, Report()), 1);
  EXPECT_EQ(Bytes("alarmin.adt"), StoreRecord(Alarm("AB12345", kReportStamp, 2, 0, 0, 1)));
  std::filesystem::remove(path);
  const std::string line = "ALARM " + PayloadText(PayloadBytes("AB12345", 5, 4, {10, 9, 5, 3, 19}, 0));
  // With the file removed, ParseAlarmLines still enters the alarm from the text it is given.
  EXPECT_EQ(Core().ParseAlarmLines(0, path, CrLf({line})), 1);
  EXPECT_EQ(window.statusTexts[0], "Reading report");
}

TEST_F(AlarmIntakeTest, CodedLinesEnterOneAlarmALineAndSkipTheRest) {
  const PayloadTime t{10, 9, 5, 3, 19};
  const std::string known = "ALARM " + PayloadText(PayloadBytes("AB12345", 5, 4, t, 0));   // type 8, channel 4
  const std::string unknown = "ALARM " + PayloadText(PayloadBytes("ZZ99999", 1, 5, t, 0));  // type 3 -> 3
  // A +CMT header line, the known line, the unknown one, the known line again, and a tail with no
  // line end.
  const std::string capture = CrLf({"+CMT: \"+447700900123\",,\"19/03/05\"", known, unknown, known}) + "ALARM \"cut";
  // 3 counts the three whole coded lines, the repeated one included, while only two records are
  // stored; the header and the cut tail add nothing.
  EXPECT_EQ(Core().ParseAlarmLines(2, world.CaptureFile(capture, 2)), 3);

  // The stamp is the payload time {10, 9, 5, 3, 19} with seconds 0 placed in front.
  const StampBytes s{0, 10, 9, 5, 3, 19};
  EXPECT_EQ(Bytes("alarmin.adt"), StoreFile({StoreRecord(Alarm("AB12345", s, 8, 4, 0, 1)),
                                            StoreRecord(Alarm("ZZ99999", s, 3, 0, 0, 1))}));
  EXPECT_EQ(Bytes("gisxport/alarm.occ"), Concat({Occurrence(0, "AB12", "345", "Reservoir inlet", 8, 4, s),
                                                 Occurrence(0, "ZZ99", "999", "", 3, 0, s)}));
  EXPECT_EQ(Requests(),
            QueueFile({{0, Request('T', "Alarm SMS", "07700111222",
                                   " 05/03/19  09:10:00 ,AB12345 ,Mains off , Reservoir inlet", 0)},
                       {0, Request('A', "AB12345", "", "", kWorldNow + 300)}}))
      << "an unknown site is neither forwarded nor downloaded";
  EXPECT_TRUE(fs::exists(world.Data("ASCII/AB12345-0-190305-091000.txt")));
  EXPECT_EQ(window.added.size(), 2u);
  // The unknown site still reaches the window and the unacknowledged count.
  EXPECT_EQ(window.added[1]->SiteDescription(), "Unknown site");
  EXPECT_EQ(Core().UnacknowledgedCount(), 2);
  EXPECT_EQ(window.statusTexts[2], "Reading report");
}

TEST_F(AlarmIntakeTest, StoredMessageTakesTheSendersSiteAndIsDeletedOnceStored) {
  const std::string payload = PayloadText(PayloadBytes("ZZ99999", 1, 6, {7, 9, 14, 11, 23}, 0));  // code 6 -> 1
  // The first message is a time prefix followed by a payload; the second has no payload at all.
  const auto message = MessageRecord("+447700900123", "16:42 " + payload);
  const auto noPayload = MessageRecord("+447700900123", "Battery changed");
  WriteBytes(world.Data("msgstore.sms"), QueueFile({{0, message}, {0, noPayload}}));

  // Only the message with a payload is counted.
  EXPECT_EQ(Core().WalkMessageStore(), 1);

  // The date comes from the payload (14/11/23) and the hour and minute from the "16:42 " prefix,
  // with seconds 0; the sender picks AB12345 although the payload names ZZ99999.
  const StampBytes s{0, 42, 16, 14, 11, 23};
  // The taken message's flag turns to 1, while the one without a payload keeps 0.
  EXPECT_EQ(Bytes("msgstore.sms"), QueueFile({{1, message}, {0, noPayload}}));
  EXPECT_EQ(Bytes("alarmin.adt"), StoreRecord(Alarm("AB12345", s, 1, 0, 0, 1)));
  EXPECT_EQ(Bytes("gisxport/alarm.occ"), Occurrence(0, "AB12", "345", "Reservoir inlet", 1, 0, s));
  EXPECT_EQ(Requests(),
            QueueFile({{0, Request('T', "Alarm SMS", "07700111222",
                                   " 14/11/23  16:42:00 ,AB12345 ,ch 1 ,Inlet pressure ,Low/high alarm ,North main, "
                                   "Reservoir inlet",
                                   0)},
                       {0, Request('A', "AB12345", "", "", kWorldNow + 300)}}));
  EXPECT_EQ(Core().WalkMessageStore(), 0) << "the message without a payload stays";
  // The store keeps its one-alarm size, so the second walk stored nothing.
  EXPECT_EQ(Bytes("alarmin.adt").size(), 37u);
}

TEST_F(AlarmIntakeTest, EveryMessageSeesTheSitesOfItsMoment) {
  // Each message has its own minute, so none is a duplicate of another.
  const auto Message = [](int minute) {
    return MessageRecord("+440000000001", "10:0" + std::to_string(minute) + " " +
                                              PayloadText(PayloadBytes("ZZ99999", 1, 4, {0, 10, 1, 2, 24}, 0)));
  };
  EXPECT_EQ(Core().DecodeStoredMessage(Message(1)), 1);
  // The site added between calls is matched by the very next message.
  world.AddSite("CD67890", "Tower", "07000000001");
  world.WriteSites();
  EXPECT_EQ(Core().DecodeStoredMessage(Message(2)), 1);
  WriteBytes(world.Data("msgstore.sms"), QueueFile({{0, Message(3)}, {0, Message(4)}, {0, Message(5)}}));
  EXPECT_EQ(Core().WalkMessageStore(), 3);
  std::vector<std::string> sites;
  for (AlarmListNode* n = Core().GetAlarmList().First(); n; n = Core().GetAlarmList().Next()) {
    sites.push_back(AlarmSiteId(n->alarm));
  }
  // The first message matched no site and keeps the payload's ZZ99999; every later one takes
  // CD67890.
  EXPECT_EQ(sites, (std::vector<std::string>{"ZZ99999", "CD67890", "CD67890", "CD67890", "CD67890"}));
}

TEST_F(AlarmIntakeTest, AMessageStaysWhileTheStoreCannotBeOpenedAndIsTakenTheNextSecond) {
  const auto message = MessageRecord("+440000000000", "08:15 " + PayloadText(PayloadBytes("AB12345", 1, 4, {0, 8, 1, 2, 24}, 0)));
  WriteBytes(world.Data("msgstore.sms"), QueueFile({{0, message}}));
  // A folder at the store's path makes opening it as a file fail.
  fs::create_directory(world.Data("alarmin.adt"));  // the store cannot be opened

  // Nothing stored means nothing counted, so the message flag stays 0 and no request file is made.
  EXPECT_EQ(Core().WalkMessageStore(), 0);
  EXPECT_EQ(Bytes("msgstore.sms"), QueueFile({{0, message}})) << "the SMS alarm is not lost";
  EXPECT_FALSE(fs::exists(world.Data("allusers/remoterequest.001"))) << "nothing forwarded for an unstored alarm";

  fs::remove(world.Data("alarmin.adt"));
  EXPECT_EQ(Core().WalkMessageStore(), 1) << "tried again at the next second";
  const StampBytes s{0, 15, 8, 1, 2, 24};
  EXPECT_EQ(Bytes("alarmin.adt"), StoreRecord(Alarm("AB12345", s, 2, 0, 0, 1)));
  EXPECT_EQ(Bytes("msgstore.sms"), QueueFile({{1, message}}));
  EXPECT_EQ(Bytes("gisxport/alarm.occ"), Occurrence(0, "AB12", "345", "Reservoir inlet", 2, 0, s));
  // 740 bytes is two requests of 6 + 364, so the failed first walk queued nothing that the second
  // walk then repeated.
  EXPECT_EQ(Requests().size(), 2u * (6 + 364)) << "one SMS and one download, not two of each";
}

// The program that stores the SMS messages holds msgstore.sms while it writes: the timer's walk
// of it asks the file layer for no wait (one quick try), and the change it came for stays to be
// walked the next second, although the file does not change again after the hold.
TEST_F(AlarmIntakeTest, AMessageStoreHeldByItsWriterCostsNoWaitAndIsWalkedOnceFree) {
  const auto message = MessageRecord("+440000000000", "08:15 " + PayloadText(PayloadBytes("AB12345", 1, 4, {0, 8, 1, 2, 24}, 0)));
  WriteBytes(world.Data("msgstore.sms"), QueueFile({{0, message}}));
  // Records the waits the file layer is asked for while this object lives.
  RequestedWaits waits;
  HeldFile writer(world.Data("msgstore.sms"), HeldFile::Hold::kExclusive);
  ASSERT_TRUE(writer.Ok());
  // Three timer seconds pass while the writer holds the file, and each walk takes nothing.
  for (int second = 0; second < 3; ++second) EXPECT_EQ(Core().WalkMessageStore(), 0);
  EXPECT_EQ(Bytes("msgstore.sms"), QueueFile({{0, message}}));
  writer.Release();
  // The three held walks together asked for less than 50 ms of waiting.
  EXPECT_LT(waits.Total(), std::chrono::milliseconds(50)) << "no retrying open on the timer";
  EXPECT_EQ(Core().WalkMessageStore(), 1) << "walked once its writer let it go";
  EXPECT_EQ(Bytes("msgstore.sms"), QueueFile({{1, message}}));
}

TEST_F(AlarmIntakeTest, DuplicatesAndTypeZeroAreDroppedAndTheirMessagesGo) {
  const std::string capture = world.CaptureFile(Report());
  Core().ParseReport(0, capture);
  // The second pass over the same capture is a duplicate, so the store stays at one record and the
  // window gets one add.
  Core().ParseReport(0, capture);
  EXPECT_EQ(Bytes("alarmin.adt").size(), 37u);
  EXPECT_EQ(window.added.size(), 1u);

  // Code 99 with flag 0 gives type 0, which is dropped.
  const auto typeZero = MessageRecord("1", "10:00 " + PayloadText(PayloadBytes("AB12345", 1, 99, {0, 10, 1, 2, 24}, 0)));
  // Lower-case ab12345 at the report's own time, 09:07 on 05/03/19, duplicates the stored alarm.
  const auto lowerCase = MessageRecord("1", "09:07 " + PayloadText(PayloadBytes("ab12345", 1, 4, {7, 9, 5, 3, 19}, 0)));
  WriteBytes(world.Data("msgstore.sms"), QueueFile({{0, typeZero}, {0, lowerCase}}));
  // Both messages are consumed even though neither is stored.
  EXPECT_EQ(Core().WalkMessageStore(), 2);
  EXPECT_EQ(Bytes("alarmin.adt").size(), 37u) << "site ids equal without regard to case are duplicates";
}

TEST_F(AlarmIntakeTest, EdgesOfTheEntry) {
  // Option 2 queues an 'M' download request whose value is downloadSeconds.
  settings.downloadOption = 2;
  settings.downloadSeconds = 7200;
  // A missing capture file enters nothing but still sets status slot 1.
  EXPECT_EQ(Core().ParseReport(1, world.dir / "coma0100.tmp"), 0) << "no capture file";
  EXPECT_EQ(window.statusTexts[1], "Reading report");

  // No table row and the suffix flag: type 0x80 is entered; without the flag type 0 is dropped.
  const PayloadTime t{0, 6, 1, 2, 24};
  // Both lines share a time. Line A's code 99 with flag 0x02 becomes type 0x80, while line B's
  // code 98 without the flag becomes type 0 and is dropped.
  const std::string capture = CrLf({"A " + PayloadText(PayloadBytes("AB12345", 1, 99, t, 0x02)),
                                    "B " + PayloadText(PayloadBytes("AB12345", 1, 98, t, 0x00))});
  // 2 counts both lines, though only line A is stored.
  EXPECT_EQ(Core().ParseAlarmLines(0, world.CaptureFile(capture)), 2);
  EXPECT_EQ(Bytes("alarmin.adt"), StoreRecord(Alarm("AB12345", {0, 0, 6, 1, 2, 24}, 0x80, 0, 0, 1)));
  const auto requests = Requests();
  ASSERT_EQ(requests.size(), 2u * (6 + 364));
  // The second request starts at 370 and its body 6 bytes later: kind 'M' with value 7200.
  EXPECT_EQ(std::vector<std::uint8_t>(requests.begin() + 370 + 6, requests.end()),
            Request('M', "AB12345", "", "", kWorldNow + 300, 7200));
  // Takes the first 120 bytes of the text field, which starts at 45 in the first request's body.
  const std::string sms(requests.begin() + 6 + 45, requests.begin() + 6 + 45 + 120);
  // Type 0x80 is worded as a clearance in the SMS.
  EXPECT_NE(sms.find(",ch 1 ,Inlet pressure , - Cleared ,North main"), std::string::npos) << sms;
}

TEST_F(AlarmIntakeTest, AcknowledgeDeleteAndMirror) {
  // With the second data folder on, the store is copied to MIRROR/alarmin.adt after the entry and
  // after the delete.
  settings.list.secondDataFolderOn = true;
  Core().ParseReport(0, world.CaptureFile(Report()));
  const std::string mirror = world.dir / "MIRROR/alarmin.adt";
  EXPECT_EQ(ReadBytes(mirror), Bytes("alarmin.adt"));

  AlarmListNode* node = Core().GetAlarmList().First();
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(Core().DeleteAlarm(*node), CAlarmCore::Deleted::kRefused) << "an unacknowledged alarm is not deleted";
  Core().AcknowledgeAlarm(*node);
  // The second acknowledgement changes no bytes but still reaches the window, so updated has two
  // entries.
  Core().AcknowledgeAlarm(*node);
  EXPECT_EQ(Bytes("alarmin.adt"), StoreRecord(Alarm("AB12345", kReportStamp, 2, 0, 1, 1)));
  // The exchange record goes to state 2 with its description cleared.
  EXPECT_EQ(Bytes("gisxport/alarm.occ"), Occurrence(2, "AB12", "345", "", 2, 0, kReportStamp));
  EXPECT_EQ(Core().UnacknowledgedCount(), 0);
  EXPECT_EQ(window.counts.back(), 0);
  EXPECT_EQ(window.updated.size(), 2u);

  EXPECT_EQ(Core().DeleteAlarm(*node), CAlarmCore::Deleted::kYes);
  // The deleted record stays in the file; its expected bytes are built with the extra argument 1.
  EXPECT_EQ(Bytes("alarmin.adt"), StoreRecord(Alarm("AB12345", kReportStamp, 2, 0, 1, 1), 1));
  EXPECT_EQ(ReadBytes(mirror), Bytes("alarmin.adt"));
  EXPECT_EQ(window.removed.size(), 1u);
}

TEST_F(AlarmIntakeTest, AnAcknowledgementOfARemoteInstanceComesBack) {
  Core().ParseReport(0, world.CaptureFile(Report()));
  FakeAlarmWindow remoteWindow;
  // A second core in remote mode works on the same data folder.
  CAlarmCore remote(world.Settings(kModeRemote), world.texts, remoteWindow);
  // The remote side writes state 1 for the alarm and keeps it as 1.
  remote.WriteOccurrence(Alarm("AB12345", kReportStamp, 2, 0), 1);
  EXPECT_EQ(Bytes("gisxport/alarm.occ"), Occurrence(1, "AB12", "345", "", 2, 0, kReportStamp));

  // The main core reads the state-1 record, acknowledges the stored alarm and marks the exchange
  // record done as state 2.
  EXPECT_EQ(Core().ApplyRemoteAcknowledgements(), 1);
  EXPECT_EQ(Bytes("alarmin.adt"), StoreRecord(Alarm("AB12345", kReportStamp, 2, 0, 1, 1)));
  EXPECT_EQ(Bytes("gisxport/alarm.occ"), Occurrence(2, "AB12", "345", "", 2, 0, kReportStamp));
  EXPECT_EQ(Core().UnacknowledgedCount(), 0);
  // One window update, for the acknowledgement.
  ASSERT_EQ(window.updated.size(), 1u);
}

TEST_F(AlarmIntakeTest, ARemoteInstanceNamesAKnownSiteOutsideItsOfficesOnTheMap) {
  AlarmCoreSettings remoteSettings = world.Settings(kModeRemote);
  remoteSettings.sites.useOffices = 1;  // the site belongs to no office
  FakeAlarmWindow remoteWindow;
  CAlarmCore remote(remoteSettings, world.texts, remoteWindow);
  remote.ParseReport(0, world.CaptureFile(Report()));
  // The site lies outside the remote's offices, so its list stays empty.
  EXPECT_EQ(remote.GetAlarmList().GetCount(), 0);
  // The exchange record still carries the known site's description.
  EXPECT_EQ(Bytes("gisxport/alarm.occ"), Occurrence(0, "AB12", "345", "Reservoir inlet", 2, 0, kReportStamp));
}

TEST_F(AlarmIntakeTest, UnknownSitesAreStoredButNotForwarded) {
  Core().ParseReport(0, world.CaptureFile(Report("QQ77777")));
  const StampBytes s = kReportStamp;
  EXPECT_EQ(Bytes("alarmin.adt"), StoreRecord(Alarm("QQ77777", s, 2, 0, 0, 1)));
  // No description is known for the site, so that field stays zero.
  EXPECT_EQ(Bytes("gisxport/alarm.occ"), Occurrence(0, "QQ77", "777", "", 2, 0, s));
  EXPECT_FALSE(fs::exists(world.Data("allusers/remoterequest.001")));
  // An unknown site gets no request and no forwarded-file folder.
  EXPECT_FALSE(fs::exists(world.Data("ASCII")));
}

// ---- forwarding: folders, names, e-mail ---------------------------------------------------------

class ForwardingTest : public AlarmIntakeTest {
 protected:
  // Replaces the world's sites with AB12345 alone, carrying the given rules, and turns downloads
  // off so the queue holds SMS requests only.
  void Rules(const std::vector<ForwardRuleSpec>& rules) {
    world.records.clear();
    world.AddSite("AB12345", "Reservoir inlet", "07700900123", rules);
    world.WriteSites();
    settings.downloadOption = 0;
  }
};

TEST_F(ForwardingTest, EachFormatWritesIntoItsFolderAndOtherFormatsIntoTheFirst) {
  Rules({{false, 0, false, 1, true}, {false, 0, false, 2, true}, {false, 0, false, 7, true},
         {false, 0, false, 0, false}, {true, 0, true, 0, false}});
  world.WriteContacts({});  // empty rows: the SMS and the e-mail are skipped
  Core().ParseReport(0, world.CaptureFile(Report()));
  // Format 1 writes a code line into CODE.
  EXPECT_EQ(FileText(world.Data("CODE/AB12345-1-190305-090700.txt")), "AB1 2345 = 1");
  // Format 2 writes CRLF-ended key-value lines into SLA, in a .ZLA file named with device type,
  // point and a four-digit year.
  EXPECT_EQ(FileText(world.Data("SLA/XJAB12345-AI1-20190305-090700.ZLA")),
            "\"text\",\"AlarmStatus:Alarm\"\r\n\"int\",\"AlarmType:1\"\r\n\"text\",\"DeviceType:XJ\"\r\n"
            "\"text\",\"DeviceNumber:AB12345\"\r\n\"text\",\"PointType:AI\"\r\n\"text\",\"PointNumber:1\"\r\n"
            "\"text\",\"Description:Low alarm\"\r\n\"time\",\"AlarmTime:05/03/19,09:07:00\"\r\n");
  EXPECT_TRUE(fs::exists(world.Data("ASCII/AB12345-1-190305-090700.txt"))) << "format 7 uses the first folder";
  EXPECT_FALSE(fs::exists(world.Data("allusers/remoterequest.001")));
  EXPECT_FALSE(fs::exists(world.dir / "emailerror.xml"));
}

TEST_F(ForwardingTest, ANameTakenMeanwhileMovesOnASecondAndIsNeverWrittenOver) {
  Rules({{false, 0, false, 0, true}});
  fs::create_directories(world.Data("ASCII"));
  // A file already holds the target name before the report arrives.
  WriteBytes(world.Data("ASCII/AB12345-1-190305-090700.txt"), {'m', 'i', 'n', 'e'});
  Core().ParseReport(0, world.CaptureFile(Report()));
  EXPECT_EQ(FileText(world.Data("ASCII/AB12345-1-190305-090700.txt")), "mine");
  // The new file takes the name one second later, 090701.
  EXPECT_TRUE(fs::exists(world.Data("ASCII/AB12345-1-190305-090701.txt")));
}

TEST_F(ForwardingTest, ASiteIdFromOutsideCannotLeaveTheFolder) {
  Rules({});
  world.records.clear();
  world.AddSite("../x", "Odd", "", {{false, 0, false, 0, true}});
  world.WriteSites();
  AlarmRecord alarm = Alarm("../x", kReportStamp, 2, 0);
  // The alarm is entered directly, skipping capture parsing.
  Core().EnterNewAlarm(alarm);
  EXPECT_FALSE(fs::exists(world.Data("x-1-190305-090700.txt")));
  std::vector<std::string> written;
  for (const auto& e : fs::recursive_directory_iterator(world.data)) {
    written.push_back(fs::relative(e.path(), world.data).string());
  }
  // Each character of "../" becomes '_', so the file stays inside ASCII.
  EXPECT_NE(std::find(written.begin(), written.end(), "ASCII/___x-1-190305-090700.txt"), written.end())
      << ::testing::PrintToString(written);
  // No written path keeps a "..".
  for (const std::string& name : written) EXPECT_EQ(name.find(".."), std::string::npos) << name;
}

// One e-mail case: forwarding format, whether to log in, and the expected subject and decoded
// body.
struct MailCase {
  int format;
  bool login;
  const char* subject;
  std::string body;
};

// Names each case from its format plus "WithLogin"; format must stay between 0 and 2 to index
// kFormats.
std::string MailCaseName(const ::testing::TestParamInfo<MailCase>& info) {
  static const char* const kFormats[] = {"LongText", "Code", "KeyValue"};
  return std::string(kFormats[info.param.format]) + (info.param.login ? "WithLogin" : "");
}

class ForwardingMailTest : public ForwardingTest, public ::testing::WithParamInterface<MailCase> {};

TEST_P(ForwardingMailTest, TheEmailReachesARealServer) {
  const MailCase& c = GetParam();
  SmtpTestOptions options;
  if (c.login) {  // a login goes over TLS only
    const std::string cert = world.dir / "server.pem";
    const std::string key = world.dir / "server.key";
    ASSERT_TRUE(MakeSelfSignedCertificate(cert, key)) << "openssl is needed";
    options = {"alarmuser", "s3cret", cert, key};
    // The client trusts the self-signed certificate through caFile.
    settings.forward.mailLimits.caFile = cert;
  }
  SmtpTestServer server(options);
  // Port 0 means the test server could not start.
  ASSERT_NE(server.port(), 0) << "python3 -m aiosmtpd is needed";
  settings.forward.mail.port = server.port();
  settings.forward.mail.authenticate = c.login;
  settings.forward.mail.user = "alarmuser";
  settings.forward.mail.password = "s3cret";
  // One rule with mail on and the case's format.
  Rules({{false, 0, true, c.format, false}});
  Core().ParseReport(0, world.CaptureFile(Report()));
  ASSERT_TRUE(Core().MailOutbox().WaitIdle(std::chrono::seconds(30))) << "e-mails go out in the background";

  auto mails = server.Messages();
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0].rcptTo, "duty@example.test");
  EXPECT_EQ(mails[0].mailFrom, "korvane@example.test");
  EXPECT_EQ(mails[0].login, c.login ? "alarmuser" : "");
  EXPECT_NE(mails[0].raw.find(std::string("Subject: ") + c.subject + "\r\n"), std::string::npos) << mails[0].raw;
  // Decoding drops CRs, so the format 2 lines compare with \n line ends.
  EXPECT_EQ(QuotedPrintableDecoded(mails[0].raw), c.body);
  EXPECT_FALSE(fs::exists(world.dir / "emailerror.xml"));
  EXPECT_EQ(Bytes("alarmin.adt").size(), 37u);
}

// The three formats without login, plus the long-text format with login; format 1's subject is its
// code line.
INSTANTIATE_TEST_SUITE_P(
    Formats, ForwardingMailTest,
    ::testing::Values(MailCase{0, false, "AB12345, ch 1, Low alarm", kReportBody},
                      MailCase{1, true, "AB1 2345 = 1", "AB1 2345 = 1"},
                      MailCase{2, false, "AB12345, ch 1, Low alarm",
                               "\"text\",\"AlarmStatus:Alarm\"\n\"int\",\"AlarmType:1\"\n\"text\",\"DeviceType:XJ\"\n"
                               "\"text\",\"DeviceNumber:AB12345\"\n\"text\",\"PointType:AI\"\n\"text\",\"PointNumber:1\"\n"
                               "\"text\",\"Description:Low alarm\"\n\"time\",\"AlarmTime:05/03/19,09:07:00\""},
                      MailCase{0, true, "AB12345, ch 1, Low alarm", kReportBody}),
    MailCaseName);

TEST_F(ForwardingTest, AServerThatIsDownLeavesTheReportAndTheRestGoesOn) {
  // A port that refuses connections, so every send fails.
  RefusingPort refusing;
  settings.forward.mail.port = refusing.port();
  settings.forward.mail.authenticate = true;
  settings.forward.mail.user = "alarmuser";
  // A password that must never appear in the error report.
  settings.forward.mail.password = "s3cret-never-written";
  Rules({{true, 0, true, 0, true}});
  Core().ParseReport(0, world.CaptureFile(Report()));
  ASSERT_TRUE(Core().MailOutbox().WaitIdle(std::chrono::seconds(30)));
  const std::string report = FileText(world.dir / "emailerror.xml");
  // The report names the server address.
  EXPECT_NE(report.find("127.0.0.1"), std::string::npos);
  EXPECT_EQ(report.find("s3cret-never-written"), std::string::npos);
  EXPECT_TRUE(fs::exists(world.Data("ASCII/AB12345-1-190305-090700.txt")));
  // The SMS request still goes out, and downloadOption 0 leaves no download request.
  EXPECT_EQ(Requests(), QueueFile({{0, Request('T', "Alarm SMS", "07700111222", kReportSms, 0)}}));
  EXPECT_EQ(Bytes("alarmin.adt").size(), 37u);
}

// The phone book is written by another program: an address in it that is not one plain address
// (a list, blanks, ESMTP parameters after a '>') is refused and logged, never sent to the server.
TEST_F(ForwardingTest, APhoneBookAddressThatIsNotOnePlainAddressNeverReachesTheServer) {
  SmtpTestServer server;
  ASSERT_NE(server.port(), 0);
  settings.forward.mail.port = server.port();
  // Four phone book rows; only row 4, a display name around one address, is accepted.
  const std::vector<PhoneBookEntry> contacts = {
      {"1", "Params", "duty@example.test> NOTIFY=SUCCESS ORCPT=rfc822;spy@evil.test"},
      {"2", "List", "duty@example.test,spy@evil.test"},
      {"3", "Blanks", "duty @example.test"},
      {"4", "Duty", "Duty Officer <duty@example.test>"},
  };
  Rules({{false, 0, true, 0, false},
         {false, 1, true, 0, false},
         {false, 2, true, 0, false},
         {false, 3, true, 0, false}});
  world.WriteContacts(contacts);
  Core().ParseReport(0, world.CaptureFile(Report()));
  ASSERT_TRUE(Core().MailOutbox().WaitIdle(std::chrono::seconds(30)));
  const auto mails = server.Messages();
  ASSERT_EQ(mails.size(), 1u) << "only the one plain address";
  EXPECT_EQ(mails[0].rcptTo, "duty@example.test");
  // The three refused rows are counted as failed sends.
  EXPECT_EQ(Core().MailOutbox().Failed(), 3u);
  const std::string report = FileText(world.dir / "emailerror.xml");
  EXPECT_NE(report.find("is not one plain e-mail address: nothing was sent"), std::string::npos) << report;
}

TEST_F(ForwardingTest, HeaderValuesFromOutsideCannotAddHeadersOrRecipients) {
  SmtpTestServer server;
  ASSERT_NE(server.port(), 0);
  settings.forward.mail.port = server.port();
  Rules({{false, 0, true, 0, false}, {false, 1, true, 0, false}});
  // The second contact carries a CRLF followed by a Bcc line.
  world.WriteContacts({{"1", "Duty", "duty@example.test"}, {"2", "Odd", "odd@example.test\r\nBcc: spy@example.test"}});
  // Text 961 goes into the subject, so a CRLF there would start a new header.
  world.texts.SetText("Low\r\nBcc: spy@example.test", 961);  // the type text stands in the subject
  Core().ParseReport(0, world.CaptureFile(Report()));
  ASSERT_TRUE(Core().MailOutbox().WaitIdle(std::chrono::seconds(30)));
  const auto mails = server.Messages();
  // ASSERT_GE is used because the odd contact may be refused or mailed without its tail; only the
  // first mail's recipient is fixed.
  ASSERT_GE(mails.size(), 1u);
  EXPECT_EQ(mails[0].rcptTo, "duty@example.test");
  for (const ReceivedMail& m : mails) {
    EXPECT_EQ(m.rcptTo.find("spy"), std::string::npos);
    // Headers end at the first blank line.
    const std::string headers = m.raw.substr(0, m.raw.find("\r\n\r\n"));
    EXPECT_EQ(headers.find("\r\nBcc:"), std::string::npos) << headers;
  }
}

}  // namespace
}  // namespace korv
