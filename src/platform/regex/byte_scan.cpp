#include "platform/regex/byte_scan.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include "platform/regex/run_chars.hpp"
#include "platform/unicode/utf8.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#define MV_BYTE_SCAN_SSE2 1
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define MV_BYTE_SCAN_NIBBLES 1
#endif

namespace mv::regex::detail {

namespace {

#if MV_BYTE_SCAN_NIBBLES
// Sets of up to this many ranges are tested range by range; larger ones by nibble tables.
constexpr unsigned kRangesBeforeNibbles = 2;

bool nibble_lookups_available() {
  static const bool available = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3") != 0;
  }();
  return available;
}

__attribute__((target("ssse3"))) unsigned nibble_mask16(const unsigned char* p, const unsigned char* low,
                                                        const unsigned char* high) {
  const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i nibble = _mm_set1_epi8(0x0F);
  const __m128i lo = _mm_shuffle_epi8(_mm_load_si128(reinterpret_cast<const __m128i*>(low)), _mm_and_si128(x, nibble));
  const __m128i hi = _mm_shuffle_epi8(_mm_load_si128(reinterpret_cast<const __m128i*>(high)),
                                      _mm_and_si128(_mm_srli_epi16(x, 4), nibble));
  const __m128i miss = _mm_cmpeq_epi8(_mm_and_si128(lo, hi), _mm_setzero_si128());
  return ~static_cast<unsigned>(_mm_movemask_epi8(miss)) & 0xFFFFu;
}

__attribute__((target("ssse3"))) std::uint64_t nibble_mask64_ssse3(const unsigned char* p, const unsigned char* low,
                                                                   const unsigned char* high) {
  std::uint64_t m = 0;
  for (int k = 0; k < 4; ++k) m |= static_cast<std::uint64_t>(nibble_mask16(p + 16 * k, low, high)) << (16 * k);
  return m;
}

// The same 32 bytes at a time, each table in both halves of the register.
__attribute__((target("avx2"))) std::uint64_t nibble_mask64_avx2(const unsigned char* p, const unsigned char* low,
                                                                 const unsigned char* high) {
  const __m256i low_table = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(low)));
  const __m256i high_table = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(high)));
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  std::uint64_t m = 0;
  for (int k = 0; k < 2; ++k) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * k));
    const __m256i lo = _mm256_shuffle_epi8(low_table, _mm256_and_si256(x, nibble));
    const __m256i hi = _mm256_shuffle_epi8(high_table, _mm256_and_si256(_mm256_srli_epi16(x, 4), nibble));
    const __m256i miss = _mm256_cmpeq_epi8(_mm256_and_si256(lo, hi), _mm256_setzero_si256());
    m |= static_cast<std::uint64_t>(~static_cast<std::uint32_t>(_mm256_movemask_epi8(miss))) << (32 * k);
  }
  return m;
}

// A set of ranges tested 32 bytes at a time: a byte b is in range i when (b - lo[i]) <= span[i].
__attribute__((target("avx2"))) std::uint64_t ranges_mask64_avx2(const unsigned char* p,
                                                                  const unsigned char (*lo)[16],
                                                                  const unsigned char (*span)[16], unsigned ranges) {
  const __m256i x0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i x1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
  const __m256i zero = _mm256_setzero_si256();
  __m256i hit0 = zero;
  __m256i hit1 = zero;
  for (unsigned i = 0; i < ranges; ++i) {
    const __m256i l = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(lo[i])));
    const __m256i s = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(span[i])));
    hit0 = _mm256_or_si256(hit0, _mm256_cmpeq_epi8(_mm256_subs_epu8(_mm256_sub_epi8(x0, l), s), zero));
    hit1 = _mm256_or_si256(hit1, _mm256_cmpeq_epi8(_mm256_subs_epu8(_mm256_sub_epi8(x1, l), s), zero));
  }
  return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(hit0))) |
         static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(hit1))) << 32;
}

bool avx2_available() {
  static const bool available = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return available;
}
#endif

}  // namespace

