#pragma once
// The job record that this program leaves for the suite's call program in remoterequest.001:
// 364 bytes, zero-filled before any field is set. This program writes three kinds: 'A' (archive
// update of a site), 'M' (manual file of a site, with the download length) and 'T' (a text SMS).

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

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
constexpr std::size_t raw = 206;  // binary SMS bytes (kind 'S', not written here)
constexpr std::size_t rawLength = 346;  // int16
constexpr std::size_t time = 348;  // int32 program seconds when due; 0 for an SMS
constexpr std::size_t extra1 = 352;  // int32
constexpr std::size_t extra2 = 356;  // int32
constexpr std::size_t extra3 = 360;  // int16
constexpr std::size_t priority = 362;  // int16
}  // namespace CallRequestField

constexpr char kRequestArchiveUpdate = 'A';
constexpr char kRequestManualFile = 'M';
constexpr char kRequestTextSms = 'T';
// The label whose first seven characters stand in the site field of an SMS request.
constexpr const char* kSmsRequestLabel = "Alarm SMS";

struct CallRequest {
  char kind = kRequestArchiveUpdate;
  std::string siteId;  // or a label; its first seven characters are stored
  std::int32_t value = 0;
  std::string number;  // cut to 30 characters
  std::string text;    // cut to 160 characters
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

}  // namespace korv
