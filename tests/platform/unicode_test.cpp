/*
 * Checks nfkc against fixed expectations and against utf8proc's NFKC on random texts, including
 * long runs of marks that need reordering and texts with ill-formed bytes. It then checks
 * is_valid_utf8, is_white_space, the kWhiteSpaceRanges table and trim_white_space. The random
 * texts come from fixed seeds, so every run repeats the same inputs.
 */
#include <gtest/gtest.h>

#include <utf8proc.h>

#include <cstdlib>
#include <random>
#include <string>
#include <string_view>

#include "platform/unicode/unicode.hpp"

namespace mv::unicode {
namespace {

TEST(Nfkc, NormalisesCompatibilityAndComposes) {
  struct Case {
    std::string input;
    std::string expected;
  };
  // The cases cover compatibility mappings, composition of a base with following marks, Hangul
  // jamo joining into a syllable, and three format characters that NFKC leaves alone.
  const Case cases[] = {
      {"", ""},
      {"plain ascii\r\n", "plain ascii\r\n"},
      {"\uFB01le", "file"},
      {"\uFF21\uFF22\uFF23\uFF11\uFF12\uFF1D", "ABC12="},
      {"a\u00A0b", "a b"},
      {"caf" "e\u0301", "caf\u00E9"},
      {"e\u0301e\u0301 e\u0301", "\u00E9\u00E9 \u00E9"},
      {"x\u0307\u0323", "\u1E8B\u0323"},
      {"\u1E0B\u0323", "\u1E0D\u0307"},
      {"\u1100\u1161\u11A8", "\uAC01"},
      {"\u2460 \u00B2 \u212B", "1 2 \u00C5"},
      {"sk\uFF3Flive\uFF3F", "sk_live_"},
      {"<\u0338", "\u226E"},
      {"\u200B\u00AD\u2060", "\u200B\u00AD\u2060"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(nfkc(c.input), c.expected) << c.input;
  }
}

TEST(Nfkc, PiecewiseEqualsWholeText) {
  // Only the pieces around non-ASCII characters are normalised; the result must equal the
  // normalisation of the whole text.
  const char* const alphabet[] = {"a", "e", "<", " ", "\n", "\u0301", "\u0323", "\u0338", "\u0307", "\u1100",
                                  "\u1161", "\u11A8", "\uFB01", "\uFF41", "\u00E9", "\u0928", "\u093F", "\u0CC6",
                                  "\u0CC2", "\u00A0", "\u2126"};
  // The fixed seed keeps the 2000 texts the same on every run; lengths run from 0 to 11 pieces, so
  // the empty text is among them.
  std::mt19937 rng(7);
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    int length = static_cast<int>(rng() % 12);
    for (int i = 0; i < length; ++i) text += alphabet[rng() % std::size(alphabet)];
    // utf8proc_NFKC reads up to the first NUL and returns memory that must be released with
    // std::free; no alphabet piece holds a NUL, so the whole text is seen.
    utf8proc_uint8_t* whole = utf8proc_NFKC(reinterpret_cast<const utf8proc_uint8_t*>(text.c_str()));
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(nfkc(text), reinterpret_cast<const char*>(whole)) << text;
    std::free(whole);
  }
}

std::string repeat(std::string_view unit, std::size_t n) {
  std::string s;
  s.reserve(unit.size() * n);
  for (std::size_t i = 0; i < n; ++i) s += unit;
  return s;
}

// A negative result from utf8proc is an error; it fails the test and yields an empty string rather
// than a string built with a negative length.
std::string utf8proc_nfkc(const std::string& text) {
  utf8proc_uint8_t* mapped = nullptr;
  const auto n = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(text.data()),
                              static_cast<utf8proc_ssize_t>(text.size()), &mapped,
                              static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE | UTF8PROC_COMPAT));
  EXPECT_GE(n, 0) << text;
  std::string result(reinterpret_cast<const char*>(mapped), n < 0 ? 0 : static_cast<std::size_t>(n));
  std::free(mapped);
  return result;
}

