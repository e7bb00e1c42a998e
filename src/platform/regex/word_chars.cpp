#include "platform/regex/word_chars.hpp"

#include "platform/unicode/unicode.hpp"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace mv::regex::detail {

// '_' is in \p{Pc} but ASCII, and ASCII never diverges.
const char* const kDivergentClass = "[\\p{M}\\p{Nl}\\p{No}\\p{Pc}\\x{180E}]";

namespace {

constexpr char32_t kLimit = 0x110000;

void append_utf8(std::string& s, char32_t c) {
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string all_beyond_ascii() {
  std::string all;
  all.reserve(4 * kLimit);
  for (char32_t c = 0x80; c < kLimit; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    append_utf8(all, c);
  }
  return all;
}

char32_t decode_at(const std::string& s, std::size_t i) {
  auto b = [&](std::size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(s[i + k])); };
  if (b(0) < 0xE0) return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
  if (b(0) < 0xF0) return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
  return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
}

// One bit per code point beyond ASCII that a PCRE2 class matches, taken from PCRE2's own
// property and case tables so that it agrees with the engine whatever Unicode version it was
// built with.
class CodePointSet {
 public:
  CodePointSet(const std::string& all, const char* pcre2_class) : bits_(kLimit / 64, 0) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pcre2_class), PCRE2_ZERO_TERMINATED,
                                     PCRE2_UTF | PCRE2_UCP, &error, &offset, nullptr);
    if (!code) throw std::logic_error("character class does not compile");
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
    pcre2_match_data* data = pcre2_match_data_create(1, nullptr);
    PCRE2_SIZE pos = 0;
    const auto* subject = reinterpret_cast<PCRE2_SPTR>(all.data());
    while (pcre2_match(code, subject, all.size(), pos, PCRE2_NO_UTF_CHECK, data, nullptr) > 0) {
      PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data);
      set(decode_at(all, ov[0]));
      pos = ov[1];
    }
    pcre2_match_data_free(data);
    pcre2_code_free(code);
  }

  bool contains(char32_t c) const { return c < kLimit && (bits_[c / 64] >> (c % 64)) & 1; }

 private:
  std::vector<std::uint64_t> bits_;

  void set(char32_t c) { bits_[c / 64] |= std::uint64_t{1} << (c % 64); }
};

struct CharSets {
  CodePointSet divergent;
  CodePointSet folds_to_ascii;
  explicit CharSets(const std::string& all)
      : divergent(all, kDivergentClass), folds_to_ascii(all, "(?i)[a-z]") {}
};

const CharSets& char_sets() {
  static const CharSets sets(all_beyond_ascii());
  return sets;
}

bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Calls `visit` with every well-formed character beyond ASCII until it returns true.
template <class F>
void each_non_ascii(std::string_view text, F&& visit) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    // ASCII never diverges and folds to nothing beyond itself; skip it eight bytes at a time.
    while (i + 8 <= n) {
      std::uint64_t word;
      std::memcpy(&word, p + i, 8);
      if (word & 0x8080808080808080ULL) break;
      i += 8;
    }
    if (i >= n) break;
    unsigned char b = p[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    char32_t c = 0;
    std::size_t len = 0;
    if (b >= 0xC2 && b <= 0xDF && i + 1 < n && is_continuation(p[i + 1])) {
      c = ((b & 0x1F) << 6) | (p[i + 1] & 0x3F);
      len = 2;
    } else if (b >= 0xE0 && b <= 0xEF && i + 2 < n && is_continuation(p[i + 1]) && is_continuation(p[i + 2])) {
      c = ((b & 0x0F) << 12) | ((p[i + 1] & 0x3F) << 6) | (p[i + 2] & 0x3F);
      len = 3;
    } else if (b >= 0xF0 && b <= 0xF4 && i + 3 < n && is_continuation(p[i + 1]) && is_continuation(p[i + 2]) &&
               is_continuation(p[i + 3])) {
      c = ((b & 0x07) << 18) | ((p[i + 1] & 0x3F) << 12) | ((p[i + 2] & 0x3F) << 6) | (p[i + 3] & 0x3F);
      len = 4;
    } else {
      ++i;
      continue;
    }
    if (visit(c)) return;
    i += len;
  }
}

}  // namespace

bool has_divergent_chars(std::string_view text) {
  bool found = false;
  const CharSets* sets = nullptr;
  each_non_ascii(text, [&](char32_t c) {
    if (!sets) sets = &char_sets();
    found = sets->divergent.contains(c);
    return found;
  });
  return found;
}

TextScan scan_text(std::string_view text) {
  TextScan scan;
  scan.well_formed = unicode::is_valid_utf8(text);
  const CharSets* sets = nullptr;
  each_non_ascii(text, [&](char32_t c) {
    if (!sets) sets = &char_sets();
    scan.divergent = scan.divergent || sets->divergent.contains(c);
    scan.folds_to_ascii = scan.folds_to_ascii || sets->folds_to_ascii.contains(c);
    return scan.divergent && scan.folds_to_ascii;
  });
  return scan;
}

}  // namespace mv::regex::detail
