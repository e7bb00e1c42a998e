/*
 * Checks the UTF-8 primitives: strict and loose decoding, encoding, lead-byte lengths, skipping
 * ASCII, and finding sequence starts and the longest prefix of whole sequences.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/unicode/utf8.hpp"

namespace mv::unicode {
namespace {

// Each row: bytes, the strict length and code point, the loose length and code point.
struct DecodeCase {
  std::string_view bytes;
  std::size_t strict_length;
  char32_t strict_cp;
  std::size_t loose_length;
  char32_t loose_cp;
};

// Loose decoding takes overlong forms, encoded surrogates and 0x110000 as long as the bytes have
// the lead-and-continuation shape, but like strict decoding it refuses C0, C1, F5, truncated input
// and a bad continuation; a length of 0 means refused.
TEST(Utf8Decode, StrictRefusesWhatLooseTakes) {
  const DecodeCase cases[] = {
      {"A", 1, U'A', 1, U'A'},
      {"\xC3\xA9", 2, 0xE9, 2, 0xE9},
      {"\xE2\x80\x8B", 3, 0x200B, 3, 0x200B},
      {"\xF0\x9F\x98\x80", 4, 0x1F600, 4, 0x1F600},
      {"\xC1\xBF", 0, 0, 0, 0},                    // C0 and C1 start nothing
      {"\xE0\x80\x8B", 0, 0, 3, 0x0B},             // overlong
      {"\xF0\x82\x80\x8B", 0, 0, 4, 0x200B},       // overlong
      {"\xED\xA0\x80", 0, 0, 3, 0xD800},           // surrogate
      {"\xF4\x90\x80\x80", 0, 0, 4, 0x110000},     // beyond U+10FFFF
      {"\xF5\x80\x80\x80", 0, 0, 0, 0},            // F5 starts nothing
      {"\xE2\x80", 0, 0, 0, 0},                    // truncated
      {"\xE2\x41\x80", 0, 0, 0, 0},                // not a continuation
      {"\x80", 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    char32_t cp = 0;
    EXPECT_EQ(decode(c.bytes, 0, cp), c.strict_length) << testing::PrintToString(c.bytes);
    if (c.strict_length) {
      EXPECT_EQ(cp, c.strict_cp);
    }
    EXPECT_EQ(well_formed_length(c.bytes, 0), c.strict_length);
    cp = 0;
    EXPECT_EQ(decode_loose(c.bytes, 0, cp), c.loose_length) << testing::PrintToString(c.bytes);
    if (c.loose_length) {
      EXPECT_EQ(cp, c.loose_cp);
    }
  }
}

TEST(Utf8Encode, AppendsEachLengthAndDecodesBack) {
  for (char32_t cp : {U'\0', U'z', char32_t{0x7F}, char32_t{0x80}, char32_t{0x7FF}, char32_t{0x800},
                      char32_t{0xFFFD}, char32_t{0x10000}, char32_t{0x10FFFF}}) {
    std::string out = "x";
    append_utf8(out, cp);
    char32_t back = 0;
    // Decoding from offset 1 must consume every byte after the "x"; the values sit on each side of
    // the one-, two-, three- and four-byte boundaries.
    ASSERT_EQ(decode(out, 1, back), out.size() - 1);
    EXPECT_EQ(back, cp);
  }
  std::string out;
  append_utf8(out, 0x20AC);
  EXPECT_EQ(out, "\xE2\x82\xAC");
}

TEST(Utf8Lengths, LeadBytes) {
  const std::pair<unsigned char, std::size_t> cases[] = {
      {0x41, 1}, {0x80, 1}, {0xC1, 1}, {0xC2, 2}, {0xDF, 2}, {0xE0, 3}, {0xEF, 3}, {0xF0, 4}, {0xF4, 4}, {0xF5, 1},
  };
  // Bytes that cannot start a sequence get length 1, so a scan that advances by this length always
  // moves forward.
  for (auto [lead, length] : cases) EXPECT_EQ(lead_length(lead), length) << int(lead);
}

TEST(Utf8Boundaries, SkipAsciiAndSequenceEnds) {
  EXPECT_EQ(skip_ascii("", 0), 0u);
  EXPECT_EQ(skip_ascii("abcdefghijklmnop\xC3\xA9", 0), 16u);
  EXPECT_EQ(skip_ascii("ab\xC3\xA9", 3), 3u);
  EXPECT_EQ(skip_ascii("abc", 1), 3u);
  // The first byte beyond ASCII at every place within and across words of eight and blocks of
  // sixty-four.
  for (std::size_t at = 0; at < 200; ++at) {
    std::string text(200, 'a');
    text[at] = '\xE9';
    if (at + 1 < text.size()) text[at + 1] = '\x80';
    for (std::size_t from = 0; from <= at; ++from) EXPECT_EQ(skip_ascii(text, from), at) << at << " " << from;
  }

  EXPECT_EQ(last_sequence_start("a\xE2\x82\xAC", 4), 1u);
  EXPECT_EQ(last_sequence_start("a\xE2\x82\xAC", 4, 2), 2u);
  // From the end of five continuation bytes the search goes back four bytes and stops at 1, since
  // no sequence is longer than four bytes.
  EXPECT_EQ(last_sequence_start("\x80\x80\x80\x80\x80", 5), 1u);

  // A trailing incomplete sequence is cut off, but stray continuation bytes with no lead are kept
  // whole.
  const std::pair<std::string_view, std::size_t> prefixes[] = {
      {"", 0}, {"ab", 2}, {"a\xE2\x82", 1}, {"a\xE2\x82\xAC", 4}, {"a\xF0\x9F\x98", 1}, {"\x80\x80", 2}, {"a\xC0", 1},
  };
  for (auto [text, length] : prefixes) EXPECT_EQ(whole_sequences_prefix(text), length) << testing::PrintToString(text);
}

}  // namespace
}  // namespace mv::unicode
