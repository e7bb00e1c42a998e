#pragma once
// Finding the next byte of a JSON string that cannot be copied as it is, sixteen bytes at a time
// where SSE2 is there. The reader and the writer move everything before it in one piece.

#include <bit>
#include <cstddef>
#include <cstdint>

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

#if defined(__SSE2__)
// One bit for each of the sixteen bytes at `p` that `Stops` stops at.
template <unsigned Stops>
unsigned stop_mask16(const char* p) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\\')));
  if constexpr ((Stops & stop_control) != 0) {
    const __m128i last_control = _mm_set1_epi8(0x1F);
    hit = _mm_or_si128(hit, _mm_cmpeq_epi8(_mm_min_epu8(v, last_control), v));  // v <= 0x1F
  }
  unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
  if constexpr ((Stops & stop_non_ascii) != 0) mask |= static_cast<unsigned>(_mm_movemask_epi8(v));
  return mask;
}
#endif

// Index of the first byte in [p, p + n) that `Stops` stops at, or n.
template <unsigned Stops>
std::size_t find_stop(const char* p, std::size_t n) {
  std::size_t i = 0;
#if defined(__SSE2__)
  for (; i + 16 <= n; i += 16) {
    if (const unsigned mask = stop_mask16<Stops>(p + i)) return i + static_cast<std::size_t>(std::countr_zero(mask));
  }
#endif
  for (; i < n; ++i) {
    if (stops_at<Stops>(static_cast<unsigned char>(p[i]))) return i;
  }
  return n;
}

// The stops of one text found 64 bytes at a time and handed out one by one: where they are dense,
// each costs a few instructions rather than a new scan.
template <unsigned Stops>
class StopFinder {
 public:
  StopFinder(const char* p, std::size_t n) : p_(p), n_(n) {}

  // Index of the first byte at or after `from` that `Stops` stops at, or n.
  std::size_t next(std::size_t from) {
    for (;;) {
      if (from >= n_) return n_;
      if (from < start_ || from >= end_) read_block(from);
      const std::uint64_t m = mask_ & (~std::uint64_t{0} << (from - start_));
      if (m != 0) return start_ + static_cast<std::size_t>(std::countr_zero(m));
      from = end_;
    }
  }

 private:
  void read_block(std::size_t from) {
    start_ = from;
    end_ = from + 64 <= n_ ? from + 64 : n_;
    mask_ = 0;
#if defined(__SSE2__)
    if (end_ - start_ == 64) {
      for (int k = 0; k < 4; ++k) {
        mask_ |= static_cast<std::uint64_t>(stop_mask16<Stops>(p_ + from + 16 * k)) << (16 * k);
      }
      return;
    }
#endif
    for (std::size_t i = start_; i < end_; ++i) {
      if (stops_at<Stops>(static_cast<unsigned char>(p_[i]))) mask_ |= std::uint64_t{1} << (i - start_);
    }
  }

  const char* p_;
  std::size_t n_;
  std::size_t start_ = 1;  // the block read last: [start_, end_), none yet
  std::size_t end_ = 0;
  std::uint64_t mask_ = 0;
};

// Index of the first quotation mark in [p, p + n) that no backslash there escapes, or n: each
// backslash escapes the byte after it.
inline std::size_t closing_quote(const char* p, std::size_t n) {
  std::size_t i = 0;
  bool escaped = false;  // the byte at i is escaped
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const auto masks = [&](const char* q, std::uint64_t& quotes, std::uint64_t& backslashes) {
    quotes = backslashes = 0;
    for (int k = 0; k < 4; ++k) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 16 * k));
      quotes |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, quote)))) << (16 * k);
      backslashes |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, backslash))))
                     << (16 * k);
    }
  };
  for (; i + 64 <= n; i += 64) {
    std::uint64_t quotes = 0;
    std::uint64_t backslashes = 0;
    masks(p + i, quotes, backslashes);
    std::uint64_t stops = quotes | backslashes;
    if (escaped) stops &= ~std::uint64_t{1};
    escaped = false;
    while (stops != 0) {
      const auto k = static_cast<unsigned>(std::countr_zero(stops));
      if ((quotes >> k) & 1) return i + k;
      // A backslash: the byte after it is passed over.
      if (k == 63) {
        escaped = true;
        break;
      }
      stops &= ~(std::uint64_t{1} << (k + 1));
      stops &= stops - 1;
    }
  }
#endif
  for (; i < n; ++i) {
    if (escaped) {
      escaped = false;
    } else if (p[i] == '"') {
      return i;
    } else if (p[i] == '\\') {
      escaped = true;
    }
  }
  return n;
}

}  // namespace mv::json::detail
