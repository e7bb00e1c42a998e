#pragma once
// Finding the next byte of a JSON string that cannot be copied as it is, sixteen bytes at a time
// where SSE2 is there. The reader and the writer move everything before it in one piece.

#include <bit>
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace mv::json::detail {

enum StopAt : unsigned {
  stop_quote_backslash = 0,  // '"' and '\\' always stop
  stop_control = 1,          // bytes below 0x20
  stop_non_ascii = 2,        // bytes from 0x80
};

template <unsigned Stops>
constexpr bool stops_at(unsigned char c) {
  return c == '"' || c == '\\' || ((Stops & stop_control) && c < 0x20) || ((Stops & stop_non_ascii) && c >= 0x80);
}

// Index of the first byte in [p, p + n) that `Stops` stops at, or n.
template <unsigned Stops>
std::size_t find_stop(const char* p, std::size_t n) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i last_control = _mm_set1_epi8(0x1F);
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash));
    if constexpr ((Stops & stop_control) != 0) {
      hit = _mm_or_si128(hit, _mm_cmpeq_epi8(_mm_min_epu8(v, last_control), v));  // v <= 0x1F
    }
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
    if constexpr ((Stops & stop_non_ascii) != 0) mask |= static_cast<unsigned>(_mm_movemask_epi8(v));
    if (mask != 0) return i + static_cast<std::size_t>(std::countr_zero(mask));
  }
#endif
  for (; i < n; ++i) {
    if (stops_at<Stops>(static_cast<unsigned char>(p[i]))) return i;
  }
  return n;
}

}  // namespace mv::json::detail
