#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "platform/regex/regex.hpp"
#include "support/compile_ok.hpp"

namespace mv::regex {
namespace {

using test::compile_ok;

std::string random_text(std::mt19937_64& rng, std::size_t size) {
  static constexpr std::string_view alphabet = "aab b\nc";
  std::string out;
  for (std::size_t i = 0; i < size; ++i) out.push_back(alphabet[rng() % alphabet.size()]);
  return out;
}

// Writing the new text over the old gives what a copy gives, whether the pieces are shorter,
// longer or both, the room is tight or ample, and the matches are few or dense.
TEST(RegexSplice, ReplacingInPlaceGivesTheTextACopyGives) {
  const struct {
    const char* pattern;
    const char* replacement;
  } cases[] = {
      {"a+", ""},        {"a+", "X"},         {"a", "XYZ"},       {"b", "b"},       {"(a)(b?)", "$2$1$1"},
      {"a*", "-"},       {"^a|c$", "QQ"},     {"(?m)^b", ""},     {"\\s+", "  "},   {"[abc]+", "<SECRET>"},
      {"c", "cc"},       {"ab|ba", "$0"},     {"a|b", "bb"},
  };
  std::mt19937_64 rng(11);
  for (const auto& c : cases) {
    const Regex re = compile_ok(c.pattern);
    for (const std::size_t size : {0, 1, 7, 64, 300, 5000}) {
      for (const std::size_t room : {std::size_t{0}, size / 16 + 8, size * 3}) {
        const std::string before = random_text(rng, size);
        std::uint64_t expected_count = 0;
        const std::string expected = re.replace_all(before, c.replacement, &expected_count);
        std::string text;
        text.reserve(size + room);
        text = before;
        std::string spare;
        TextFacts facts;
        const auto replaced = re.replace_all_in(text, c.replacement, spare, facts);
        EXPECT_EQ(text, expected) << c.pattern << " on " << before;
        EXPECT_EQ(replaced.count, expected_count) << c.pattern;
        EXPECT_EQ(replaced.changed, expected != before) << c.pattern << " on " << before;
      }
    }
  }
}

TEST(RegexSplice, AChangeThatFitsTakesNoSecondBuffer) {
  const Regex re = compile_ok("secret=\\w+");
  std::string text(std::size_t{1} << 16, '.');
  for (std::size_t at = 100; at + 40 < text.size(); at += 4000) text.replace(at, 18, "secret=abcdefghijk");
  text.reserve(text.size() + 64);
  const char* data = text.data();
  std::string spare;
  TextFacts facts;
  ASSERT_TRUE(re.replace_all_in(text, "<SECRET>", spare, facts).changed);
  EXPECT_EQ(text.data(), data);
  EXPECT_EQ(spare.capacity(), std::string().capacity());
  EXPECT_EQ(text.find("secret="), std::string::npos);
}

TEST(RegexSplice, ATextThatOutgrowsItsRoomIsWrittenThroughTheSpare) {
  const Regex re = compile_ok("a");
  std::string text = "xaxax";
  text.shrink_to_fit();
  std::string spare;
  TextFacts facts;
  ASSERT_TRUE(re.replace_all_in(text, std::string(64, 'A'), spare, facts).changed);
  EXPECT_EQ(text, "x" + std::string(64, 'A') + "x" + std::string(64, 'A') + "x");
}

}  // namespace
}  // namespace mv::regex