ByteMatcher::ByteMatcher(const ByteSet& set) {
  for (unsigned b = 0; b < 256; ++b) table_[b] = set.contains(static_cast<unsigned char>(b)) ? 1 : 0;
  unsigned count = 0;
  bool fits = true;
  for (unsigned b = 0; b < 256;) {
    if (!table_[b]) {
      ++b;
      continue;
    }
    unsigned e = b;
    while (e + 1 < 256 && table_[e + 1]) ++e;
    if (count < max_ranges) {
      for (int k = 0; k < 16; ++k) {
        lo_[count][k] = static_cast<unsigned char>(b);
        span_[count][k] = static_cast<unsigned char>(e - b);
      }
    } else {
      fits = false;
    }
    ++count;
    b = e + 1;
  }
  ranges_ = fits ? count : 0;
#if MV_BYTE_SCAN_SSE2
  vectors_ = fits;
#endif
#if MV_BYTE_SCAN_NIBBLES
  wide_ranges_ = fits && avx2_available();
  if (count > kRangesBeforeNibbles && nibble_lookups_available()) {
    // High nibbles with the same low nibbles share one bit; at most eight such groups fit.
    std::array<std::uint16_t, 16> lows{};
    for (unsigned b = 0; b < 256; ++b) {
      if (table_[b]) lows[b >> 4] = static_cast<std::uint16_t>(lows[b >> 4] | 1u << (b & 15));
    }
    std::vector<std::uint16_t> groups;
    bool fit = true;
    for (unsigned h = 0; h < 16 && fit; ++h) {
      if (!lows[h]) continue;
      auto it = std::find(groups.begin(), groups.end(), lows[h]);
      if (it == groups.end()) {
        if (groups.size() == 8) {
          fit = false;
          break;
        }
        it = groups.insert(groups.end(), lows[h]);
      }
      const auto bit = static_cast<unsigned char>(1u << (it - groups.begin()));
      high_[h] = bit;
      for (unsigned l = 0; l < 16; ++l) {
        if (lows[h] >> l & 1) low_[l] = static_cast<unsigned char>(low_[l] | bit);
      }
    }
    nibbles_ = fit;
    wide_nibbles_ = fit && avx2_available();
    if (fit) vectors_ = true;
  }
#endif
}

namespace {

// Whether one of the 64 bytes at `p` is beyond ASCII.
[[gnu::always_inline]] inline bool any_high64(const unsigned char* p) {
#if MV_BYTE_SCAN_SSE2
  const auto at = [p](int k) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k)); };
  return _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(at(0), at(1)), _mm_or_si128(at(2), at(3)))) != 0;
#else
  std::uint64_t any = 0;
  for (int k = 0; k < 64; ++k) any |= p[k];
  return (any & 0x80) != 0;
#endif
}

// Bit k set when byte k of the 64 at `p` is beyond ASCII.
std::uint64_t high64(const unsigned char* p) {
#if MV_BYTE_SCAN_SSE2
  std::uint64_t m = 0;
  for (int k = 0; k < 4; ++k) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    m |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(x))) << (16 * k);
  }
  return m;
#else
  std::uint64_t m = 0;
  for (int k = 0; k < 64; ++k) m |= static_cast<std::uint64_t>(p[k] >> 7) << k;
  return m;
#endif
}

// Bit j set when the `length` bits of `m` from j on are all set (`length` from 1 to 64), where
// `Doublings` is bit_width(length) - 1. After the shifts by 1, 2, ... 2^(k-1), bit j says the 2^k
// bits from j on are set; the shift by what is left of `length` then makes it `length`. The steps
// commute, so they can be entered at the longest one.
template <int Doublings>
[[gnu::always_inline]] inline std::uint64_t run_starts(std::uint64_t m, std::size_t length) {
  if constexpr (Doublings >= 6) m &= m >> 32;
  if constexpr (Doublings >= 5) m &= m >> 16;
  if constexpr (Doublings >= 4) m &= m >> 8;
  if constexpr (Doublings >= 3) m &= m >> 4;
  if constexpr (Doublings >= 2) m &= m >> 2;
  if constexpr (Doublings >= 1) m &= m >> 1;
  return m & m >> (length - (std::size_t{1} << Doublings));
}

// Calls `f` with bit_width(length) - 1, for a `length` up to 64, as a constant (0 past 64, where
// no run fits in a block): a run search takes the branch once, not in every block.
template <class F>
[[gnu::always_inline]] inline bool with_doublings(std::size_t length, F&& f) {
  switch (length > 64 ? 0 : std::bit_width(length) - 1) {
    case 6: return f(std::integral_constant<int, 6>{});
    case 5: return f(std::integral_constant<int, 5>{});
    case 4: return f(std::integral_constant<int, 4>{});
    case 3: return f(std::integral_constant<int, 3>{});
    case 2: return f(std::integral_constant<int, 2>{});
    case 1: return f(std::integral_constant<int, 1>{});
    default: return f(std::integral_constant<int, 0>{});
  }
}

