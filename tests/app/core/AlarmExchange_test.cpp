/*
 * Exercises COccurrenceFile and WriteOccurrence against the exchange file gisxport/alarm.occ in a
 * scratch folder, comparing it byte for byte with records built by Occ. Each record is a 6-byte
 * header (a length from byte 1, then a state byte at 5) followed by a body. State 0 is a new
 * alarm, 1 an acknowledgement written in remote mode, and 2 a done record whose slot a later write
 * may take. The tests seed the file with WriteBytes, write through the fixture's Write or
 * WriteOccurrence, and read back with ReadBytes, ReadAcknowledged and Check.
 */
#include "app/core/AlarmExchange.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>

#include "app/core/AlarmList.h"
#include "app/core/OccurrenceFile.h"
#include "app/support/AlarmStoreBytes.h"
#include "store/files/FileWindow.h"
#include "store/files/SafeStdioFile.h"
#include "store/support/ByteFiles.h"
#include "store/support/ScratchFolder.h"

namespace korv {
namespace {

using namespace test;
using Bytes8 = std::vector<std::uint8_t>;

// The bytes run seconds, minutes, hours, day, month, year, as kReportStamp in the intake tests
// shows, so this is 03:04:05 on 14/11/23; kOtherStamp differs only in the day byte.
constexpr StampBytes kStamp{5, 4, 3, 14, 11, 23};
constexpr StampBytes kOtherStamp{5, 4, 3, 15, 11, 23};

// Copies s into b from off with no bounds check, so callers keep off + s.size() inside the
// 120-byte record; an empty s leaves b unchanged.
void Put(Bytes8& b, std::size_t off, const std::string& s) { std::copy(s.begin(), s.end(), b.begin() + off); }

// A record as the map program reads it, from the record offsets of the layout.
Bytes8 Occ(std::uint8_t state, const std::string& part1, const std::string& part2, const std::string& description,
           std::uint8_t type, std::uint8_t channel, StampBytes stamp, const std::string& channelName = {}) {
  // Every byte starts at zero, so unused text tails stay zero; the length field starts at byte 1,
  // and 120 fits its first byte.
  Bytes8 r(120, 0);
  r[1] = 120;
  // Byte 5 is the state. The body starts at 6: part1 at 6, the channel name at 14, part2 at 54,
  // the description at 62, type and channel at 112 and 113, and the six stamp bytes at 114 to 119.
  r[5] = state;
  Put(r, 6, part1);
  Put(r, 14, channelName);
  Put(r, 54, part2);
  Put(r, 62, description);
  r[112] = type;
  r[113] = channel;
  std::copy(stamp.begin(), stamp.end(), r.begin() + 114);
  return r;
}

// Joins records in order into one file image, so two records give 240 bytes.
Bytes8 Cat(std::initializer_list<Bytes8> parts) {
  Bytes8 out;
  for (const Bytes8& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

class AlarmExchangeTest : public ::testing::Test {
 protected:
  std::string File() const { return dir / "gisxport/alarm.occ"; }
  // Writes with no id widths and an empty channel name. The description is left unset unless
  // given, and the state goes through the mode's rules, so 1 becomes 2 outside remote mode.
  bool Write(const AlarmRecord& alarm, std::uint8_t state, int mode = kModeNormal,
             std::optional<std::string_view> description = std::nullopt) {
    return WriteOccurrence(occ, mode, {}, alarm, state, std::string_view(), description);
  }
  // dir is declared before occ, so the scratch folder exists when occ is built from its path;
  // member order sets construction order.
  ScratchFolder dir;
  COccurrenceFile occ{dir.Path()};
};

TEST_F(AlarmExchangeTest, NewAlarmCreatesTheFileWithOneRecord) {
  // The gisxport folder already exists once occ is built, before any write.
  EXPECT_TRUE(std::filesystem::is_directory(dir / "gisxport"));
  // The first write creates the file with exactly one record, and type 0x85 is kept as one byte.
  EXPECT_TRUE(Write(Alarm("_ABC001", kStamp, 0x85, 2), 0, kModeNormal, "Reservoir inlet"));
  EXPECT_EQ(ReadBytes(File()), Occ(0, "_ABC", "001", "Reservoir inlet", 0x85, 2, kStamp));
}

TEST_F(AlarmExchangeTest, OwnAcknowledgementMarksTheRecordDoneAndTheSlotIsReused) {
  Write(Alarm("_ABC001", kStamp, 5, 2), 0, kModeNormal, "Reservoir inlet");
  Write(Alarm("_ABC002", kStamp, 5, 2), 0, kModeNormal, "Tower");
  Write(Alarm("_ABC001", kStamp, 5, 2, 1), 1);  // state 1 outside remote mode is written as 2
  // The acknowledged record keeps its place, turns to state 2 and loses its description.
  EXPECT_EQ(ReadBytes(File()), Cat({Occ(2, "_ABC", "001", "", 5, 2, kStamp), Occ(0, "_ABC", "002", "Tower", 5, 2, kStamp)}));
  // _ABC003 takes the first slot, freed by its state 2, instead of growing the file.
  Write(Alarm("_ABC003", kStamp, 6, 0), 0, kModeNormal, "Well");
  EXPECT_EQ(ReadBytes(File()), Cat({Occ(0, "_ABC", "003", "Well", 6, 0, kStamp), Occ(0, "_ABC", "002", "Tower", 5, 2, kStamp)}));
}

TEST_F(AlarmExchangeTest, WriteTakesTheLastFreeSlotMetAndAppendsWithoutOne) {
  WriteBytes(File(), Cat({Occ(2, "_OLD", "001", "", 1, 0, kStamp), Occ(2, "_OLD", "002", "", 1, 0, kStamp)}));
  Write(Alarm("_ABC001", kStamp, 1, 0, 1), 1);  // an acknowledgement of an alarm without a record
  // The second slot was the last free one met, so _ABC001 lands there and _OLD002 is gone.
  EXPECT_EQ(ReadBytes(File()), Cat({Occ(2, "_OLD", "001", "", 1, 0, kStamp), Occ(2, "_ABC", "001", "", 1, 0, kStamp)}));
  Write(Alarm("_ABC002", kStamp, 1, 0), 0);  // the last free slot; then the first
  Write(Alarm("_ABC003", kStamp, 1, 0), 0);
  // _ABC002 took slot two, and then _ABC003 took slot one, the only free slot left.
  EXPECT_EQ(ReadBytes(File()), Cat({Occ(0, "_ABC", "003", "", 1, 0, kStamp), Occ(0, "_ABC", "002", "", 1, 0, kStamp)}));
  Write(Alarm("_ABC004", kStamp, 1, 0), 0);
  // No slot is in state 2 now, so _ABC004 is appended: 3 × 120 = 360 bytes.
  EXPECT_EQ(ReadBytes(File()).size(), 360u);
}

TEST_F(AlarmExchangeTest, SiteIdsThatDifferInCaseAreDifferentAlarms) {
  Write(Alarm("_ABC001", kStamp, 1, 0), 0);
  Write(Alarm("_abc001", kStamp, 1, 0), 1, kModeRemote);
  // The lower-case id gets its own appended record, and remote mode keeps its state as 1.
  EXPECT_EQ(ReadBytes(File()), Cat({Occ(0, "_ABC", "001", "", 1, 0, kStamp), Occ(1, "_abc", "001", "", 1, 0, kStamp)}));
}

TEST_F(AlarmExchangeTest, TextsAreCutToTheirFieldsAndWidthsSplitTheId) {
  std::string longText(80, 'd');
  EXPECT_TRUE(WriteOccurrence(occ, kModeNormal, {5, 2}, Alarm("ABCDEFG", kStamp, 1, 0), 0, longText, longText));
  EXPECT_EQ(ReadBytes(File()), Occ(0, "ABCDE", "FG", longText.substr(0, 49), 1, 0, kStamp, longText.substr(0, 39)));
}

TEST_F(AlarmExchangeTest, RecordsOfAnotherLengthAreSteppedOverAndKept) {
  // This is a 10-byte record in state 1; the scan moves on by its length and leaves it untouched.
  Bytes8 odd{0, 10, 0, 0, 0, 1, 'x', 'y', 'z', 'w'};
  WriteBytes(File(), Cat({odd, Occ(1, "_ABC", "001", "", 1, 0, kStamp)}));
  Write(Alarm("_ABC001", kStamp, 1, 0), 0);
  // The 120-byte record of _ABC001 is found past it and set to state 0 in place.
  EXPECT_EQ(ReadBytes(File()), Cat({odd, Occ(0, "_ABC", "001", "", 1, 0, kStamp)}));
}

TEST_F(AlarmExchangeTest, LengthBelowTheHeaderEndsTheScan) {
  Bytes8 stuck{0, 0, 0, 0, 0, 1};  // length 0 would never move the scan on
  Bytes8 before = Cat({stuck, Occ(1, "_ABC", "001", "", 1, 0, kStamp)});
  WriteBytes(File(), before);
  // The scan stops at the stuck header, so the state-1 record behind it is never read.
  EXPECT_TRUE(occ.ReadAcknowledged().empty());
  EXPECT_EQ(ReadBytes(File()), before);
  Write(Alarm("_ABC001", kStamp, 1, 0), 2);
  // With the scan ended, the write goes to the file end, after both old records, and overwrites
  // neither.
  EXPECT_EQ(ReadBytes(File()), Cat({before, Occ(2, "_ABC", "001", "", 1, 0, kStamp)}));
}

TEST_F(AlarmExchangeTest, ScanOnATruncatedRecordStopsAtTheFileEnd) {
  Bytes8 file = Occ(1, "_ABC", "001", "", 1, 0, kStamp);
  // The file is cut to 100 bytes while the header still says 120, so the body runs past the file
  // end.
  file.resize(100);
  WriteBytes(File(), file);
  EXPECT_TRUE(occ.ReadAcknowledged().empty()) << "a short body is skipped and keeps its state";
  EXPECT_EQ(ReadBytes(File()), file);
}

TEST_F(AlarmExchangeTest, OwnWritesAreNotReportedAsChanges) {
  Write(Alarm("_ABC001", kStamp, 1, 0), 0);
  // Check reports 0 after the fixture's own write, so a write from this side is not counted as a
  // change.
  EXPECT_EQ(occ.Check(), 0);
}

// A remote acknowledgement is marked done by its own step once the store holds it (the alarm
// core's acknowledgement tests): reading the file leaves every record as it is.
TEST_F(AlarmExchangeTest, ReadingAcknowledgementsTakesOnlyStateOneAndChangesNothing) {
  Bytes8 odd{0, 10, 0, 0, 0, 1, 'x', 'y', 'z', 'w'};
  Bytes8 before = Cat({odd, Occ(0, "_ABC", "001", "Inlet", 1, 0, kStamp), Occ(1, "_ABC", "002", "", 1, 0, kStamp),
                       Occ(2, "_ABC", "003", "", 1, 0, kStamp)});
  WriteBytes(File(), before);
  auto taken = occ.ReadAcknowledged();
  // Only the state-1 record is taken; the odd record, the new one and the done one are passed
  // over.
  ASSERT_EQ(taken.size(), 1u);
  Bytes8 second = Occ(1, "_ABC", "002", "", 1, 0, kStamp);
  // The taken bytes are the record body from offset 6, without the 6-byte header.
  EXPECT_EQ(Bytes8(taken[0].begin(), taken[0].end()), Bytes8(second.begin() + 6, second.end()));
  // AlarmOfOccurrence rebuilds the alarm from the body, joining part1 and part2 back into _ABC002.
  EXPECT_EQ(AlarmOfOccurrence(taken[0]), Alarm("_ABC002", kStamp, 1, 0));
  EXPECT_EQ(ReadBytes(File()), before);
}

// A write that may have been made before the program ended is made only when the file holds no
// record of the alarm, in any state: an alarm marked done is not shown as new again.
TEST_F(AlarmExchangeTest, AWriteUnlessPresentLeavesAnyRecordOfTheAlarmAlone) {
  const Bytes8 before = Cat({Occ(2, "_ABC", "001", "", 5, 2, kStamp), Occ(2, "_OLD", "001", "", 1, 0, kStamp)});
  WriteBytes(File(), before);
  const auto unlessPresent = [this](const AlarmRecord& alarm) {
    // kQuickTry makes a single attempt at the file, and kUnlessPresent writes only when no record
    // of the alarm is found.
    return WriteOccurrence(occ, kModeNormal, {}, alarm, kOccurrenceNew, std::string_view(), "Inlet",
                           FileWait::kQuickTry, OccurrenceWrite::kUnlessPresent);
  };
  // _ABC001 already has a done record, so nothing is written, yet the call still returns true.
  EXPECT_TRUE(unlessPresent(Alarm("_ABC001", kStamp, 5, 2)));
  EXPECT_EQ(ReadBytes(File()), before);
  EXPECT_TRUE(unlessPresent(Alarm("_ABC002", kStamp, 5, 2)));
  EXPECT_EQ(ReadBytes(File()), Cat({Occ(2, "_ABC", "001", "", 5, 2, kStamp), Occ(0, "_ABC", "002", "Inlet", 5, 2, kStamp)}))
      << "an alarm without a record takes the last free slot";
}

TEST_F(AlarmExchangeTest, ALargeFileIsScannedInPiecesAndTheAlarmsRecordFound) {
  Bytes8 file;
  for (int i = 0; i < 40000; ++i) {  // 4.8 MB of other alarms
    // i % 1000 and i / 1000 keep the 40000 records apart from _ABC001; the channel runs from 0 to
    // 39.
    const Bytes8 r = Occ(0, "_OTH", std::to_string(i % 1000), "", 1, static_cast<std::uint8_t>(i / 1000), kStamp);
    file.insert(file.end(), r.begin(), r.end());
  }
  const Bytes8 own = Occ(0, "_ABC", "001", "Inlet", 5, 2, kStamp);
  file.insert(file.end(), own.begin(), own.end());
  WriteBytes(File(), file);
  std::size_t largest = 0;
  const auto saved = DefaultFileEnvironment().pread;
  // Swaps the environment's pread hook for one that records the largest read size and then calls
  // the real pread.
  DefaultFileEnvironment().pread = [&largest](int fd, void* data, std::size_t count, off_t offset) {
    largest = std::max(largest, count);
    return ::pread(fd, data, count, offset);
  };
  EXPECT_TRUE(Write(Alarm("_ABC001", kStamp, 5, 2, 1), 1));
  // The hook is restored before any ASSERT can leave the test, so later tests read through the
  // plain pread.
  DefaultFileEnvironment().pread = saved;
  const Bytes8 after = ReadBytes(File());
  // The size is unchanged because the acknowledgement overwrote the record at the end instead of
  // appending one.
  ASSERT_EQ(after.size(), file.size()) << "written over the alarm's own record";
  EXPECT_EQ(Bytes8(after.end() - 120, after.end()), Occ(2, "_ABC", "001", "", 5, 2, kStamp));
  EXPECT_LE(largest, kFileWindowPiece) << "no read holds the whole file";
}

// The read runs from the timer second: a file that another program writes costs a quick try and
// the acknowledgements are read at a later second.
TEST_F(AlarmExchangeTest, AFileBeingWrittenIsReadAtALaterSecond) {
  WriteBytes(File(), Occ(1, "_ABC", "001", "", 5, 2, kStamp));
  occ.Rearm();
  CSafeStdioFile peer;
  // The peer holds the file exclusively, so occ cannot open it.
  ASSERT_TRUE(peer.Open(File(), FileMode::modeReadWrite | FileMode::shareExclusive | FileMode::typeBinary));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(occ.ReadAcknowledged().empty());
  // A single quick try: the failed read returns within a second instead of waiting for the peer.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  occ.Clear();  // as the timer second does after its check
  // After Clear the file is still reported as changed, because its acknowledgements have not yet
  // been read.
  EXPECT_EQ(occ.Check(), 1) << "reported again";
  peer.Close();
  // Once the peer closes the file, the same record is read.
  EXPECT_EQ(occ.ReadAcknowledged().size(), 1u);
}

}  // namespace
}  // namespace korv
