/*
 * Checks two things about call request records. First, that NewCallRequestRecord puts each
 * CallRequest field at its fixed offset in the 364-byte record, kind by kind. Second, that
 * SameCallRequest and its Plain and KeepPriority forms decide when a new record counts as the same
 * job as a stored one. Layout cases start from Common and patch in the fields their kind keeps.
 * Merge cases build one record, change a single byte in a copy and check the answer. The last
 * argument of every comparison is how many trailing phone digits must agree.
 */
#include "app/core/CallRequestRecord.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace korv {
namespace {

using Bytes8 = std::vector<std::uint8_t>;

// Copies the characters without a terminator; the zeroed record supplies it.
void Put(Bytes8& b, std::size_t off, const std::string& s) { std::copy(s.begin(), s.end(), b.begin() + off); }
// Little-endian 16-bit value: 140 at offset 346 is written as 8C 00.
void Put16(Bytes8& b, std::size_t off, std::uint16_t v) {
  b[off] = static_cast<std::uint8_t>(v);
  b[off + 1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32(Bytes8& b, std::size_t off, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[off + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Consecutive byte values from first, wrapping past 0xFF, so every position differs from its
// neighbours and a misplaced copy shows.
Bytes8 Sequence(std::size_t n, std::uint8_t first) {
  Bytes8 out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(first + i);
  return out;
}

// The fields every kind shares, at the offsets the call program reads.
Bytes8 Common(char kind, const std::string& site, std::int32_t value, std::int32_t time) {
  // All zero, so fields a kind leaves out stay zero in the expected bytes.
  Bytes8 r(364, 0);
  r[0] = static_cast<std::uint8_t>(kind);
  Put(r, 1, site);
  Put32(r, 10, static_cast<std::uint32_t>(value));
  Put32(r, 348, static_cast<std::uint32_t>(time));
  // Bytes 352 to 361 are all 0xFF for every kind in the layout table.
  Put32(r, 352, 0xFFFFFFFF);
  Put32(r, 356, 0xFFFFFFFF);
  Put16(r, 360, 0xFFFF);
  return r;
}

// Number and text are always filled in, so the expected bytes show which kinds write them and
// which leave them zero.
CallRequest Request(char kind, const std::string& site, std::int32_t value, std::int32_t time) {
  CallRequest r;
  r.kind = kind;
  r.siteId = site;
  r.value = value;
  r.time = time;
  r.number = "+447700900123";
  r.text = "Pump stopped";
  return r;
}

// Each case pairs a request builder with the exact bytes its record must hold; std::function lets
// every case set its own fields.
struct RecordCase {
  const char* name;
  std::function<CallRequest()> request;
  std::function<Bytes8()> expected;
};
void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.name; }

class CallRequestRecordLayout : public ::testing::TestWithParam<RecordCase> {};

TEST_P(CallRequestRecordLayout, FieldsLieAtTheirOffsets) {
  const RecordCase& c = GetParam();
  CallRequestRecord record = NewCallRequestRecord(c.request());
  // Compares the whole record, so a stray byte anywhere fails the case.
  EXPECT_EQ(Bytes8(record.begin(), record.end()), c.expected());
}

// Two blocks with different bytes, so the test can tell which one landed at offset 24 and which at
// 30.
const CallRequestBlock kBlockA{1, 2, 3, 4, 5, 6};
const CallRequestBlock kBlockB{0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6};

INSTANTIATE_TEST_SUITE_P(
    Kinds, CallRequestRecordLayout,
    ::testing::Values(
        RecordCase{"ArchiveUpdate", [] { return Request('A', "_ABC001", 0, 1000); },
                   [] {
                     // 'A' keeps the number at 14 and the text at 45, with value and time in their
                     // shared places.
                     Bytes8 r = Common('A', "_ABC001", 0, 1000);
                     Put(r, 14, "+447700900123");
                     Put(r, 45, "Pump stopped");
                     return r;
                   }},
        RecordCase{"ManualFileLongIdCut", [] { return Request('M', "_ABC0012345", 3600, 2000); },
                   [] {
                     // The site "_ABC0012345" is cut to its first seven characters, leaving byte 8
                     // as the terminator.
                     Bytes8 r = Common('M', "_ABC001", 3600, 2000);
                     Put(r, 14, "+447700900123");
                     Put(r, 45, "Pump stopped");
                     return r;
                   }},
        RecordCase{"BinarySmsKeepsRawNotText",
                   [] {
                     // Binary SMS: the number is kept but the text is not written. The first
                     // rawLength bytes of raw go to offset 206, and the count goes to 346.
                     CallRequest q = Request('S', "Alarm SMS", 0, 0);
                     q.raw = Sequence(20, 0x80);
                     // Only 12 of the 20 bytes are copied, and 12 is stored as the length.
                     q.rawLength = 12;
                     return q;
                   },
                   [] {
                     Bytes8 r = Common('S', "Alarm S", 0, 0);
                     Put(r, 14, "+447700900123");
                     Bytes8 raw = Sequence(12, 0x80);
                     std::copy(raw.begin(), raw.end(), r.begin() + 206);
                     Put16(r, 346, 12);
                     return r;
                   }},
        RecordCase{"BinarySmsCutTo140",
                   [] {
                     CallRequest q = Request('S', "Alarm SMS", 0, 0);
                     // 200 bytes are cut to the 140-byte field, offsets 206 to 345, and the stored
                     // length becomes 140.
                     q.raw = Sequence(200, 1);
                     q.rawLength = 200;
                     return q;
                   },
                   [] {
                     Bytes8 r = Common('S', "Alarm S", 0, 0);
                     Put(r, 14, "+447700900123");
                     Bytes8 raw = Sequence(140, 1);
                     std::copy(raw.begin(), raw.end(), r.begin() + 206);
                     Put16(r, 346, 140);
                     return r;
                   }},
        RecordCase{"BinarySmsLengthBeyondTheBytesGiven",
                   [] {
                     CallRequest q = Request('S', "Alarm SMS", 0, 0);
                     q.raw = Sequence(5, 0x41);
                     // The length claims 60 but raw holds only 5 bytes, so five bytes are copied
                     // and 5 is stored.
                     q.rawLength = 60;
                     return q;
                   },
                   [] {
                     Bytes8 r = Common('S', "Alarm S", 0, 0);
                     Put(r, 14, "+447700900123");
                     Put(r, 206, "ABCDE");
                     Put16(r, 346, 5);
                     return r;
                   }},
        RecordCase{"BinarySmsNegativeLength",
                   [] {
                     CallRequest q = Request('S', "Alarm SMS", 0, 0);
                     q.raw = Sequence(5, 0x41);
                     // A negative length copies nothing and stores 0, so the raw field and its
                     // length stay zero.
                     q.rawLength = -4;
                     return q;
                   },
                   [] {
                     Bytes8 r = Common('S', "Alarm S", 0, 0);
                     Put(r, 14, "+447700900123");
                     return r;
                   }},
        RecordCase{"Code13BlocksInsteadOfNumberAndText",
                   [] {
                     // Code 13 writes no number, text or raw bytes, even with rawLength 10. value2
                     // goes to 14 as an int32 (-2 is FE FF FF FF), blockA to 24, blockB to 30 and
                     // priority 3 to 362.
                     CallRequest q = Request(13, "_ABC001", 7, 3000);
                     q.value2 = -2;
                     q.blockA = kBlockA;
                     q.blockB = kBlockB;
                     q.raw = Sequence(10, 1);
                     q.rawLength = 10;
                     q.priority = 3;
                     return q;
                   },
                   [] {
                     Bytes8 r = Common(13, "_ABC001", 7, 3000);
                     Put32(r, 14, 0xFFFFFFFE);
                     std::copy(kBlockA.begin(), kBlockA.end(), r.begin() + 24);
                     std::copy(kBlockB.begin(), kBlockB.end(), r.begin() + 30);
                     Put16(r, 362, 3);
                     return r;
                   }},
        RecordCase{"Code14WithoutSecondBlock",
                   [] {
                     // Without a blockB, bytes 30 to 35 stay zero.
                     CallRequest q = Request(14, "_ABC001", 0, 3000);
                     q.value2 = 0x01020304;
                     q.blockA = kBlockA;
                     return q;
                   },
                   [] {
                     Bytes8 r = Common(14, "_ABC001", 0, 3000);
                     Put32(r, 14, 0x01020304);
                     std::copy(kBlockA.begin(), kBlockA.end(), r.begin() + 24);
                     return r;
                   }},
        RecordCase{"LowerAAsOtherKinds",
                   [] {
                     // Lowercase 'a' lays out like 'A': value2 and blockA are left out, and number
                     // and text are written.
                     CallRequest q = Request('a', "_ABC001", 5, 4000);
                     q.value2 = 99;
                     q.blockA = kBlockA;
                     return q;
                   },
                   [] {
                     Bytes8 r = Common('a', "_ABC001", 5, 4000);
                     Put(r, 14, "+447700900123");
                     Put(r, 45, "Pump stopped");
                     return r;
                   }},
        RecordCase{"LowerMLongNumberAndText",
                   [] {
                     // Lowercase 'm' cuts a 40-digit number to 30 bytes and a 200-character text
                     // to 160.
                     CallRequest q = Request('m', "_ABC001", 5, 4000);
                     q.number = std::string(40, '7');
                     q.text = std::string(200, 'x');
                     return q;
                   },
                   [] {
                     Bytes8 r = Common('m', "_ABC001", 5, 4000);
                     Put(r, 14, std::string(30, '7'));
                     Put(r, 45, std::string(160, 'x'));
                     return r;
                   }}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- merging ---------------------------------------------------------------------------------

// A stored record and a copy with one byte changed: is the copy still the same job?
struct MergeCase {
  const char* name;
  std::function<CallRequest()> request;
  std::size_t changedOffset;  // 364: nothing changed
  std::uint8_t changedTo;
  // Whether both comparison forms must still report the same job after the change.
  bool same;
};
void PrintTo(const MergeCase& c, std::ostream* os) { *os << c.name; }

// Raw holds 40 bytes but the length is 32, so offsets 206 to 237 lie inside the compared range and
// 238 onwards lie past it.
CallRequest BinarySms() {
  CallRequest q = Request('S', "Alarm SMS", 0, 0);
  q.raw = Sequence(40, 0x30);
  q.rawLength = 32;
  return q;
}

// Kinds 'a' and 'm' read offsets 14..29 as a value and six words; the number there is plain data.
CallRequest Job(char kind) {
  // The 18-character number fills offsets 14 to 31, so every compared byte from 14 to 29 holds
  // nonzero data, and 30 and 31 sit just past it.
  CallRequest q = Request(kind, "_ABC001", 1, 100);
  q.number = "ABCDEFGHIJKLMNOPQR";
  return q;
}

class CallRequestMerge : public ::testing::TestWithParam<MergeCase> {};

// Each case changes one byte of a copy of the stored record and checks whether the kind's
// comparison looks at that byte.
TEST_P(CallRequestMerge, OneChangedByteDecides) {
  const MergeCase& c = GetParam();
  CallRequestRecord stored = NewCallRequestRecord(c.request());
  CallRequestRecord other = stored;
  // An offset of kNone or beyond leaves the copy identical.
  if (c.changedOffset < other.size()) other[c.changedOffset] = c.changedTo;
  // The two calls pass the records in opposite orders, so each rule must hold whichever record
  // comes first.
  EXPECT_EQ(SameCallRequest(other, stored, 9), c.same ? 1 : 0);
  EXPECT_EQ(SameCallRequestPlain(stored, other, 9), c.same ? 1 : 0);
}

// Equal to the record size, so no byte is changed.
constexpr std::size_t kNone = 364;

// 'A' compares the site byte for byte, case included, but not the value. 'M' also compares the
// value, not the time. 'T' compares text and number tail, not the site. With nine digits,
// "+447700900123" is compared from index 4, so offset 16 (index 2) and 17 (index 3) are ignored
// while 26 (index 12) counts. 'S' compares length, raw bytes up to it and number tail, not text.
// 'a' and 'm' compare 14 to 29. Codes 13, 14 and unknown kinds never merge, even with an identical
// copy.
INSTANTIATE_TEST_SUITE_P(
    Kinds, CallRequestMerge,
    ::testing::Values(
        MergeCase{"A_Identical", [] { return Request('A', "_ABC001", 0, 1); }, kNone, 0, true},
        MergeCase{"A_OtherSite", [] { return Request('A', "_ABC001", 0, 1); }, 7, '2', false},
        MergeCase{"A_SiteCaseCounts", [] { return Request('A', "_ABC001", 0, 1); }, 2, 'a', false},
        MergeCase{"A_OtherValueIgnored", [] { return Request('A', "_ABC001", 0, 1); }, 10, 9, true},
        MergeCase{"M_OtherValue", [] { return Request('M', "_ABC001", 60, 1); }, 10, 61, false},
        MergeCase{"M_OtherTimeIgnored", [] { return Request('M', "_ABC001", 60, 1); }, 348, 2, true},
        MergeCase{"T_OtherText", [] { return Request('T', "Alarm SMS", 0, 0); }, 50, 'X', false},
        MergeCase{"T_OtherLeadingDigitIgnored", [] { return Request('T', "Alarm SMS", 0, 0); }, 16, '9', true},
        MergeCase{"T_OtherSiteIgnored", [] { return Request('T', "Alarm SMS", 0, 0); }, 1, 'Z', true},
        MergeCase{"S_Identical", BinarySms, kNone, 0, true},
        MergeCase{"S_OtherLength", BinarySms, 346, 31, false},
        MergeCase{"S_FirstRawByte", BinarySms, 206, 0xFF, false},
        MergeCase{"S_LastRawByte", BinarySms, 206 + 31, 0xFF, false},
        MergeCase{"S_ByteAfterTheLengthIgnored", BinarySms, 206 + 32, 0xFF, true},
        MergeCase{"S_LastDigitOfNumber", BinarySms, 14 + 12, '4', false},
        MergeCase{"S_DigitBeforeTheTailIgnored", BinarySms, 14 + 3, '0', true},
        MergeCase{"S_TextFieldIgnored", BinarySms, 45, 'x', true},
        MergeCase{"a_Identical", [] { return Job('a'); }, kNone, 0, true},
        MergeCase{"a_OtherSite", [] { return Job('a'); }, 1, 'Z', false},
        MergeCase{"a_ValueAt14", [] { return Job('a'); }, 17, 'z', false},
        MergeCase{"a_FirstWordAt18", [] { return Job('a'); }, 18, 'z', false},
        MergeCase{"a_ThirdWordAt22", [] { return Job('a'); }, 23, 'z', false},
        MergeCase{"a_FirstWordAt24", [] { return Job('a'); }, 24, 'z', false},
        MergeCase{"a_ThirdWordAt28", [] { return Job('a'); }, 29, 'z', false},
        MergeCase{"a_ByteAfterTheWordsIgnored", [] { return Job('a'); }, 30, 'z', true},
        MergeCase{"a_ValueAt10Ignored", [] { return Job('a'); }, 10, 9, true},
        MergeCase{"a_TextIgnored", [] { return Job('a'); }, 45, 'x', true},
        MergeCase{"m_Identical", [] { return Job('m'); }, kNone, 0, true},
        MergeCase{"m_ValueAt14", [] { return Job('m'); }, 14, 'z', false},
        MergeCase{"m_SecondWordAt26", [] { return Job('m'); }, 26, 'z', false},
        MergeCase{"m_ByteAfterTheWordsIgnored", [] { return Job('m'); }, 31, 'z', true},
        MergeCase{"Code13NeverMerged", [] { return Request(13, "_ABC001", 0, 1); }, kNone, 0, false},
        MergeCase{"Code14NeverMerged", [] { return Request(14, "_ABC001", 0, 1); }, kNone, 0, false},
        MergeCase{"UnknownKindNeverMerged", [] { return Request('Q', "_ABC001", 0, 1); }, kNone, 0, false},
        MergeCase{"KindsDiffer", [] { return Request('A', "_ABC001", 0, 1); }, 0, 'M', false}),
    [](const auto& info) { return std::string(info.param.name); });

// Binary SMS numbers use the same tail rule as text SMS numbers: nine digits match, zero digits
// compares whole numbers, and a number shorter than nine is compared whole.
TEST(CallRequestMergeNumbers, BinarySmsNumbersEndAlikeAsForTextSms) {
  CallRequest first = BinarySms();
  CallRequest second = BinarySms();
  second.number = "07700900123";
  EXPECT_EQ(SameCallRequest(NewCallRequestRecord(first), NewCallRequestRecord(second), 9), 1);
  EXPECT_EQ(SameCallRequest(NewCallRequestRecord(first), NewCallRequestRecord(second), 0), 0);
  second.number = "900123";  // shorter than nine: compared whole
  EXPECT_EQ(SameCallRequest(NewCallRequestRecord(first), NewCallRequestRecord(second), 9), 0);
}

// A stored length of 0x7FFF is far past the 140-byte field, but comparison stops at byte 345. A
// change at 363 is therefore ignored, while one at 206 + 139 = 345 is seen.
TEST(CallRequestMergeNumbers, DamagedStoredRawLengthReadsNoFurtherThanTheField) {
  CallRequestRecord a = NewCallRequestRecord(BinarySms());
  a[346] = 0xFF;
  a[347] = 0x7F;  // 32767
  CallRequestRecord b = a;
  b[363] ^= 1;  // the priority, beyond the raw field
  EXPECT_EQ(SameCallRequest(a, b, 9), 1);
  b[206 + 139] ^= 1;
  EXPECT_EQ(SameCallRequest(a, b, 9), 0);
}

// New and stored priorities, the stored site, the expected match result, and the new record's
// priority after KeepPriority.
struct PriorityCase {
  const char* name;
  std::int16_t newPriority;
  std::int16_t storedPriority;
  const char* storedSite;
  int same;
  std::int16_t newAfter;
};
void PrintTo(const PriorityCase& c, std::ostream* os) { *os << c.name; }

class CallRequestPriority : public ::testing::TestWithParam<PriorityCase> {};

TEST_P(CallRequestPriority, ReplacingRequestKeepsTheHigher) {
  const PriorityCase& c = GetParam();
  CallRequest n = Request('A', "_ABC001", 0, 1);
  n.priority = c.newPriority;
  CallRequest s = Request('A', c.storedSite, 0, 1);
  s.priority = c.storedPriority;
  CallRequestRecord newRecord = NewCallRequestRecord(n);
  const CallRequestRecord stored = NewCallRequestRecord(s);
  // Plain gets its own copy, so its effect on the priority can be checked apart from
  // KeepPriority's.
  CallRequestRecord plainCopy = newRecord;

  // The Plain form leaves the new record's priority as it was, match or not.
  EXPECT_EQ(SameCallRequestPlain(plainCopy, stored, 9), c.same);
  EXPECT_EQ(ReadI16(plainCopy, CallRequestField::priority), c.newPriority);
  // On a match, KeepPriority raises the new priority to the stored one when that is higher: 2
  // against 5 gives 5, and 0 against -3 stays 0. With another site nothing matches and 2 stays 2.
  EXPECT_EQ(SameCallRequestKeepPriority(newRecord, stored, 9), c.same);
  EXPECT_EQ(ReadI16(newRecord, CallRequestField::priority), c.newAfter);
}

INSTANTIATE_TEST_SUITE_P(Cases, CallRequestPriority,
                         ::testing::Values(PriorityCase{"StoredHigher", 2, 5, "_ABC001", 1, 5},
                                           PriorityCase{"NewHigher", 5, 2, "_ABC001", 1, 5},
                                           PriorityCase{"NegativeStored", 0, -3, "_ABC001", 1, 0},
                                           PriorityCase{"OtherJobUntouched", 2, 5, "_ABC002", 0, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korv