// The run search's step for the block at `i`, whose set bits `m` are clear past its `width`
// bytes, with `carry` set bytes just before it: whether it holds the first run of `length`
// (giving its bounds; `end_after(i + 64)` answers where a run that fills the block's rest ends),
// or else the carry into the next block.
template <int Doublings, class EndAfter>
[[gnu::always_inline]] inline bool run_in_block(std::uint64_t m, std::size_t width, std::size_t i, std::size_t length,
                                                std::size_t& carry, std::size_t& run_start, std::size_t& run_end,
                                                EndAfter end_after) {
  // The run carried in goes on through the lowest bits.
  const auto low = static_cast<std::size_t>(std::countr_one(m));
  if (carry + low >= length) {
    run_start = i - carry;
    run_end = i + low;
    return true;
  }
  if (length <= 64) {
    if (const std::uint64_t y = run_starts<Doublings>(m, length)) {
      // The lowest such j starts a run: the bit below it is clear (j = 0 was the carried run).
      const auto j = static_cast<std::size_t>(std::countr_zero(y));
      const std::uint64_t rest = ~m >> j;
      run_start = i + j;
      run_end = rest ? i + j + static_cast<std::size_t>(std::countr_zero(rest)) : end_after(i + 64);
      return true;
    }
  }
  carry = width < 64 ? 0 : static_cast<std::size_t>(std::countl_one(m));
  return false;
}

}  // namespace

ByteMatcher::ByteMatcher(const ByteSet& set, unsigned run_chars) : ByteMatcher(set.ascii()) {
  run_chars_ = run_chars;
}

unsigned ByteMatcher::mask16(const unsigned char* p) const {
#if MV_BYTE_SCAN_NIBBLES
  if (nibbles_) return nibble_mask16(p, low_, high_);
#endif
#if MV_BYTE_SCAN_SSE2
  const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i zero = _mm_setzero_si128();
  __m128i hit = zero;
  for (unsigned i = 0; i < ranges_; ++i) {
    const __m128i lo = _mm_load_si128(reinterpret_cast<const __m128i*>(lo_[i]));
    const __m128i span = _mm_load_si128(reinterpret_cast<const __m128i*>(span_[i]));
    hit = _mm_or_si128(hit, _mm_cmpeq_epi8(_mm_subs_epu8(_mm_sub_epi8(x, lo), span), zero));
  }
  return static_cast<unsigned>(_mm_movemask_epi8(hit));
#else
  unsigned m = 0;
  for (int k = 0; k < 16; ++k) m |= static_cast<unsigned>(table_[p[k]]) << k;
  return m;
#endif
}

[[gnu::always_inline]] inline std::uint64_t ByteMatcher::block_mask(const unsigned char* p) const {
#if MV_BYTE_SCAN_NIBBLES
  if (wide_nibbles_) return nibble_mask64_avx2(p, low_, high_);
  if (nibbles_) return nibble_mask64_ssse3(p, low_, high_);
  if (wide_ranges_) return ranges_mask64_avx2(p, lo_, span_, ranges_);
#endif
  return static_cast<std::uint64_t>(mask16(p)) | static_cast<std::uint64_t>(mask16(p + 16)) << 16 |
         static_cast<std::uint64_t>(mask16(p + 32)) << 32 | static_cast<std::uint64_t>(mask16(p + 48)) << 48;
}

std::uint64_t ByteMatcher::mask64(const unsigned char* p) const { return block_mask(p); }

template <bool In>
std::size_t ByteMatcher::scan(std::string_view text, std::size_t from) const {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = from;
  if (vectors_) {
    for (; i + 64 <= n; i += 64) {
      std::uint64_t mask = block_mask(p + i);
      if (!In) mask = ~mask;
      if (mask) return i + static_cast<std::size_t>(std::countr_zero(mask));
    }
    for (; i + 16 <= n; i += 16) {
      unsigned mask = mask16(p + i);
      if (!In) mask = ~mask & 0xFFFFu;
      if (mask) return i + static_cast<std::size_t>(std::countr_zero(mask));
    }
  }
  for (; i < n; ++i) {
    if ((table_[p[i]] != 0) == In) return i;
  }
  return n;
}

std::size_t ByteMatcher::find(std::string_view text, std::size_t from) const { return scan<true>(text, from); }
std::size_t ByteMatcher::find_not(std::string_view text, std::size_t from) const { return scan<false>(text, from); }

