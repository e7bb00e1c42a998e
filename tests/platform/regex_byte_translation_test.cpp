/*
 * Checks byte_translation, which turns a pattern over characters into one over bytes, or gives
 * nothing. Inside a class, members above U+00FF are dropped and ranges are cut at \x{ff}; a
 * negated class of only such members becomes every byte. A character above U+00FF outside a class
 * gives nothing, and so do a class left empty, raw non-ASCII text, the \Q and \N cases, a reversed
 * range and an unclosed class.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/regex/byte_translation.hpp"

namespace mv::regex::detail {
namespace {

TEST(ByteTranslation, ClassesLoseWhatIsBeyondLatin1AndTheRestStays) {
  struct Case {
    const char* pattern;
    std::optional<std::string> bytes;
  };
  const Case cases[] = {
      {R"(a(?i:bc)+\d\s\b$)", R"(a(?i:bc)+\d\s\b$)"},
      {R"([^\S\n\r\x0B\x0C\x{85}\x{2028}\x{2029}])", R"([^\S\n\r\x0B\x0C\x{85}])"},
      {R"([a-\x{2000}])", R"([a-\x{ff}])"},
      {R"([\x{100}-\x{200}b])", R"([b])"},
      {R"([^\x{2028}\x{2029}]x)", R"([\x{0}-\x{ff}]x)"},
      {R"([]a\x{300}])", R"([]a])"},
      {R"([[:alpha:]\x{100}_])", R"([[:alpha:]_])"},
      {R"([\]\x{300}-])", R"([\]-])"},
      {R"(\p{L}[\p{L}\x{300}]\x{e9})", R"(\p{L}[\p{L}]\x{e9})"},
      {R"(\[\x{2028}\])", std::nullopt},  // beyond U+00FF outside a class
      {R"([\x{2028}])", std::nullopt},    // a class of nothing else
      {"\xC3\xA9", std::nullopt},         // a character beyond ASCII as written
      {R"(\Q[\x{2028}]\E)", std::nullopt},
      {R"(\N{U+41})", std::nullopt},
      {R"([\x{300}-a])", std::nullopt},  // out of order
      {R"([ab)", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(byte_translation(c.pattern), c.bytes) << c.pattern;
  }
}

}  // namespace
}  // namespace mv::regex::detail
