#include "platform/regex/byte_scan.hpp"

#include <algorithm>
#include <bit>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#define MV_BYTE_SCAN_SSE2 1
#endif

namespace mv::regex::detail {

namespace {

constexpr std::size_t kMaxRanges = 16;

#if MV_BYTE_SCAN_SSE2
// The ranges of a matcher as vectors: a byte b is in range i when (b - lo[i]) <= span[i], unsigned.
struct RangeVectors {
  __m128i lo[kMaxRanges];
  __m128i span[kMaxRanges];
  std::size_t count = 0;

  explicit RangeVectors(const std::vector<std::pair<unsigned char, unsigned char>>& ranges) {
    for (auto [l, h] : ranges) {
      lo[count] = _mm_set1_epi8(static_cast<char>(l));
      span[count] = _mm_set1_epi8(static_cast<char>(h - l));
      ++count;
    }
  }

  // One bit per byte of the 16 at `p`: set when the byte is in one of the ranges.
  unsigned in_mask(const unsigned char* p) const {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i zero = _mm_setzero_si128();
    __m128i hit = zero;
    for (std::size_t i = 0; i < count; ++i) {
      const __m128i over = _mm_subs_epu8(_mm_sub_epi8(x, lo[i]), span[i]);
      hit = _mm_or_si128(hit, _mm_cmpeq_epi8(over, zero));
    }
    return static_cast<unsigned>(_mm_movemask_epi8(hit));
  }
};
#endif

}  // namespace

ByteMatcher::ByteMatcher(const ByteSet& set) {
  for (unsigned b = 0; b < 256; ++b) table_[b] = set.contains(static_cast<unsigned char>(b)) ? 1 : 0;
  for (unsigned b = 0; b < 256;) {
    if (!table_[b]) {
      ++b;
      continue;
    }
    unsigned e = b;
    while (e + 1 < 256 && table_[e + 1]) ++e;
    ranges_.emplace_back(static_cast<unsigned char>(b), static_cast<unsigned char>(e));
    b = e + 1;
  }
#if MV_BYTE_SCAN_SSE2
  use_ranges_ = ranges_.size() <= kMaxRanges;
#endif
}

template <bool In>
std::size_t ByteMatcher::scan(std::string_view text, std::size_t from) const {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = from;
#if MV_BYTE_SCAN_SSE2
  if (use_ranges_ && i + 16 <= n) {
    const RangeVectors v(ranges_);
    for (; i + 16 <= n; i += 16) {
      unsigned mask = v.in_mask(p + i);
      if (!In) mask = ~mask & 0xFFFFu;
      if (mask) return i + static_cast<std::size_t>(std::countr_zero(mask));
    }
  }
#endif
  for (; i < n; ++i) {
    if ((table_[p[i]] != 0) == In) return i;
  }
  return n;
}

std::size_t ByteMatcher::find(std::string_view text, std::size_t from) const { return scan<true>(text, from); }
std::size_t ByteMatcher::find_not(std::string_view text, std::size_t from) const { return scan<false>(text, from); }

bool ByteMatcher::find_run(std::string_view text, std::size_t from, std::size_t length, std::size_t& run_start,
                           std::size_t& run_end) const {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  if (from > n) return false;
  std::size_t start = from;  // where the current run began
  std::size_t i = from;
  auto stop_at = [&](std::size_t z) {
    if (z - start >= length) {
      run_start = start;
      run_end = z;
      return true;
    }
    start = z + 1;
    return false;
  };
#if MV_BYTE_SCAN_SSE2
  if (use_ranges_ && i + 16 <= n) {
    const RangeVectors v(ranges_);
    for (; i + 16 <= n; i += 16) {
      unsigned out = ~v.in_mask(p + i) & 0xFFFFu;
      while (out) {
        if (stop_at(i + static_cast<std::size_t>(std::countr_zero(out)))) return true;
        out &= out - 1;
      }
    }
  }
#endif
  for (; i < n; ++i) {
    if (!table_[p[i]] && stop_at(i)) return true;
  }
  return stop_at(n);
}

bool Literal::matches_at(std::string_view text, std::size_t pos) const {
  if (pos > text.size() || text.size() - pos < lower.size()) return false;
  for (std::size_t i = 0; i < lower.size(); ++i) {
    const char c = text[pos + i];
    if (c != lower[i] && c != upper[i]) return false;
  }
  return true;
}

LiteralFinder::LiteralFinder(std::vector<Literal> literals) : literals_(std::move(literals)) {
  std::size_t shortest = std::numeric_limits<std::size_t>::max();
  for (const auto& l : literals_) {
    shortest = std::min(shortest, l.lower.size());
    folded_ = folded_ || l.folded();
  }
  if (literals_.empty() || shortest == 0) return;
  // Look for the offset whose bytes are the rarest across the literals.
  double best = std::numeric_limits<double>::max();
  for (std::size_t offset = 0; offset < shortest; ++offset) {
    ByteSet bytes;
    for (const auto& l : literals_) {
      bytes.add(static_cast<unsigned char>(l.lower[offset]));
      bytes.add(static_cast<unsigned char>(l.upper[offset]));
    }
    double cost = 0;
    for (unsigned b = 0; b < 256; ++b) {
      if (bytes.contains(static_cast<unsigned char>(b))) cost += byte_commonness(static_cast<unsigned char>(b));
    }
    if (cost < best) {
      best = cost;
      probe_ = offset;
      probe_bytes_ = ByteMatcher(bytes);
    }
  }
}

std::size_t LiteralFinder::find(std::string_view text, std::size_t from) const {
  if (literals_.empty()) return std::string_view::npos;
  std::size_t at = from + probe_;
  while (at < text.size()) {
    at = probe_bytes_.find(text, at);
    if (at >= text.size()) break;
    const std::size_t start = at - probe_;
    for (const auto& l : literals_) {
      if (l.matches_at(text, start)) return start;
    }
    ++at;
  }
  return std::string_view::npos;
}

double byte_commonness(unsigned char b) {
  // Letters by their frequency in English text, upper case a fifth as often.
  static constexpr double letters[26] = {8.2, 1.5, 2.8, 4.3, 12.7, 2.2, 2.0, 6.1, 7.0, 0.15, 0.77, 4.0, 2.4,
                                         6.7, 7.5, 1.9, 0.1, 6.0, 6.3, 9.1,  2.8,  1.0, 2.4, 0.15, 2.0, 0.07};
  if (b >= 'a' && b <= 'z') return letters[b - 'a'];
  if (b >= 'A' && b <= 'Z') return letters[b - 'A'] / 5;
  if (b >= '0' && b <= '9') return 3.0;
  switch (b) {
    case ' ': return 15.0;
    case '\n': return 2.0;
    case '.': case ',': case '-': case ':': case '=': case '/': case '_': case '"': return 1.5;
    case '\t': case '\r': case '(': case ')': case '[': case ']': case '\'': case ';': return 0.5;
    default: return b >= 0x80 ? 0.5 : 0.2;
  }
}

}  // namespace mv::regex::detail