// The bits of the `width` bytes at `i` that count in a run: ASCII bytes of the set, and every
// byte of a character beyond ASCII of the run's kinds. `spill` carries in the bytes of such a
// character that the block before began, and carries out those of one that goes on past it.
[[gnu::always_inline]] inline std::uint64_t ByteMatcher::run_mask(const RunCharTable& chars, std::string_view text,
                                                                   std::size_t i, std::size_t width,
                                                                   std::uint64_t& spill) const {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data()) + i;
  const ByteMatcher& lead_bytes = chars.leads();
  std::uint64_t m = 0;
  std::uint64_t leads = 0;
  if (width == 64 && vectors_ && lead_bytes.vectors_) {
    m = block_mask(p);
    // Only a block with bytes beyond ASCII needs their leads.
    if (high64(p)) leads = lead_bytes.block_mask(p);
  } else {
    for (std::size_t k = 0; k < width; ++k) {
      m |= static_cast<std::uint64_t>(table_[p[k]]) << k;
      leads |= static_cast<std::uint64_t>(lead_bytes.table_[p[k]]) << k;
    }
  }
  m |= spill;
  spill = 0;
  for (; leads; leads &= leads - 1) {
    const auto k = static_cast<std::size_t>(std::countr_zero(leads));
    if (i + k + 1 >= text.size() || !chars.may_start(p[k], p[k + 1])) continue;
    char32_t c = 0;
    const std::size_t len = unicode::decode(text, i + k, c);
    if (len == 0 || !chars.is(c, run_chars_)) continue;
    const std::size_t end = k + len;
    m |= (end >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << end) - 1) & ~((std::uint64_t{1} << k) - 1);
    if (end > 64) spill = (std::uint64_t{1} << (end - 64)) - 1;
  }
  return m;
}

// Where a run of characters that goes on at `i` stops.
std::size_t ByteMatcher::char_run_end(const RunCharTable& chars, std::string_view text, std::size_t i,
                                      std::uint64_t spill) const {
  for (; i < text.size(); i += 64) {
    const std::size_t width = std::min<std::size_t>(64, text.size() - i);
    const std::uint64_t m = run_mask(chars, text, i, width, spill);
    if (width < 64 || m != ~std::uint64_t{0}) return i + static_cast<std::size_t>(std::countr_one(m));
  }
  return text.size();
}

bool ByteMatcher::find_char_run(std::string_view text, std::size_t from, std::size_t length, std::size_t& run_start,
                                std::size_t& run_end) const {
  // Looked up at the first block that holds bytes beyond ASCII: in a block of ASCII the
  // characters are the bytes.
  const RunCharTable* chars = nullptr;
  const auto table = [&]() -> const RunCharTable& {
    if (!chars) chars = &RunCharTable::get();
    return *chars;
  };
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t carry = 0;  // length of the run that reaches the end of what was read so far
  std::uint64_t spill = 0;
  const bool found = with_doublings(length, [&](auto doublings) __attribute__((always_inline)) {
    for (std::size_t i = from; i < text.size(); i += 64) {
      const std::size_t width = std::min<std::size_t>(64, text.size() - i);
      const std::uint64_t m = width == 64 && vectors_ && spill == 0 && !any_high64(p + i)
                                  ? block_mask(p + i)
                                  : run_mask(table(), text, i, width, spill);
      if (m == ~std::uint64_t{0}) {
        carry += 64;
        continue;
      }
      // Bits from `width` on are clear, so every run inside the block ends in it.
      if (run_in_block<decltype(doublings)::value>(m, width, i, length, carry, run_start, run_end, [&](std::size_t at) {
            return char_run_end(table(), text, at, spill);
          })) {
        return true;
      }
    }
    return false;
  });
  if (found) return true;
  if (carry < length) return false;
  run_start = text.size() - carry;
  run_end = text.size();
  return true;
}

bool ByteMatcher::find_run(std::string_view text, std::size_t from, std::size_t length, std::size_t& run_start,
                           std::size_t& run_end, bool ascii_text) const {
  if (from > text.size() || length == 0) return false;
  // In ASCII text the characters of a run are its bytes.
  const bool by_characters = run_chars_ && !ascii_text;
#if MV_BYTE_SCAN_NIBBLES
  if (wide_nibbles_ || wide_ranges_) return find_run_avx2(text, from, length, run_start, run_end, by_characters);
#endif
  return by_characters ? find_char_run(text, from, length, run_start, run_end)
                       : find_byte_run(text, from, length, run_start, run_end);
}

