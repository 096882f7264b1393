#include "store/sites/SiteDatabaseFormat.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace korv {

// A byte taken as signed is its value with the top bit flipped, less 128: the flipped bytes are
// summed as unsigned, sixteen at a time where the processor offers it, and 128 taken off each.
int SiteRecordSum(ConstBytes bytes) {
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  std::int64_t flipped = 0;
#if defined(__SSE2__)
  const __m128i top = _mm_set1_epi8(static_cast<char>(0x80));
  const __m128i zero = _mm_setzero_si128();
  __m128i sums = zero;  // two 64-bit lanes
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + i));
    sums = _mm_add_epi64(sums, _mm_sad_epu8(_mm_xor_si128(v, top), zero));
  }
  flipped += _mm_cvtsi128_si64(sums) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums));
#endif
  for (; i < n; ++i) flipped += bytes[i] ^ 0x80;
  return static_cast<int>(flipped - 128 * static_cast<std::int64_t>(n));
}

}  // namespace korv
