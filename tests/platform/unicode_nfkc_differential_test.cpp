// NFKC with its quick check against utf8proc's normalisation of each well-formed run of a text,
// on random texts, on every character's decomposition and on the benchmark corpora.

#include <gtest/gtest.h>

#include <utf8proc.h>

#include <cstdlib>
#include <random>
#include <string>
#include <string_view>

#include "platform/unicode/unicode.hpp"
#include "support/corpora.hpp"

namespace mv::unicode {
namespace {

constexpr auto nfkc_options = static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE | UTF8PROC_COMPAT);

std::string utf8proc_nfkc(std::string_view text) {
  if (text.empty()) return {};
  utf8proc_uint8_t* mapped = nullptr;
  const auto n = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(text.data()),
                              static_cast<utf8proc_ssize_t>(text.size()), &mapped, nfkc_options);
  EXPECT_GE(n, 0);
  std::string result(reinterpret_cast<const char*>(mapped), n < 0 ? 0 : static_cast<std::size_t>(n));
  std::free(mapped);
  return result;
}

// Ill-formed bytes as they are, each well-formed run between them normalised on its own.
std::string expected_nfkc(std::string_view text) {
  std::string out;
  std::size_t run = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    if (const std::size_t len = well_formed_length(text, i)) {
      i += len;
      continue;
    }
    out += utf8proc_nfkc(text.substr(run, i - run));
    out += text[i];
    run = ++i;
  }
  return out + utf8proc_nfkc(text.substr(run));
}

void expect_same(const std::string& text) {
  const std::string expected = expected_nfkc(text);
  ASSERT_TRUE(nfkc(text) == expected) << testing::PrintToString(text.substr(0, 80));
  const std::size_t stable = nfkc_stable_prefix(text);
  ASSERT_LE(stable, text.size());
  ASSERT_EQ(expected.compare(0, stable, text, 0, stable), 0) << testing::PrintToString(text.substr(0, 80));
  std::string rest;
  nfkc_append(std::string_view(text).substr(stable), rest);
  ASSERT_TRUE(text.substr(0, stable) + rest == expected) << testing::PrintToString(text.substr(0, 80));
}

TEST(NfkcStablePrefix, EndsAtTheStarterBeforeTheFirstCharacterThatMayChange) {
  struct Case {
    std::string text;
    std::size_t prefix;
  };
  const Case cases[] = {
      {"", 0},
      {"plain ascii", 11},
      {"Z\u00FCrich \u6771\u4EAC \U0001F600 \uD55C\uAD6D", 26},
      {"caf\u00E9", 5},
      {"cafe\u0301", 3},
      {"\u0301", 0},
      {"\uFB01le", 0},
      {"ab\uFF21", 1},
      {"\u1100\u1161", 0},
      {"\uAC00\u11A8", 0},
      {"\u0915\u094D\u0937", 9},
      {"x\u0334\u0316", 5},
      {"x\u0316\u0334", 0},
      {"\u00E9\u0316", 0},
      {"\xFF\u0316\u0301", 1},
      {"x\xFF" "a\u0301", 2},
      {"x\xFF\u0301", 2},
      {"\xC3", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(nfkc_stable_prefix(c.text), c.prefix) << testing::PrintToString(c.text);
}

TEST(NfkcDifferential, RandomTextsOfStartersMarksCompatibilityCharactersAndIllFormedBytes) {
  const char* const alphabet[] = {
      "a", "e", "o", "<", " ", "\n", "1",
      // starters beyond ASCII of two, three and four bytes, some of them composites
      "\u00E9", "\u00FC", "\u0416", "\u03B1", "\u6771", "\u30C7", "\uD55C", "\U0001F600", "\u0915", "\u0CC6", "\u0DD9",
      // marks of several classes, and characters that decompose into marks
      "\u0301", "\u0300", "\u0316", "\u0323", "\u0327", "\u0338", "\u093C", "\u094D", "\u0344", "\u0F73", "\u0CC2",
      "\u0DCF", "\u0CD5", "\u093F", "\u0334", "\u05B0", "\u0E38", "\u0F71", "\u1DCE",
      // Hangul syllables and conjoining jamo, the vowel just before the trailing consonants among them
      "\uAC00", "\uAC01", "\u1100", "\u1161", "\u11A7", "\u11A8", "\u11C2",
      // compatibility characters and singletons
      "\uFB01", "\uFF21", "\u2460", "\u00B2", "\u00A0", "\u212B", "\u2126", "\u3392", "\uFDFA", "\u1E9B",
      // ill-formed: lone bytes, a truncated sequence, a surrogate, an overlong form, beyond U+10FFFF
      "\xFF", "\xC3", "\x80", "\xE6\x9D", "\xED\xA0\x80", "\xC0\xAF", "\xF4\x90\x80\x80"};
  std::mt19937 rng(29);
  for (int round = 0; round < 40'000; ++round) {
    std::string text;
    const int length = static_cast<int>(rng() % 20);
    for (int i = 0; i < length; ++i) text += alphabet[rng() % std::size(alphabet)];
    expect_same(text);
  }
}

TEST(NfkcDifferential, EveryDecompositionWrittenOut) {
  // A character that composes with the one before it is the second half of some character's
  // canonical decomposition; written out, each decomposition must compose again as in utf8proc.
  utf8proc_int32_t buffer[32];
  for (const auto options : {static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_DECOMPOSE), nfkc_options}) {
    for (char32_t c = 0x80; c < 0x110000; ++c) {
      if (c >= 0xD800 && c <= 0xDFFF) continue;
      const auto n = utf8proc_decompose_char(static_cast<utf8proc_int32_t>(c), buffer, 32, options, nullptr);
      ASSERT_GT(n, 0);
      if (n == 1 && buffer[0] == static_cast<utf8proc_int32_t>(c)) continue;
      std::string text = "x";
      for (utf8proc_ssize_t k = 0; k < n; ++k) append_utf8(text, static_cast<char32_t>(buffer[k]));
      text += "\u0301 ";
      expect_same(text);
    }
  }
}

TEST(NfkcDifferential, BenchmarkCorpora) {
  expect_same(corpora::mixed_log(21, 200'000, true));
  expect_same(corpora::mixed_log(22, 100'000));
  expect_same(corpora::csv_export(23, 100'000));
}

}  // namespace
}  // namespace mv::unicode