#if MV_BYTE_SCAN_NIBBLES
[[gnu::target("avx2"), gnu::flatten]] bool ByteMatcher::find_run_avx2(std::string_view text, std::size_t from,
                                                                    std::size_t length, std::size_t& run_start,
                                                                    std::size_t& run_end, bool by_characters) const {
  return by_characters ? find_char_run(text, from, length, run_start, run_end)
                       : find_byte_run(text, from, length, run_start, run_end);
}
#else
bool ByteMatcher::find_run_avx2(std::string_view, std::size_t, std::size_t, std::size_t&, std::size_t&, bool) const {
  return false;
}
#endif

bool ByteMatcher::find_byte_run(std::string_view text, std::size_t from, std::size_t length, std::size_t& run_start,
                                std::size_t& run_end) const {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t carry = 0;  // length of the run that reaches the end of what was read so far
  std::size_t i = from;
  const bool found = with_doublings(length, [&](auto doublings) __attribute__((always_inline)) {
    const auto found_in = [&](std::uint64_t m, std::size_t width) __attribute__((always_inline)) {
      return run_in_block<decltype(doublings)::value>(m, width, i, length, carry, run_start, run_end,
                                                      [&](std::size_t at) { return find_not(text, at); });
    };
    if (vectors_) {
      for (; i + 64 <= n; i += 64) {
        const std::uint64_t m = block_mask(p + i);
        if (m == ~std::uint64_t{0}) {
          carry += 64;
          continue;
        }
        if (found_in(m, 64)) return true;
      }
    }
    // The rest, 64 bytes at a time too, each read without a branch.
    for (; i < n; i += 64) {
      const std::size_t width = std::min<std::size_t>(64, n - i);
      std::uint64_t m = 0;
      for (std::size_t k = 0; k < width; ++k) m |= static_cast<std::uint64_t>(table_[p[i + k]]) << k;
      if (m == ~std::uint64_t{0}) {
        carry += 64;
        continue;
      }
      if (found_in(m, width)) return true;
    }
    return false;
  });
  if (found) return true;
  // A run that reaches the end of the text's last whole block.
  if (carry < length) return false;
  run_start = n - carry;
  run_end = n;
  return true;
}

bool Literal::matches_at(std::string_view text, std::size_t pos) const {
  if (pos > text.size() || text.size() - pos < lower.size()) return false;
  for (std::size_t i = 0; i < lower.size(); ++i) {
    const char c = text[pos + i];
    if (c != lower[i] && c != upper[i]) return false;
  }
  return true;
}

LiteralFinder::LiteralFinder(std::vector<Literal> literals, const ByteSet* followers) : literals_(std::move(literals)) {
  std::size_t shortest = std::numeric_limits<std::size_t>::max();
  for (const auto& l : literals_) {
    shortest = std::min(shortest, l.lower.size());
    folded_ = folded_ || l.folded();
  }
  if (literals_.empty() || shortest == 0) return;
#if MV_BYTE_SCAN_NIBBLES
  avx2_ = avx2_available();
#endif
  auto bytes_at = [&](std::size_t offset) {
    ByteSet bytes;
    for (const auto& l : literals_) {
      bytes.add(static_cast<unsigned char>(l.lower[offset]));
      bytes.add(static_cast<unsigned char>(l.upper[offset]));
    }
    return bytes;
  };
  auto cost = [](const ByteSet& bytes) {
    double c = 0;
    bytes.for_each([&](unsigned char b) { c += byte_commonness(b); });
    return c;
  };
  // The offset whose bytes (and the bytes after them) are the rarest across the literals.
  pair_ = shortest >= 2;
  double best = std::numeric_limits<double>::max();
  for (std::size_t offset = 0; offset + (pair_ ? 1 : 0) < shortest; ++offset) {
    const double c = pair_ ? cost(bytes_at(offset)) * cost(bytes_at(offset + 1)) : cost(bytes_at(offset));
    if (c < best) {
      best = c;
      probe_ = offset;
    }
  }
  const ByteSet first_bytes = bytes_at(probe_);
  first_ = ByteMatcher(first_bytes);
  if (followers) {
    length_ = shortest;
    followers_ = ByteMatcher(*followers);
  }
  reach_ = std::max(probe_ + (pair_ ? 2 : 1), length_ > 0 ? length_ + 1 : 0);
  one_byte_ = std::all_of(literals_.begin(), literals_.end(), [](const Literal& l) { return l.lower.size() == 1; });
  if (!followers && one_byte_ && first_bytes.count() == 1) only_byte_ = static_cast<unsigned char>(literals_.front().lower[0]);
  if (pair_) {
    second_ = ByteMatcher(bytes_at(probe_ + 1));
    for (const auto& l : literals_) {
      for (const std::string* a : {&l.lower, &l.upper}) {
        for (const std::string* b : {&l.lower, &l.upper}) {
          pairs_.set(pair_index(static_cast<unsigned char>((*a)[probe_]), static_cast<unsigned char>((*b)[probe_ + 1])));
        }
      }
    }
  }
  in_blocks_ = first_.vectors() && (!pair_ || second_.vectors()) && (length_ == 0 || followers_.vectors());
}

