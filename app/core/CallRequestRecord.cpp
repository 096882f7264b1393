#include "app/core/CallRequestRecord.h"

#include <algorithm>
#include <string_view>

#include "store/files/FixedText.h"

namespace korv {
namespace {

namespace F = CallRequestField;

// Compared in place: an append compares the new request with every waiting one of the file.
std::string_view Text(ConstBytes r, std::size_t off, std::size_t size) { return FixedTextView(r, off, size); }

// The last digits characters of a number; the whole number when it is shorter or digits <= 0.
std::string_view NumberTail(std::string_view number, int digits) {
  if (digits <= 0 || number.size() <= static_cast<std::size_t>(digits)) return number;
  return number.substr(number.size() - static_cast<std::size_t>(digits));
}

bool NumbersEndAlike(ConstBytes a, ConstBytes b, int digits) {
  return NumberTail(Text(a, F::number, F::numberSize), digits) == NumberTail(Text(b, F::number, F::numberSize), digits);
}

bool SameSite(ConstBytes a, ConstBytes b) {
  return Text(a, F::siteId, F::siteIdSize) == Text(b, F::siteId, F::siteIdSize);
}

// A peer's stored length is kept inside the raw field, so a damaged one never reads past it.
std::size_t StoredRawLength(ConstBytes r) {
  return static_cast<std::size_t>(std::clamp<int>(ReadI16(r, F::rawLength), 0, static_cast<int>(F::rawSize)));
}

bool SameRaw(ConstBytes a, ConstBytes b) {
  if (ReadI16(a, F::rawLength) != ReadI16(b, F::rawLength)) return false;
  std::size_t n = StoredRawLength(a);
  return std::equal(a.begin() + F::raw, a.begin() + F::raw + n, b.begin() + F::raw);
}

bool SameWords(ConstBytes a, ConstBytes b, std::size_t off) {
  for (std::size_t i = 0; i < F::jobWordCount; ++i) {
    if (ReadU16(a, off + 2 * i) != ReadU16(b, off + 2 * i)) return false;
  }
  return true;
}

bool SameJob(ConstBytes a, ConstBytes b) {
  return SameSite(a, b) && ReadI32(a, F::jobValue) == ReadI32(b, F::jobValue) && SameWords(a, b, F::jobWordsA) &&
         SameWords(a, b, F::jobWordsB);
}

bool IsBlockKind(char kind) { return kind == kRequestCode13 || kind == kRequestCode14; }

void PutBlock(Bytes r, std::size_t off, const std::optional<CallRequestBlock>& block) {
  if (block) std::copy(block->begin(), block->end(), r.begin() + off);
}

// The raw bytes of a binary SMS: at most 140, and never more than the caller handed over.
void PutRaw(Bytes r, const CallRequest& request) {
  std::size_t n = std::min<std::size_t>({static_cast<std::size_t>(std::max<int>(request.rawLength, 0)), F::rawSize,
                                         request.raw.size()});
  std::copy_n(request.raw.begin(), n, r.begin() + F::raw);
  WriteI16(r, F::rawLength, static_cast<std::int16_t>(n));
}

// What follows the value: the blocks of kinds 13 and 14, or the number and then the raw bytes
// ('S') or the text (every other kind).
void PutKindFields(Bytes r, const CallRequest& request) {
  if (IsBlockKind(request.kind)) {
    WriteI32(r, F::value2, request.value2);
    PutBlock(r, F::blockA, request.blockA);
    PutBlock(r, F::blockB, request.blockB);
    return;
  }
  WriteFixedText(r, F::number, F::numberSize, request.number);
  if (request.kind == kRequestBinarySms) {
    PutRaw(r, request);
  } else {
    WriteFixedText(r, F::text, F::textSize, request.text);
  }
}

}  // namespace

CallRequestRecord NewCallRequestRecord(const CallRequest& request) {
  CallRequestRecord r{};
  r[F::kind] = static_cast<std::uint8_t>(request.kind);
  WriteFixedText(r, F::siteId, F::siteIdSize, std::string_view(request.siteId).substr(0, 7));
  WriteI32(r, F::value, request.value);
  PutKindFields(r, request);
  WriteI32(r, F::time, request.time);
  WriteI32(r, F::extra1, request.extra1);
  WriteI32(r, F::extra2, request.extra2);
  WriteI16(r, F::extra3, request.extra3);
  WriteI16(r, F::priority, request.priority);
  return r;
}

int SameCallRequest(ConstBytes a, ConstBytes b, int phoneDigits) {
  if (a.size() < kCallRequestSize || b.size() < kCallRequestSize) return 0;
  if (a[F::kind] != b[F::kind]) return 0;
  switch (a[F::kind]) {
    case kRequestArchiveUpdate:
      return SameSite(a, b) ? 1 : 0;
    case kRequestManualFile:
      return SameSite(a, b) && ReadI32(a, F::value) == ReadI32(b, F::value) ? 1 : 0;
    case kRequestTextSms:
      return Text(a, F::text, F::textSize) == Text(b, F::text, F::textSize) && NumbersEndAlike(a, b, phoneDigits)
                 ? 1
                 : 0;
    case kRequestBinarySms:
      return SameRaw(a, b) && NumbersEndAlike(a, b, phoneDigits) ? 1 : 0;
    case kRequestLowerA:
    case kRequestLowerM:
      return SameJob(a, b) ? 1 : 0;
    default:
      // Kinds 13 and 14, and any kind the suite may add, are never merged.
      return 0;
  }
}

int SameCallRequestKeepPriority(Bytes newRecord, ConstBytes stored, int phoneDigits) {
  if (!SameCallRequest(newRecord, stored, phoneDigits)) return 0;
  WriteI16(newRecord, F::priority, std::max(ReadI16(newRecord, F::priority), ReadI16(stored, F::priority)));
  return 1;
}

int SameCallRequestPlain(ConstBytes first, ConstBytes second, int phoneDigits) {
  return SameCallRequest(first, second, phoneDigits);
}

}  // namespace korv
