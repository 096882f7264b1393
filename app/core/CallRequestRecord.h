#pragma once
// The job record that this program leaves for the suite's call program in remoterequest.001:
// 364 bytes, zero-filled before any field is set. This program writes three kinds: 'A' (archive
// update of a site), 'M' (manual file of a site, with the download length) and 'T' (a text SMS).
// The other kinds of the suite ('S' binary SMS, 'a', 'm', and the codes 13 and 14) are built and
// merged by the same rules, so a request of a sibling is never mistaken for another job.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/files/ByteIO.h"

namespace korv {

constexpr std::size_t kCallRequestSize = 364;
using CallRequestRecord = std::array<std::uint8_t, kCallRequestSize>;

namespace CallRequestField {
constexpr std::size_t kind = 0;
constexpr std::size_t siteId = 1;  // seven characters; offset 8 stays 0
constexpr std::size_t siteIdSize = 8;
constexpr std::size_t value = 10;  // int32
constexpr std::size_t number = 14;  // 30 characters and a terminator at 44
constexpr std::size_t numberSize = 31;
constexpr std::size_t text = 45;  // 160 characters and a terminator
constexpr std::size_t textSize = 161;
constexpr std::size_t raw = 206;  // binary SMS bytes (kind 'S')
constexpr std::size_t rawSize = 140;
constexpr std::size_t rawLength = 346;  // int16, bytes used in raw
constexpr std::size_t time = 348;  // int32 program seconds when due; 0 for an SMS
constexpr std::size_t extra1 = 352;  // int32
constexpr std::size_t extra2 = 356;  // int32
constexpr std::size_t extra3 = 360;  // int16
constexpr std::size_t priority = 362;  // int16

// Kinds 13 and 14 hold these from offset 14 instead of number, text and raw.
constexpr std::size_t value2 = 14;  // int32
constexpr std::size_t blockA = 24;
constexpr std::size_t blockB = 30;
constexpr std::size_t blockSize = 6;

// Kinds 'a' and 'm' are told apart by an int32 and two groups of three 16-bit words.
constexpr std::size_t jobValue = 14;  // int32
constexpr std::size_t jobWordsA = 18;
constexpr std::size_t jobWordsB = 24;
constexpr std::size_t jobWordCount = 3;
}  // namespace CallRequestField

constexpr char kRequestArchiveUpdate = 'A';
constexpr char kRequestManualFile = 'M';
constexpr char kRequestTextSms = 'T';
constexpr char kRequestBinarySms = 'S';
constexpr char kRequestLowerA = 'a';
constexpr char kRequestLowerM = 'm';
constexpr char kRequestCode13 = 13;
constexpr char kRequestCode14 = 14;
// The label whose first seven characters stand in the site field of an SMS request.
constexpr const char* kSmsRequestLabel = "Alarm SMS";

using CallRequestBlock = std::array<std::uint8_t, CallRequestField::blockSize>;

struct CallRequest {
  char kind = kRequestArchiveUpdate;
  std::string siteId;  // or a label; its first seven characters are stored
  std::int32_t value = 0;
  std::string number;  // cut to 30 characters (not stored for kinds 13 and 14)
  std::string text;    // cut to 160 characters (not stored for 'S', 13 and 14)
  // 'S': the message bytes; rawLength of them are stored, at most 140 and never more than given.
  std::vector<std::uint8_t> raw;
  std::int16_t rawLength = 0;
  // Kinds 13 and 14 only.
  std::int32_t value2 = 0;
  std::optional<CallRequestBlock> blockA;
  std::optional<CallRequestBlock> blockB;
  std::int32_t time = 0;
  std::int32_t extra1 = -1;
  std::int32_t extra2 = -1;
  std::int16_t extra3 = -1;
  std::int16_t priority = 0;
};

CallRequestRecord NewCallRequestRecord(const CallRequest& request);

// 1 when the two records ask for the same job. Phone numbers are compared by their last
// phoneDigits characters (a shorter number whole; all of both when phoneDigits is 0 or less).
int SameCallRequest(ConstBytes a, ConstBytes b, int phoneDigits);
// The request file's test when a request is appended: equal as above, and then the new record
// takes the higher of the two priorities, so replacing a waiting job never lowers it.
int SameCallRequestKeepPriority(Bytes newRecord, ConstBytes stored, int phoneDigits);
// The same test without touching either record.
int SameCallRequestPlain(ConstBytes first, ConstBytes second, int phoneDigits);

}  // namespace korv
