#include "app/core/CallRequestRecord.h"

#include <algorithm>
#include <string_view>

#include "store/files/FixedText.h"

namespace korv {
namespace {

namespace F = CallRequestField;

std::string Text(ConstBytes r, std::size_t off, std::size_t size) { return ReadFixedText(r, off, size); }

// The last digits characters of a number; the whole number when it is shorter or digits <= 0.
std::string_view NumberTail(std::string_view number, int digits) {
  if (digits <= 0 || number.size() <= static_cast<std::size_t>(digits)) return number;
  return number.substr(number.size() - static_cast<std::size_t>(digits));
}

bool NumbersEndAlike(ConstBytes a, ConstBytes b, int digits) {
  std::string na = Text(a, F::number, F::numberSize);
  std::string nb = Text(b, F::number, F::numberSize);
  return NumberTail(na, digits) == NumberTail(nb, digits);
}

bool SameSite(ConstBytes a, ConstBytes b) {
  return Text(a, F::siteId, F::siteIdSize) == Text(b, F::siteId, F::siteIdSize);
}

}  // namespace

CallRequestRecord NewCallRequestRecord(const CallRequest& request) {
  CallRequestRecord r{};
  r[F::kind] = static_cast<std::uint8_t>(request.kind);
  WriteFixedText(r, F::siteId, F::siteIdSize, std::string_view(request.siteId).substr(0, 7));
  WriteI32(r, F::value, request.value);
  WriteFixedText(r, F::number, F::numberSize, request.number);
  WriteFixedText(r, F::text, F::textSize, request.text);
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
    default:
      // Kinds that other programs of the suite write ('S', 'a', 'm', 13, 14) are never merged
      // with a request of this program: the kinds differ before this point is reached.
      return 0;
  }
}

}  // namespace korv
