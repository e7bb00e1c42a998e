/*
 * Builds, once and on first use, bit sets of the characters beyond ASCII that two PCRE2 classes
 * match, by running each compiled class over a string of every such code point, and tests texts
 * against them. pcre2_class_members yields the members, CodePointSet stores them, and char_sets
 * holds both sets. has_divergent_chars and scan_text walk a text's characters beyond ASCII and
 * look each one up.
 */
#include "platform/regex/word_chars.hpp"

#include "platform/unicode/unicode.hpp"

// The width must be defined before pcre2.h is included, so that the 8-bit names are the ones
// declared.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace mv::regex::detail {

// '_' is in \p{Pc} but ASCII, and ASCII never diverges.
const char* const kDivergentClass = "[\\p{M}\\p{Nl}\\p{No}\\p{Pc}\\x{180E}]";

namespace {

// One past the largest code point, so a set takes 0x110000 / 64 = 17408 words.
constexpr char32_t kLimit = 0x110000;

}  // namespace

std::vector<char32_t> pcre2_class_members(const std::string& all, const char* pcre2_class) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pcre2_class), PCRE2_ZERO_TERMINATED,
                                   PCRE2_UTF | PCRE2_UCP, &error, &offset, nullptr);
  if (!code) throw std::logic_error("character class does not compile");
  pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
  pcre2_match_data* data = pcre2_match_data_create(1, nullptr);
  std::vector<char32_t> members;
  PCRE2_SIZE pos = 0;
  const auto* subject = reinterpret_cast<PCRE2_SPTR>(all.data());
  // Each match is one character of the class: the loop resumes at the match's end and stops at the
  // first result that is not positive.
  while (pcre2_match(code, subject, all.size(), pos, PCRE2_NO_UTF_CHECK, data, nullptr) > 0) {
    PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data);
    char32_t c = 0;
    unicode::decode(all, ov[0], c);
    members.push_back(c);
    pos = ov[1];
  }
  pcre2_match_data_free(data);
  pcre2_code_free(code);
  return members;
}

std::string all_beyond_ascii() {
  std::string all;
  all.reserve(4 * kLimit);
  for (char32_t c = 0x80; c < kLimit; ++c) {
    // Surrogates have no UTF-8 form, so they are left out of the subject.
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    unicode::append_utf8(all, c);
  }
  return all;
}

namespace {

// One bit per code point beyond ASCII that a PCRE2 class matches.
class CodePointSet {
 public:
  CodePointSet(const std::string& all, const char* pcre2_class) : bits_(kLimit / 64, 0) {
    for (char32_t c : pcre2_class_members(all, pcre2_class)) set(c);
  }

  // For U+212A (8490), the word is 8490 / 64 = 132 and the bit is 8490 % 64 = 42.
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
  // The static is built on the first call only, which compiles both classes and matches them over
  // every code point.
  static const CharSets sets(all_beyond_ascii());
  return sets;
}

// Calls `visit` with every character beyond ASCII whose continuation bytes are all there, until
// it returns true.
template <class F>
void each_non_ascii(std::string_view text, F&& visit) {
  std::size_t i = 0;
  while (true) {
    // ASCII never diverges and folds to nothing beyond itself.
    i = unicode::skip_ascii(text, i);
    if (i >= text.size()) break;
    char32_t c = 0;
    const std::size_t len = unicode::decode_loose(text, i, c);
    if (len == 0) {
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
    // The sets are fetched only at the first character beyond ASCII, so an all-ASCII text never
    // builds them.
    if (!sets) sets = &char_sets();
    found = sets->divergent.contains(c);
    return found;
  });
  return found;
}

TextScan scan_text(std::string_view text) {
  // One pass: the characters are those each_non_ascii visits, and up to the first ill-formed
  // sequence they are the ones a check of well-formedness reads.
  TextScan scan;
  const CharSets* sets = nullptr;
  bool sets_known = false;
  std::size_t i = 0;
  while (true) {
    i = unicode::skip_ascii(text, i);
    if (i >= text.size()) break;
    scan.ascii = false;
    char32_t c = 0;
    std::size_t len = unicode::decode(text, i, c);
    if (len == 0) {
      scan.well_formed = false;
      // With both flags already set, an ill-formed sequence leaves nothing more to learn.
      if (sets_known) break;
      len = unicode::decode_loose(text, i, c);
      if (len == 0) {
        ++i;
        continue;
      }
    }
    if (!sets_known) {
      if (!sets) sets = &char_sets();
      scan.divergent = scan.divergent || sets->divergent.contains(c);
      scan.folds_to_ascii = scan.folds_to_ascii || sets->folds_to_ascii.contains(c);
      // Once both flags are set, later characters can change only well_formed, so only decoding
      // goes on.
      sets_known = scan.divergent && scan.folds_to_ascii;
      if (sets_known && !scan.well_formed) break;
    }
    i += len;
  }
  return scan;
}

}  // namespace mv::regex::detail
