#include <gtest/gtest.h>

#include <utf8proc.h>

#include <cstdlib>
#include <random>
#include <string>

#include "platform/unicode/unicode.hpp"

namespace mv::unicode {
namespace {

TEST(Nfkc, NormalisesCompatibilityAndComposes) {
  struct Case {
    std::string input;
    std::string expected;
  };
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
  std::mt19937 rng(7);
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    int length = static_cast<int>(rng() % 12);
    for (int i = 0; i < length; ++i) text += alphabet[rng() % std::size(alphabet)];
    utf8proc_uint8_t* whole = utf8proc_NFKC(reinterpret_cast<const utf8proc_uint8_t*>(text.c_str()));
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(nfkc(text), reinterpret_cast<const char*>(whole)) << text;
    std::free(whole);
  }
}

TEST(Nfkc, KeepsIllFormedBytesAndNormalisesAroundThem) {
  EXPECT_EQ(nfkc("\uFB01\xFF" "e\u0301\xC3"), "fi\xFF\u00E9\xC3");
  EXPECT_EQ(nfkc("a\xED\xA0\x80" "b"), "a\xED\xA0\x80" "b");
}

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

TEST(WhiteSpace, ExactlyTheWhiteSpaceSet) {
  const char32_t members[] = {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0x85, 0xA0, 0x1680, 0x2000, 0x2005,
                              0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  const char32_t others[] = {0x08, 0x0E, 0x1C, 0x1F, 0x21, 0x84, 0x86, 0xAD, 0x180E, 0x200B, 0x200D,
                             0x2060, 0xFEFF, 0x3001, 0x1F600};
  for (char32_t c : members) EXPECT_TRUE(is_white_space(c)) << std::hex << static_cast<unsigned>(c);
  for (char32_t c : others) EXPECT_FALSE(is_white_space(c)) << std::hex << static_cast<unsigned>(c);
}

TEST(WhiteSpace, Trim) {
  struct Case {
    std::string input;
    std::string expected;
  };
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
