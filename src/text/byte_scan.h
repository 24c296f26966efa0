// Finding a byte in a short span of a padded block (a list line in the
// snapshot, whose bytes are followed by zeros): sixty-four bytes a look,
// inline, where the library's memchr would cost a call per line. Nearly every
// list line ends within its first look, so the scan of a line takes one
// branch that the machine foresees rather than one per sixteen bytes that it
// cannot. The scans read up to 63 bytes past the span; the caller has them.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vecthelp {

// The bytes a scan may read past its span.
constexpr size_t kScanOverread = 63;

#if defined(__SSE2__)
// One bit for each of the 64 bytes at p that equals the byte of wanted.
inline uint64_t MaskOf64(const char* p, __m128i wanted) {
  const auto bits = [&](int k) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    return static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, wanted))));
  };
  return bits(0) | bits(1) << 16 | bits(2) << 32 | bits(3) << 48;
}
#endif

// The place of the first byte c in [p, p + limit); limit when there is none.
inline size_t ScanFor(const char* p, size_t limit, char c) {
#if defined(__SSE2__)
  const __m128i wanted = _mm_set1_epi8(c);
  for (size_t at = 0; at < limit; at += 64) {
    const uint64_t hits = MaskOf64(p + at, wanted);
    if (hits) {
      const size_t found = at + static_cast<size_t>(std::countr_zero(hits));
      return found < limit ? found : limit;
    }
  }
  return limit;
#else
  const void* hit = std::memchr(p, c, limit);
  return hit ? static_cast<size_t>(static_cast<const char*>(hit) - p) : limit;
#endif
}

// ScanFor of end, and whether a byte other stands before the one found.
inline size_t ScanForWith(const char* p, size_t limit, char end, char other, bool& other_before) {
  other_before = false;
#if defined(__SSE2__)
  if (limit == 0) return 0;
  const __m128i ends = _mm_set1_epi8(end);
  const __m128i others = _mm_set1_epi8(other);
  uint64_t seen_before = 0;  // the others of the looks before this one
  for (size_t at = 0;; at += 64) {
    const uint64_t hits = MaskOf64(p + at, ends);
    uint64_t seen = MaskOf64(p + at, others);
    if (hits || at + 64 >= limit) {
      // The look where the end or the span's last byte stands: only its
      // bytes before the one found count.
      size_t stop = hits ? static_cast<size_t>(std::countr_zero(hits)) : 64;
      if (at + stop > limit) stop = limit - at;
      if (stop < 64) seen &= (uint64_t{1} << stop) - 1;
      other_before = (seen_before | seen) != 0;
      return at + stop;
    }
    seen_before |= seen;
  }
#else
  const size_t found = ScanFor(p, limit, end);
  other_before = std::memchr(p, other, found) != nullptr;
  return found;
#endif
}

}  // namespace vecthelp