// Worked through the first case: U+0316 (220) sorts before U+0301 (230), and U+0301 then composes
// with e because only a lower class lies between, giving U+00E9 then U+0316. In the third case
// both marks are 230, so the second one stays after the composite.
TEST(Nfkc, OrdersRunsOfMarksStablyByCombiningClass) {
  // U+0327 cedilla has class 202, U+031B horn 216, U+0316 grave below and U+0323 dot below 220,
  // U+0300 grave, U+0301 acute and U+0307 dot above 230. A mark composes with the starter when no
  // mark of its class or a higher one stays between them.
  constexpr std::size_t n = 50'000;
  struct Case {
    std::string input;
    std::string expected;
  };
  // In the long cases all class 220 marks end up ahead of the class 230 ones whatever the
  // interleaving, and only the first acute joins a, leaving n - 1 behind.
  const Case cases[] = {
      {"e\u0316\u0301", "\u00E9\u0316"},
      {"e\u0301\u0316", "\u00E9\u0316"},
      {"a\u0301\u0300", "\u00E1\u0300"},
      {"a\u0300\u0301", "\u00E0\u0301"},
      {"o\u0301\u0323\u031B", "\u1EE3\u0301"},
      {"\u1E9B\u0323", "\u1E69"},
      {"\u0301\u0327\u0316", "\u0327\u0316\u0301"},
      {"a" + repeat("\u0301", n) + repeat("\u0316", n), "\u00E1" + repeat("\u0316", n) + repeat("\u0301", n - 1)},
      {"a" + repeat("\u0301\u0316", n), "\u00E1" + repeat("\u0316", n) + repeat("\u0301", n - 1)},
      {"a" + repeat("\u0316", n) + repeat("\u0301", n), "\u00E1" + repeat("\u0316", n) + repeat("\u0301", n - 1)},
      {"x" + repeat("\u0301\u0316\u0327", n), "x" + repeat("\u0327", n) + repeat("\u0316", n) + repeat("\u0301", n)},
      {repeat("\u0301", n) + repeat("\u0316", n), repeat("\u0316", n) + repeat("\u0301", n)},
      {"a" + repeat("\u0300\u0301", n) + "b" + repeat("\u0323\u0307", n),
       "\u00E0" + repeat("\u0301\u0300", n - 1) + "\u0301" + "\u1E05" + repeat("\u0323", n - 1) + repeat("\u0307", n)},
      {repeat("a\u0301\u0316 ", n), repeat("\u00E1\u0316 ", n)},
  };
  for (const auto& c : cases) {
    // EXPECT_TRUE on == limits a failure message to the first 24 bytes of input instead of
    // printing strings of 100,000 marks.
    EXPECT_TRUE(nfkc(c.input) == c.expected) << testing::PrintToString(c.input.substr(0, 24));
  }
}

TEST(Nfkc, EqualsUtf8procOnMixedMarksStartersHangulAndCompatibilityCharacters) {
  const char* const alphabet[] = {
      // starters, two of them ASCII
      "a", "o", " ", "\u00E9", "\u01A1", "\u0915", "\u0CC6", "\u0CC2", "\u0DD9", "\u0DCF", "\u0F40", "\u03B1",
      // non-starters of many classes: 1, 7, 9, 10, 103, 129, 130, 132, 202, 214, 216, 220, 230, 232, 234, 240
      "\u0334", "\u093C", "\u094D", "\u05B0", "\u0E38", "\u0F71", "\u0F72", "\u0F74", "\u0327", "\u1DCE", "\u031B",
      "\u0316", "\u0323", "\u0300", "\u0301", "\u0307", "\u0308", "\u0338", "\u0315", "\u035D", "\u0345",
      // characters that decompose into marks, or into a starter and marks
      "\u0344", "\u0F73", "\u0F75", "\u0F77", "\u0F81", "\u1E9B", "\u1E0B", "\u1EE3", "\u0958", "\u0CCB",
      // Hangul syllables and conjoining jamo
      "\uAC00", "\uAC01", "\u1100", "\u1161", "\u11A8", "\u11C2",
      // compatibility characters and singletons
      "\uFB01", "\uFF41", "\u2460", "\u00B2", "\u00A0", "\u212B", "\u2126", "\u3392", "\uFDFA", "\u2ADC",
  };
  std::mt19937 rng(13);
  for (int round = 0; round < 20'000; ++round) {
    std::string text;
    const int length = static_cast<int>(rng() % 24);
    for (int i = 0; i < length; ++i) text += alphabet[rng() % std::size(alphabet)];
    // ASSERT_EQ stops the loop at the first mismatch, so one fault yields one report with the
    // offending text.
    ASSERT_EQ(nfkc(text), utf8proc_nfkc(text)) << text;
  }
}

