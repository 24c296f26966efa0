#include "help/topic_names.h"

#include <bit>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define VECTHELP_WIDE_SCAN 1
#endif

namespace vecthelp {

#ifndef VECTHELP_INCLUDE_TOPIC_NAMES
#error "the build counts the topic names of share/*.inc into VECTHELP_INCLUDE_TOPIC_NAMES"
#endif
const int64_t kIncludeFileTopicNames = VECTHELP_INCLUDE_TOPIC_NAMES;

namespace {

constexpr std::string_view kHeader = ".topic ";

// The names of line (without its line end) when it is a header: one, and one
// more after each comma.
int64_t NamesOfLine(std::string_view line) {
  if (line.substr(0, kHeader.size()) != kHeader) return 0;
  int64_t names = 1;
  for (char c : line.substr(kHeader.size()))
    if (c == ',') ++names;
  return names;
}

// True when the start of a line, cut off here, may still turn out a header.
bool MayBeHeader(std::string_view start) {
  size_t n = start.size() < kHeader.size() ? start.size() : kHeader.size();
  return start.substr(0, n) == kHeader.substr(0, n);
}

// The first "." in [p, end) that begins a line (p begins one when
// line_start), or end. Only headers and include lines of a help source begin
// with ".", and dots are few in its text: each is found by memchr and taken
// when a line end stands before it. Where dots come thick (a run of dot
// leaders), sixteen bytes are looked at a time for the next stretch.
const char* NextLineWithDot(const char* p, const char* end, bool line_start) {
  if (p == end) return end;
  if (line_start && *p == '.') return p;
  const char* x = p + 1;
  constexpr int kDotsBeforeBlocks = 8;
  constexpr std::ptrdiff_t kStretch = 512;
  for (;;) {
    for (int dots = 0; dots < kDotsBeforeBlocks; ++dots) {
      if (x >= end) return end;
      const char* dot = static_cast<const char*>(std::memchr(x, '.', static_cast<size_t>(end - x)));
      if (!dot) return end;
      if (dot[-1] == '\n') return dot;
      x = dot + 1;
    }
    const char* const stop = end - x > kStretch ? x + kStretch : end;
#if defined(__SSE2__)
    const __m128i newline = _mm_set1_epi8('\n');
    const __m128i period = _mm_set1_epi8('.');
    for (; stop - x >= 16; x += 16) {
      const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x - 1));
      const __m128i at = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x));
      unsigned hits = static_cast<unsigned>(_mm_movemask_epi8(
          _mm_and_si128(_mm_cmpeq_epi8(before, newline), _mm_cmpeq_epi8(at, period))));
      if (hits) return x + std::countr_zero(hits);
    }
#endif
    for (; x < stop; ++x)
      if (*x == '.' && x[-1] == '\n') return x;
    if (x >= end) return end;
  }
}

#if defined(VECTHELP_WIDE_SCAN)
// NextLineWithDot thirty-two bytes a look, on a machine with AVX2: a block
// costs the same with dots or without, and the help source is looked through
// at some 40 GB/s.
__attribute__((target("avx2"))) const char* NextLineWithDotWide(const char* p, const char* end,
                                                                bool line_start) {
  if (p == end) return end;
  if (line_start && *p == '.') return p;
  const char* x = p + 1;
  const __m256i newline = _mm256_set1_epi8('\n');
  const __m256i period = _mm256_set1_epi8('.');
  for (; end - x >= 32; x += 32) {
    const __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x - 1));
    const __m256i at = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x));
    const unsigned hits = static_cast<unsigned>(_mm256_movemask_epi8(
        _mm256_and_si256(_mm256_cmpeq_epi8(before, newline), _mm256_cmpeq_epi8(at, period))));
    if (hits) return x + std::countr_zero(hits);
  }
  for (; x < end; ++x)
    if (*x == '.' && x[-1] == '\n') return x;
  return end;
}

bool WideScan() {
  static const bool has_avx2 = __builtin_cpu_supports("avx2");
  return has_avx2;
}
#else
const char* NextLineWithDotWide(const char* p, const char* end, bool line_start) {
  return NextLineWithDot(p, end, line_start);
}
bool WideScan() { return false; }
#endif

}  // namespace

void CountTopicNames(TopicNameCount& count, std::string_view piece) {
  const char* p = piece.data();
  const char* end = p + piece.size();
  if (p == end) return;
  bool line_start = count.at_line_start;
  count.at_line_start = piece.back() == '\n';
  // The header the last piece cut off.
  if (!count.pending.empty()) {
    const char* nl = static_cast<const char*>(std::memchr(p, '\n', end - p));
    count.pending.append(p, (nl ? nl : end) - p);
    if (!nl) {
      if (!MayBeHeader(count.pending)) count.pending.clear();
      return;
    }
    count.names += NamesOfLine(count.pending);
    count.pending.clear();
    p = nl + 1;
    line_start = true;
  }
  const bool wide = !count.narrow_scan && WideScan();
  for (;;) {
    p = wide ? NextLineWithDotWide(p, end, line_start) : NextLineWithDot(p, end, line_start);
    if (p == end) return;
    const char* nl = static_cast<const char*>(std::memchr(p, '\n', end - p));
    if (!nl) {
      std::string_view start(p, end - p);
      if (MayBeHeader(start)) count.pending.assign(start);
      return;
    }
    count.names += NamesOfLine(std::string_view(p, nl - p));
    p = nl + 1;
    line_start = true;
  }
}

void FinishTopicNames(TopicNameCount& count) {
  count.names += NamesOfLine(count.pending);
  count.pending.clear();
  count.at_line_start = true;
}

int64_t TopicNamesIn(std::string_view text) {
  TopicNameCount count;
  CountTopicNames(count, text);
  FinishTopicNames(count);
  return count.names;
}

}  // namespace vecthelp
