#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/rule.hpp"

namespace mv::engine {
namespace {

Rule rule(std::string name, std::string pattern, std::uint32_t priority = 0, bool case_insensitive = false) {
  return Rule{std::move(name), std::move(pattern), "<SECRET>", case_insensitive, priority};
}

struct Compiled {
  std::vector<CompiledRule> rules;
  std::string stderr_text;
};

Compiled compile_capturing(std::vector<Rule> rules) {
  testing::internal::CaptureStderr();
  auto compiled = compile_rules(std::move(rules));
  return {std::move(compiled), testing::internal::GetCapturedStderr()};
}

std::vector<std::pair<std::string, std::uint32_t>> names_and_priorities(const std::vector<CompiledRule>& rules) {
  std::vector<std::pair<std::string, std::uint32_t>> out;
  for (const auto& r : rules) out.emplace_back(r.name, r.priority);
  return out;
}

TEST(CompileRules, SortsByPriorityStablyAfterZeroBecomesFifty) {
  struct Case {
    const char* what;
    std::vector<Rule> input;
    std::vector<std::pair<std::string, std::uint32_t>> expected;
  };
  const Case cases[] = {
      {"51, 0, 49",
       {rule("a", "a", 51), rule("b", "b", 0), rule("c", "c", 49)},
       {{"c", 49}, {"b", 50}, {"a", 51}}},
      {"ties keep input order, a given 50 and a defaulted 0 are equal",
       {rule("x", "x", 50), rule("y", "y", 0), rule("z", "z", 10), rule("w", "w", 50)},
       {{"z", 10}, {"x", 50}, {"y", 50}, {"w", 50}}},
      {"largest priority sorts last",
       {rule("max", "m", 4294967295u), rule("big", "b", 4294967294u), rule("low", "l", 1)},
       {{"low", 1}, {"big", 4294967294u}, {"max", 4294967295u}}},
      {"same names are two rules", {rule("dup", "a", 5), rule("dup", "b", 5)}, {{"dup", 5}, {"dup", 5}}},
      {"empty list", {}, {}},
  };
  for (const auto& c : cases) {
    auto out = compile_capturing(c.input);
    EXPECT_EQ(names_and_priorities(out.rules), c.expected) << c.what;
    EXPECT_EQ(out.stderr_text, "") << c.what;
  }
}

TEST(CompileRules, CaseInsensitiveFlagCoversEveryAlternative) {
  auto out = compile_capturing({rule("ci", "abc|xyz", 1, true), rule("cs", "abc|xyz", 2, false)});
  ASSERT_EQ(out.rules.size(), 2u);
  EXPECT_EQ(out.rules[0].regex.count("ABC XyZ abc"), 3u);
  EXPECT_EQ(out.rules[1].regex.count("ABC XyZ abc"), 1u);
}

TEST(CompileRules, ReportsAndSkipsARuleThatDoesNotCompile) {
  auto out = compile_capturing({rule("first", "a", 1), rule("broken", "(unclosed", 2), rule("third", "c", 3)});
  EXPECT_EQ(names_and_priorities(out.rules),
            (std::vector<std::pair<std::string, std::uint32_t>>{{"first", 1}, {"third", 3}}));

  const std::string prefix = "[rules] compile failed: name='broken' error='";
  const std::string suffix = "' pattern=\n(unclosed\n";
  ASSERT_GE(out.stderr_text.size(), prefix.size() + suffix.size());
  EXPECT_EQ(out.stderr_text.substr(0, prefix.size()), prefix);
  EXPECT_EQ(out.stderr_text.substr(out.stderr_text.size() - suffix.size()), suffix);
  // The engine's description sits between the quotes and is not empty.
  EXPECT_GT(out.stderr_text.size(), prefix.size() + suffix.size());
  EXPECT_EQ(out.stderr_text.find("[rules]", 1), std::string::npos) << "exactly one message";
}

TEST(CompileRules, FailureMessageShowsTheAddedCaseFlag) {
  auto out = compile_capturing({rule("ci_broken", "[a-", 7, true)});
  EXPECT_TRUE(out.rules.empty());
  const std::string tail = "' pattern=\n(?i)[a-\n";
  ASSERT_GE(out.stderr_text.size(), tail.size());
  EXPECT_EQ(out.stderr_text.substr(out.stderr_text.size() - tail.size()), tail);
  EXPECT_EQ(out.stderr_text.rfind("[rules] compile failed: name='ci_broken' error='", 0), 0u);
}

TEST(CompileRules, KeepsNameAndReplacement) {
  auto out = compile_capturing({Rule{"n", "x", "[$0]", false, 3}});
  ASSERT_EQ(out.rules.size(), 1u);
  EXPECT_EQ(out.rules[0].name, "n");
  EXPECT_EQ(out.rules[0].replacement, "[$0]");
  EXPECT_EQ(out.rules[0].priority, 3u);
}

}  // namespace
}  // namespace mv::engine