TEST(Nfkc, KeepsIllFormedBytesAndNormalisesAroundThem) {
  // Ill-formed bytes are copied unchanged and split the text: U+FB01 before \xFF still maps to fi,
  // e plus U+0301 after it still composes, and the truncated lead byte at the end stays.
  EXPECT_EQ(nfkc("\uFB01\xFF" "e\u0301\xC3"), "fi\xFF\u00E9\xC3");
  // An encoded surrogate is ill-formed, so its three bytes pass through untouched along with a and
  // b.
  EXPECT_EQ(nfkc("a\xED\xA0\x80" "b"), "a\xED\xA0\x80" "b");
}

// Strict validity rejects overlong forms, encoded surrogates, values above U+10FFFF, bytes F5 and
// up, and truncated sequences; the last case is built with an explicit length so its NUL byte is
// kept, and NUL counts as valid.
TEST(Utf8, StrictValidity) {
  struct Case {
    std::string bytes;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {"ascii", true},
      {"\u00E9\u20AC\U0001F600\U0010FFFF\uFFFF", true},
      {"\xC0\xAF", false},              // overlong '/'
      {"\xE0\x80\xAF", false},          // overlong
      {"\xF0\x80\x80\xAF", false},      // overlong
      {"\xED\xA0\x80", false},          // surrogate U+D800
      {"\xED\xBF\xBF", false},          // surrogate U+DFFF
      {"\xF4\x90\x80\x80", false},      // above U+10FFFF
      {"\xF5\x80\x80\x80", false},
      {"\x80", false},                  // lone continuation
      {"\xC3", false},                  // truncated
      {"abc\xE2\x82", false},           // truncated at the end
      {"\xE2\x28\xA1", false},
      {"\xFE\xFF", false},
      {std::string("a\0b", 3), true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
  }
}

// Several non-members sit right next to members, such as 0x08, 0x0E, 0x84 and 0x86, so an
// off-by-one range end fails here.
TEST(WhiteSpace, ExactlyTheWhiteSpaceSet) {
  const char32_t members[] = {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0x85, 0xA0, 0x1680, 0x2000, 0x2005,
                              0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  const char32_t others[] = {0x08, 0x0E, 0x1C, 0x1F, 0x21, 0x84, 0x86, 0xAD, 0x180E, 0x200B, 0x200D,
                             0x2060, 0xFEFF, 0x3001, 0x1F600};
  for (char32_t c : members) EXPECT_TRUE(is_white_space(c)) << std::hex << static_cast<unsigned>(c);
  for (char32_t c : others) EXPECT_FALSE(is_white_space(c)) << std::hex << static_cast<unsigned>(c);
}

// The table that readers outside this unit take: ascending, disjoint, and exactly the 25
// White_Space code points.
TEST(WhiteSpace, RangesAreTheSetInOrder) {
  std::u32string members;
  char32_t next = 0;
  // With next = hi + 2 each range must start at least two past the previous end, so ranges neither
  // overlap nor touch; after 0x09 to 0x0D, the next range could start no earlier than 0x0F.
  for (const auto& [lo, hi] : kWhiteSpaceRanges) {
    EXPECT_LE(next, lo);
    EXPECT_LE(lo, hi);
    for (char32_t c = lo; c <= hi; ++c) members += c;
    next = hi + 2;
  }
  // The 25 code points in order; U+2000 to U+200A account for eleven of them.
  EXPECT_EQ(members, std::u32string(U"\x0009\x000A\x000B\x000C\x000D\x0020\x0085\x00A0\x1680\x2000\x2001\x2002"
                                    U"\x2003\x2004\x2005\x2006\x2007\x2008\x2009\x200A\x2028\x2029\x202F"
                                    U"\x205F\x3000"));
}

TEST(WhiteSpace, Trim) {
  struct Case {
    std::string input;
    std::string expected;
  };
  // Trimming removes White_Space only at the ends; U+200B is not White_Space and stays, and
  // ill-formed bytes are kept while the spaces around \xFF still go.
  const Case cases[] = {
      {"", ""},
      {" \t\n", ""},
      {"  Email ", "Email"},
      {"\u00A0\u3000name\u2028\u0085", "name"},
      {"\u200Bname\u200B", "\u200Bname\u200B"},
      {" a b ", "a b"},
      {" \xFF ", "\xFF"},
      {"x\xC2", "x\xC2"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trim_white_space(c.input), c.expected) << c.input;
  }
}

}  // namespace
}  // namespace mv::unicode
