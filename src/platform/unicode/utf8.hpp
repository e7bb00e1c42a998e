#pragma once
// UTF-8 bytes: sequence lengths, decoding, encoding and character boundaries.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace mv::unicode {

constexpr bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Length of the sequence a lead byte announces: 2 for C2-DF, 3 for E0-EF, 4 for F0-F4, and 1 for
// ASCII and for bytes that start no sequence.
constexpr std::size_t lead_length(unsigned char lead) {
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
  if (lead >= 0xC2) return 2;
  return 1;
}

// Decodes the well-formed sequence at `i` (Unicode's table of well-formed byte sequences: no
// overlong forms, no surrogates, nothing above U+10FFFF). Returns its length, or 0.
inline std::size_t decode(std::string_view text, std::size_t i, char32_t& cp) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data()) + i;
  const std::size_t left = text.size() - i;
  const unsigned char b0 = p[0];
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  }
  auto cont = [&](std::size_t k, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
    return k < left && p[k] >= lo && p[k] <= hi;
  };
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    if (!cont(1)) return 0;
    cp = (char32_t{b0} & 0x1F) << 6 | (p[1] & 0x3F);
    return 2;
  }
  if (b0 >= 0xE0 && b0 <= 0xEF) {
    const unsigned char lo = b0 == 0xE0 ? 0xA0 : 0x80;
    const unsigned char hi = b0 == 0xED ? 0x9F : 0xBF;
    if (!cont(1, lo, hi) || !cont(2)) return 0;
    cp = (char32_t{b0} & 0x0F) << 12 | (char32_t{p[1]} & 0x3F) << 6 | (p[2] & 0x3F);
    return 3;
  }
  if (b0 >= 0xF0 && b0 <= 0xF4) {
    const unsigned char lo = b0 == 0xF0 ? 0x90 : 0x80;
    const unsigned char hi = b0 == 0xF4 ? 0x8F : 0xBF;
    if (!cont(1, lo, hi) || !cont(2) || !cont(3)) return 0;
    cp = (char32_t{b0} & 0x07) << 18 | (char32_t{p[1]} & 0x3F) << 12 | (char32_t{p[2]} & 0x3F) << 6 | (p[3] & 0x3F);
    return 4;
  }
  return 0;
}

// Length of the well-formed sequence at `i`, or 0.
inline std::size_t well_formed_length(std::string_view text, std::size_t i) {
  char32_t cp = 0;
  return decode(text, i, cp);
}

// Decodes the sequence a lead byte announces (see lead_length) when its continuation bytes are
// all there; overlong forms and surrogates decode too. Returns its length, or 0.
inline std::size_t decode_loose(std::string_view text, std::size_t i, char32_t& cp) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data()) + i;
  const unsigned char b0 = p[0];
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  }
  const std::size_t length = lead_length(b0);
  if (length == 1 || length > text.size() - i) return 0;
  static constexpr unsigned char lead_mask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  char32_t value = b0 & lead_mask[length];
  for (std::size_t k = 1; k < length; ++k) {
    if (!is_continuation(p[k])) return 0;
    value = (value << 6) | (p[k] & 0x3F);
  }
  cp = value;
  return length;
}

// Appends the UTF-8 form of a code point below U+110000.
inline void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Index of the first byte at or after `from` that is not ASCII, or the text's size.
inline std::size_t skip_ascii(std::string_view text, std::size_t from) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t i = from;
#if defined(__SSE2__)
  // Sixteen bytes at a time, and once they are ASCII, 64 at a time until a block holds another
  // byte, which the sixteen find.
  const auto at = [p](std::size_t k) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k)); };
  while (i + 16 <= text.size()) {
    if (const unsigned high = static_cast<unsigned>(_mm_movemask_epi8(at(i)))) {
      return i + static_cast<std::size_t>(std::countr_zero(high));
    }
    i += 16;
    while (i + 64 <= text.size()) {
      const __m128i any = _mm_or_si128(_mm_or_si128(at(i), at(i + 16)), _mm_or_si128(at(i + 32), at(i + 48)));
      if (_mm_movemask_epi8(any) != 0) break;
      i += 64;
    }
  }
#endif
  while (i + 8 <= text.size()) {
    std::uint64_t word;
    std::memcpy(&word, p + i, 8);
    if (const std::uint64_t high = word & 0x8080808080808080ULL) {
      // The lowest set bit marks the first such byte when the first byte is the lowest.
      if constexpr (std::endian::native == std::endian::little) {
        return i + static_cast<std::size_t>(std::countr_zero(high)) / 8;
      }
      break;
    }
    i += 8;
  }
  while (i < text.size() && p[i] < 0x80) ++i;
  return i;
}

// Where the character that ends at `end` starts: at most three continuation bytes back, and
// not before `floor`.
inline std::size_t last_sequence_start(std::string_view text, std::size_t end, std::size_t floor = 0) {
  std::size_t start = end - 1;
  while (start > floor && end - start < 4 && is_continuation(static_cast<unsigned char>(text[start]))) --start;
  return start;
}

// The longest prefix length of `text` that does not end inside a sequence its lead byte
// announces.
inline std::size_t whole_sequences_prefix(std::string_view text) {
  for (std::size_t back = 1; back <= 4 && back <= text.size(); ++back) {
    const auto byte = static_cast<unsigned char>(text[text.size() - back]);
    if (is_continuation(byte)) continue;
    const std::size_t needed = byte < 0x80 ? 1 : byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    return needed > back ? text.size() - back : text.size();
  }
  return text.size();
}

}  // namespace mv::unicode