bool LiteralFinder::candidate(std::string_view text, std::size_t start) const {
  if (pair_) {
    const auto a = static_cast<unsigned char>(text[start + probe_]);
    const auto b = static_cast<unsigned char>(text[start + probe_ + 1]);
    if (!pairs_.test(pair_index(a, b))) return false;
  }
  for (const auto& l : literals_) {
    if (l.matches_at(text, start)) return true;
  }
  return false;
}

std::size_t LiteralFinder::find(std::string_view text, std::size_t from) const {
  if (literals_.empty()) return std::string_view::npos;
  return avx2_ ? find_avx2(text, from) : find_in_blocks(text, from);
}

#if MV_BYTE_SCAN_NIBBLES
[[gnu::target("avx2"), gnu::flatten]] std::size_t LiteralFinder::find_avx2(std::string_view text,
                                                                         std::size_t from) const {
  return find_in_blocks(text, from);
}
#else
std::size_t LiteralFinder::find_avx2(std::string_view text, std::size_t from) const {
  return find_in_blocks(text, from);
}
#endif

std::size_t LiteralFinder::find_in_blocks(std::string_view text, std::size_t from) const {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  const std::size_t reach = reach_;
  std::size_t start = from;
  if (only_byte_ >= 0) {
    if (start >= n) return std::string_view::npos;
    const void* hit = std::memchr(p + start, only_byte_, n - start);
    return hit ? static_cast<std::size_t>(static_cast<const unsigned char*>(hit) - p) : std::string_view::npos;
  }
  // Candidate starts a block of `width` at a time, while whole blocks fit.
  const auto in_blocks = [&](std::size_t width, auto mask_at) {
    for (; start + reach - 1 + width <= n; start += width) {
      auto mask = mask_at(first_, p + start + probe_);
      if (pair_ && mask) mask &= mask_at(second_, p + start + probe_ + 1);
      if (length_ > 0 && mask) mask &= mask_at(followers_, p + start + length_);
      for (; mask; mask &= mask - 1) {
        const std::size_t at = start + static_cast<std::size_t>(std::countr_zero(mask));
        if (one_byte_ || candidate(text, at)) return at;
      }
    }
    return std::string_view::npos;
  };
  if (in_blocks_) {
    std::size_t at = in_blocks(64, [](const ByteMatcher& m, const unsigned char* q) { return m.mask64(q); });
    if (at == std::string_view::npos) {
      at = in_blocks(16, [](const ByteMatcher& m, const unsigned char* q) { return m.mask16(q); });
    }
    if (at != std::string_view::npos) return at;
  }
  // The rest (all of it without vectors), up to 64 candidate starts at a time, each byte read
  // without a branch.
  const auto bits = [&](const ByteMatcher& m, std::size_t offset, std::size_t count) {
    std::uint64_t r = 0;
    for (std::size_t k = 0; k < count; ++k) r |= static_cast<std::uint64_t>(m.contains(p[start + offset + k])) << k;
    return r;
  };
  while (start + reach <= n) {
    const std::size_t count = std::min<std::size_t>(64, n - reach - start + 1);
    std::uint64_t mask = bits(first_, probe_, count);
    if (pair_ && mask) mask &= bits(second_, probe_ + 1, count);
    if (length_ > 0 && mask) mask &= bits(followers_, length_, count);
    for (; mask; mask &= mask - 1) {
      const std::size_t at = start + static_cast<std::size_t>(std::countr_zero(mask));
      if (one_byte_ || candidate(text, at)) return at;
    }
    start += count;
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
