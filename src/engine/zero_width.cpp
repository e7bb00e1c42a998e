#include "engine/zero_width.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/unicode/utf8.hpp"

namespace mv::engine {

namespace {

constexpr std::size_t npos = std::string_view::npos;

// Every byte that starts a sequence the loose decoder reads as one of `chars`: the shortest
// form's lead and the leads of the longer, overlong forms.
std::vector<unsigned char> lead_bytes(std::span<const char32_t> chars) {
  std::vector<unsigned char> leads;
  auto add = [&](unsigned lead) {
    const auto byte = static_cast<unsigned char>(lead);
    if (std::find(leads.begin(), leads.end(), byte) == leads.end()) leads.push_back(byte);
  };
  for (const char32_t cp : chars) {
    if (cp >= 0x80 && cp <= 0x7FF) add(0xC0 | (cp >> 6));
    if (cp <= 0xFFFF) add(0xE0 | (cp >> 12));
    if ((0xF0 | (cp >> 18)) <= 0xF4) add(0xF0 | (cp >> 18));
  }
  return leads;
}

// The next occurrence of any of a few bytes, all of them looked for in one pass.
class NextOf {
 public:
  NextOf(std::string_view text, const std::vector<unsigned char>& bytes) : text_(text) {
    for (const unsigned char b : bytes) wanted_[b] = true;
#if defined(__SSE2__)
    by_vectors_ = !bytes.empty() && bytes.size() <= kVectors;
    // Fewer bytes than vectors: the first fills the rest.
    for (std::size_t k = 0; by_vectors_ && k < kVectors; ++k) {
      vectors_[k] = _mm_set1_epi8(static_cast<char>(bytes[k < bytes.size() ? k : 0]));
    }
#endif
  }

  std::size_t at_or_after(std::size_t from) const {
    const auto* p = reinterpret_cast<const unsigned char*>(text_.data());
    const std::size_t n = text_.size();
    std::size_t i = from;
#if defined(__SSE2__)
    if (by_vectors_) {
      const auto hits = [&](std::size_t k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
        return _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, vectors_[0]), _mm_cmpeq_epi8(v, vectors_[1])),
                            _mm_or_si128(_mm_cmpeq_epi8(v, vectors_[2]), _mm_cmpeq_epi8(v, vectors_[3])));
      };
      for (; i + 64 <= n; i += 64) {
        const __m128i any = _mm_or_si128(_mm_or_si128(hits(i), hits(i + 16)), _mm_or_si128(hits(i + 32), hits(i + 48)));
        if (_mm_movemask_epi8(any) != 0) break;
      }
      for (; i + 16 <= n; i += 16) {
        if (const auto found = static_cast<unsigned>(_mm_movemask_epi8(hits(i)))) {
          return i + static_cast<std::size_t>(std::countr_zero(found));
        }
      }
    }
#endif
    for (; i < n; ++i) {
      if (wanted_[p[i]]) return i;
    }
    return npos;
  }

 private:
  std::string_view text_;
  std::array<bool, 256> wanted_{};
#if defined(__SSE2__)
  static constexpr std::size_t kVectors = 4;
  __m128i vectors_[kVectors] = {};
  bool by_vectors_ = false;
#endif
};

}  // namespace

bool strip_zero_width_into(std::string_view text, std::span<const char32_t> chars, std::string& out) {
  const std::size_t first_beyond_ascii = unicode::skip_ascii(text, 0);
  const bool non_ascii = first_beyond_ascii < text.size();
  std::size_t run_start = 0;
  if (non_ascii) {
    // Only a byte that can start one of the characters needs a look (none is ASCII); bytes that
    // start no sequence are kept as they are.
    const NextOf leads(text, lead_bytes(chars));
    for (std::size_t i = leads.at_or_after(first_beyond_ascii); i != npos;) {
      char32_t cp = 0;
      const std::size_t length = unicode::decode_loose(text, i, cp);
      if (length != 0 && std::find(chars.begin(), chars.end(), cp) != chars.end()) {
        out.append(text.substr(run_start, i - run_start));
        run_start = i + length;
        i = leads.at_or_after(i + length);
      } else {
        i = leads.at_or_after(i + 1);
      }
    }
  }
  out.append(text.substr(run_start));
  return non_ascii;
}

std::string strip_zero_width(std::string_view text, std::span<const char32_t> chars) {
  std::string out;
  out.reserve(text.size());
  strip_zero_width_into(text, chars, out);
  return out;
}

}  // namespace mv::engine
