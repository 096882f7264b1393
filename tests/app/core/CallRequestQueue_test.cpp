/*
 * Exercises CCallRequestQueue against a scratch folder. Each test sends requests with Send, then
 * compares the bytes of allusers/remoterequest.001 with entries built here by hand. Expected lays
 * out one 364-byte record at the offsets the call program reads. Stored puts a six-byte header in
 * front of it, and Concat joins entries in file order, so each entry takes 370 bytes. The fixture
 * creates the allusers folder before each test and collects the queue's log lines, so tests can
 * check that a lost request is reported and a successful one leaves the log empty.
 */
#include "app/core/CallRequestQueue.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "store/support/ByteFiles.h"
#include "store/support/ScratchFolder.h"

namespace korv {
namespace {

using test::ReadBytes;
using test::ScratchFolder;
using test::WriteBytes;
using Bytes8 = std::vector<std::uint8_t>;

// Copies the characters without a terminator; the zero-filled record supplies the NUL that ends a
// shorter text.
void Put(Bytes8& b, std::size_t off, const std::string& s) { std::copy(s.begin(), s.end(), b.begin() + off); }
// Little-endian: byte i takes bits 8i to 8i+7, so 1000 (0x3E8) is written as E8 03 00 00.
void Put32(Bytes8& b, std::size_t off, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[off + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The record as the call program reads it, built from the layout's offsets.
Bytes8 Expected(char kind, const std::string& site, std::int32_t value, const std::string& number,
                const std::string& text, std::int32_t time, std::int16_t priority = 0) {
  // Starts all zero, so every text field ends in a NUL and every field a case does not set stays
  // zero.
  Bytes8 r(364, 0);
  r[0] = static_cast<std::uint8_t>(kind);
  Put(r, 1, site);
  Put32(r, 10, static_cast<std::uint32_t>(value));
  Put(r, 14, number);
  Put(r, 45, text);
  Put32(r, 348, static_cast<std::uint32_t>(time));
  // Bytes 352 to 361 are all 0xFF in each record these tests expect, whatever the kind.
  Put32(r, 352, 0xFFFFFFFF);
  Put32(r, 356, 0xFFFFFFFF);
  r[360] = r[361] = 0xFF;
  // Only the low byte of the priority is written, which covers the small values used here; byte
  // 363 stays zero.
  r[362] = static_cast<std::uint8_t>(priority);
  return r;
}

// State 0 marks a live entry, and the deleted-slot test uses 1 for entries the queue may
// overwrite. Byte 1 stays zero, and bytes 2 to 5 hold the record length, 364.
Bytes8 Stored(std::uint8_t state, const Bytes8& record) {
  Bytes8 out{state, 0, 0, 0, 0, 0};
  Put32(out, 2, static_cast<std::uint32_t>(record.size()));
  out.insert(out.end(), record.begin(), record.end());
  return out;
}

Bytes8 Concat(std::initializer_list<Bytes8> parts) {
  Bytes8 out;
  for (const Bytes8& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Takes the kind first to match Expected, while DownloadRequest takes the site first.
CallRequest Download(char kind, const std::string& site, std::int32_t value, std::int32_t time) {
  return DownloadRequest(site, kind, value, time);
}

CallRequest Sms(const std::string& number, const std::string& text) { return SmsRequest(number, text); }

class CallRequestQueueTest : public ::testing::Test {
 protected:
  // Runs before each test, so Send finds the folder unless a test removes it.
  void SetUp() override { std::filesystem::create_directory(dir / "allusers"); }
  std::string File() const { return dir / "allusers/remoterequest.001"; }
  // phoneDigits is how many trailing digits two SMS numbers must share to merge; the callback
  // appends each log line to log.
  CCallRequestQueue Queue(int phoneDigits = 9) {
    return CCallRequestQueue(dir.Path(), phoneDigits, [this](const std::string& l) { log.push_back(l); });
  }
  ScratchFolder dir;
  std::vector<std::string> log;
};

TEST_F(CallRequestQueueTest, ArchiveUpdatesOfOneSiteMergeIntoTheLaterRequest) {
  auto q = Queue();
  // Send returns 1 once the request is in the file.
  EXPECT_EQ(q.Send(Download('A', "_ABC001", 0, 1000)), 1);
  EXPECT_EQ(q.Send(Download('A', "_ABC002", 0, 1100)), 1);
  // Matches the first entry by site, which is rewritten in place with time 1300. The file keeps
  // two entries in first-sent order instead of growing to three.
  EXPECT_EQ(q.Send(Download('A', "_ABC001", 0, 1300)), 1);
  EXPECT_EQ(ReadBytes(File()), Concat({Stored(0, Expected('A', "_ABC001", 0, "", "", 1300)),
                                       Stored(0, Expected('A', "_ABC002", 0, "", "", 1100))}));
  EXPECT_TRUE(log.empty());
}

TEST_F(CallRequestQueueTest, ManualFilesMergeOnlyWithTheSameLength) {
  auto q = Queue();
  // 'M' requests merge only when site and value agree. The 7200 request gets its own entry, and
  // the second 3600 request moves the first entry's time from 1000 to 2000 without moving the
  // entry.
  q.Send(Download('M', "_ABC001", 3600, 1000));
  q.Send(Download('M', "_ABC001", 7200, 1000));
  q.Send(Download('M', "_ABC001", 3600, 2000));
  EXPECT_EQ(ReadBytes(File()), Concat({Stored(0, Expected('M', "_ABC001", 3600, "", "", 2000)),
                                       Stored(0, Expected('M', "_ABC001", 7200, "", "", 1000))}));
}

// One row of the SMS table: the digit count given to the queue, the number and text of a second
// SMS sent after the fixed first one, and how many entries must result.
struct SmsCase {
  const char* name;
  int phoneDigits;
  const char* secondNumber;
  const char* secondText;
  std::size_t records;
};
// Lets gtest print each case by its name alone.
void PrintTo(const SmsCase& c, std::ostream* os) { *os << c.name; }

class SmsMergeTest : public CallRequestQueueTest, public ::testing::WithParamInterface<SmsCase> {};

TEST_P(SmsMergeTest, NumbersCompareByTheirLastDigits) {
  const SmsCase& c = GetParam();
  auto q = Queue(c.phoneDigits);
  q.Send(Sms("+447700900123", "Burst at _ABC001"));
  q.Send(Sms(c.secondNumber, c.secondText));
  // Counts entries by file size, at 370 bytes each.
  EXPECT_EQ(ReadBytes(File()).size(), c.records * 370);
}

// With nine digits, "+447700900123" and "07700900123" both end in 700900123, so they merge into
// one entry. "900123" has fewer than nine digits, so it is compared whole and kept apart. A count
// of zero or below also compares whole numbers, which only the identical number passes.
INSTANTIATE_TEST_SUITE_P(
    Cases, SmsMergeTest,
    ::testing::Values(SmsCase{"SameTailNineDigits", 9, "07700900123", "Burst at _ABC001", 1},
                      SmsCase{"OtherText", 9, "07700900123", "Burst at _ABC002", 2},
                      SmsCase{"OtherTail", 9, "07700900124", "Burst at _ABC001", 2},
                      SmsCase{"ShortNumberWhole", 9, "900123", "Burst at _ABC001", 2},
                      SmsCase{"ZeroDigitsWholeNumbers", 0, "07700900123", "Burst at _ABC001", 2},
                      SmsCase{"NegativeDigitsWholeNumbers", -3, "07700900123", "Burst at _ABC001", 2},
                      SmsCase{"ZeroDigitsSameNumber", 0, "+447700900123", "Burst at _ABC001", 1}),
    [](const auto& info) { return std::string(info.param.name); });

// An SMS request becomes a 'T' record labelled "Alarm S", with value and time zero and its number
// and text cut to 30 and 160 bytes.
TEST_F(CallRequestQueueTest, SmsRecordCutsLabelNumberAndText) {
  auto q = Queue();
  std::string number(40, '7');
  std::string text(200, 'x');
  q.Send(Sms(number, text));
  Bytes8 file = ReadBytes(File());
  ASSERT_EQ(file.size(), 370u);
  EXPECT_EQ(Stored(0, Expected('T', "Alarm S", 0, number.substr(0, 30), text.substr(0, 160), 0)), file);
  // The 6 skips the entry header; record bytes 8, 44 and 205 are the NULs that still end the site,
  // number and text fields after cutting.
  EXPECT_EQ(file[6 + 8], 0);
  EXPECT_EQ(file[6 + 44], 0);
  EXPECT_EQ(file[6 + 205], 0);
}

// Slots 0 and 2 are both marked deleted. The new request must overwrite slot 2, the last of them,
// which leaves slot 0 as it was and the file at three entries.
TEST_F(CallRequestQueueTest, NewRequestTakesTheLastDeletedSlotNotTheEnd) {
  Bytes8 before = Concat({Stored(1, Expected('A', "_OLD001", 0, "", "", 5)),
                          Stored(0, Expected('A', "_ABC002", 0, "", "", 6)),
                          Stored(1, Expected('T', "Alarm S", 0, "1", "gone", 0))});
  WriteBytes(File(), before);
  Queue().Send(Download('A', "_ABC001", 0, 1000));
  Bytes8 after = before;
  Bytes8 reused = Stored(0, Expected('A', "_ABC001", 0, "", "", 1000));
  // Only slot 2, starting at byte 2 * 370 = 740, may differ from the file written before.
  std::copy(reused.begin(), reused.end(), after.begin() + 2 * 370);
  EXPECT_EQ(ReadBytes(File()), after);
}

// The stored entry has priority 7 and the new request 0. The merged entry takes the new time 1000
// but keeps priority 7.
TEST_F(CallRequestQueueTest, ReplacedRequestKeepsTheHigherPriorityOfAPeer) {
  WriteBytes(File(), Stored(0, Expected('A', "_ABC001", 0, "", "", 5, 7)));
  Queue().Send(Download('A', "_ABC001", 0, 1000));
  EXPECT_EQ(ReadBytes(File()), Stored(0, Expected('A', "_ABC001", 0, "", "", 1000, 7)));
}

// Without the folder, Send returns 0 and does not create it. The one log line must name the lost
// request's kind and site and the file it was meant for.
TEST_F(CallRequestQueueTest, MissingAllUsersFolderIsNotMadeAndTheLossIsLogged) {
  std::filesystem::remove(dir / "allusers");
  auto q = Queue();
  EXPECT_EQ(q.Send(Download('A', "_ABC001", 0, 1000)), 0);
  EXPECT_FALSE(std::filesystem::exists(dir / "allusers"));
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("'A' for _ABC001"), std::string::npos) << log[0];
  EXPECT_NE(log[0].find("remoterequest.001"), std::string::npos) << log[0];
}

// A folder spelt "AllUsers" is still used, and the 370-byte entry is written inside it.
TEST_F(CallRequestQueueTest, AllUsersFolderIsFoundWhateverItsCase) {
  std::filesystem::remove(dir / "allusers");
  std::filesystem::create_directory(dir / "AllUsers");
  EXPECT_EQ(Queue().Send(Download('A', "_ABC001", 0, 1000)), 1);
  EXPECT_EQ(ReadBytes(dir / "AllUsers/remoterequest.001").size(), 370u);
}

}  // namespace
}  // namespace korv
