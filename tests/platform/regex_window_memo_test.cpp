#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/builtin_rules.hpp"
#include "platform/regex/regex.hpp"
#include "platform/regex/regex_access.hpp"
#include "platform/regex/window_memo.hpp"
#include "support/compile_ok.hpp"
#include "support/corpora.hpp"

namespace mv::regex {
namespace {

using test::compile_ok;

using detail::RegexAccess;
using detail::WindowMemo;

constexpr std::size_t npos = static_cast<std::size_t>(-1);

TEST(WindowMemo, RecallsOnlyAnswersKeptForTheSameBytesAndShape) {
  WindowMemo memo;
  for (int i = 0; i < 16; ++i) EXPECT_FALSE(memo.wanted());
  EXPECT_TRUE(memo.wanted());

  WindowMemo::Key key;
  EXPECT_FALSE(WindowMemo::key_of("12\u00E934", 1, key));
  EXPECT_FALSE(WindowMemo::key_of(std::string(WindowMemo::kLongest + 1, '1'), 1, key));
  ASSERT_TRUE(WindowMemo::key_of(std::string(WindowMemo::kLongest, '1'), 1, key));

  const std::string bytes = "\n2026-12-16 00:";
  ASSERT_TRUE(WindowMemo::key_of(bytes, 3, key));
  detail::Spans spans;
  EXPECT_EQ(memo.recall(key, 0, spans, 2), WindowMemo::Answer::unknown);
  memo.remember(key, WindowMemo::Answer::match, 100, {100, 114, 101, 113, npos, npos}, 2);
  EXPECT_EQ(memo.recall(key, 7, spans, 2), WindowMemo::Answer::match);
  EXPECT_EQ(spans, (detail::Spans{7, 21, 8, 20, npos, npos}));

  WindowMemo::Key other;
  ASSERT_TRUE(WindowMemo::key_of(bytes, 4, other));
  EXPECT_EQ(memo.recall(other, 0, spans, 2), WindowMemo::Answer::unknown);
  ASSERT_TRUE(WindowMemo::key_of("\n2026-12-16 01:", 3, other));
  EXPECT_EQ(memo.recall(other, 0, spans, 2), WindowMemo::Answer::unknown);
  memo.remember(other, WindowMemo::Answer::no_match, 0, {}, 2);
  EXPECT_EQ(memo.recall(other, 0, spans, 2), WindowMemo::Answer::no_match);
}

// Every match with the place of each of its groups.
std::vector<std::size_t> spans_of(const Regex& re, std::string_view text, bool plain) {
  std::vector<std::size_t> out;
  auto visit = [&](const Match& m) {
    for (std::size_t g = 0; g < m.size(); ++g) {
      const auto group = m.group(g);
      out.push_back(group ? static_cast<std::size_t>(group->data() - text.data()) : npos);
      out.push_back(group ? group->size() : npos);
    }
    return true;
  };
  if (plain) RegexAccess::for_each_match(re, RegexAccess::engine_for(re, text), text, visit);
  else re.for_each_match(text, visit);
  return out;
}

// Texts that repeat the same few stretches many times, so that windows are recalled, with what
// may change a search's answer around them: the byte before (a letter, a line feed, a character
// beyond ASCII), the start and end of the text, and matches that reach past their run.
TEST(RegexWindowMemo, RecalledWindowsFindWhatPlainSearchesFind) {
  std::vector<std::string> patterns = {
      R"(\b\d{3}[- ]\d{3}\b)",
      R"(\B\d{3}[- ]\d{3})",
      R"((?m)(?:^|[a-z])\d{3}-\d{3})",
      R"((?:^|[a-z])\d{3}-\d{3})",
      R"(\d{3}-\d{3}(?:$|x))",
      R"((?m)\d{3}-\d{3}$)",
      R"((\d{3})(-)?(\d{3})([a-z]+)?)",
      R"(\d{2}(?:[ -]\d{2}){2,}[a-z]*)",
  };
  for (const auto& rule : engine::builtin_rules()) {
    if (RegexAccess::prefilter_plan(compile_ok(rule.pattern)).starts_with("run:")) patterns.push_back(rule.pattern);
  }
  for (const auto& pattern : patterns) {
    EXPECT_TRUE(RegexAccess::prefilter_plan(compile_ok(pattern)).starts_with("run:")) << pattern;
  }
  static constexpr std::string_view parts[] = {
      "123-456", "123 456", "12-34-56", "123456", "2026-12-16 00", "+41 44 668 18 00", "(12) 34 56",
      "4111 1111 1111 1111", "192.168.1.1", "\n", " ", "a", "x", "T", "-", ":", "\u00E9", "\u0661", "\u00A0"};
  std::vector<std::string> texts;
  for (const char* stretch : {"123-456\n", "a123-456 ", "\u00E9123-456 ", "123-456x", " 2026-12-16 00:"}) {
    std::string text;
    for (int i = 0; i < 40; ++i) text += stretch;
    texts.push_back(text);
    texts.push_back(text + "123-456");
  }
  corpora::Random rng(41);
  for (int i = 0; i < 300; ++i) {
    std::string text;
    // Few pieces, so that they come again.
    const std::size_t kinds = 2 + rng.below(4);
    std::vector<std::string_view> chosen;
    for (std::size_t k = 0; k < kinds; ++k) chosen.push_back(rng.pick(parts));
    const std::size_t n = 40 + rng.below(400);
    for (std::size_t k = 0; k < n; ++k) text += chosen[rng.below(kinds)];
    texts.push_back(std::move(text));
  }
  for (const auto& pattern : patterns) {
    const Regex re = compile_ok(pattern);
    for (const auto& text : texts) {
      ASSERT_EQ(spans_of(re, text, false), spans_of(re, text, true)) << pattern << " on " << text.substr(0, 200);
    }
  }
}

}  // namespace
}  // namespace mv::regex
