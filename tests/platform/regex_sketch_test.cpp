#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/builtin_rules.hpp"
#include "engine/normalizer_table.hpp"
#include "platform/regex/regex.hpp"
#include "platform/regex/regex_access.hpp"
#include "platform/regex/witness_index.hpp"
#include "platform/regex/witness_set.hpp"
#include "support/compile_ok.hpp"
#include "support/corpora.hpp"

namespace mv::regex {
namespace {

using test::compile_ok;
using test::members_of;

using detail::RegexAccess;
using detail::WitnessIndex;

bool absent(WitnessIndex& index, const Regex& re, std::string_view text) {
  return index.surely_absent(RegexAccess::serial(re), text, detail::scan_text(text));
}

TEST(RegexSketch, RulesOutOnlyExpressionsWithoutAWitnessInTheText) {
  const struct {
    const char* pattern;
    const char* text;
    bool absent;
  } cases[] = {
      {"ghp_[A-Za-z0-9]{8}", "no token here", true},
      {"ghp_[A-Za-z0-9]{8}", "a ghp_ here", false},
      {"ghp_[A-Za-z0-9]{8}", "g h p _ apart", true},
      {"ghp_[A-Za-z0-9]{8}", "hp_g in another order", true},
      {"(?i)secret", "the SeCrEt word", false},
      {"(?i)secret", "the secre t word", true},
      {"secret", "the SECRET word", true},
      {"[0-9]{12}", "11 digits 12345678901", true},
      {"[0-9]{12}", "12 digits 123456789012", false},
      {"[0-9]{12}", "1234 5678 9012", true},
      {"[0-9]{12}", "at the end 123456789012", false},
      // Characters beyond ASCII count in a run of \d with all their bytes.
      {"\\d{6}", "\u0661\u0662\u0663\u0664\u0665\u0666", false},
      {"\\d{6}", "\u0661\u0662 \u0663\u0664", true},
      // U+212A KELVIN SIGN folds to k: a folded witness proves nothing then.
      {"(?i)token", "to\u212Aen", false},
      // An ill-formed text is searched as usual.
      {"ghp_[A-Za-z0-9]{8}", "no token \xFF here", false},
      {"", "anything", false},
  };
  for (const auto& c : cases) {
    std::vector<Regex> regexes;
    regexes.push_back(compile_ok(c.pattern));
    WitnessIndex index(WitnessSet::build(members_of(regexes)));
    EXPECT_EQ(absent(index, regexes[0], c.text), c.absent) << c.pattern << " in " << c.text;
    if (c.absent) {
      EXPECT_EQ(regexes[0].count(c.text), 0u) << c.pattern << " in " << c.text;
    }
  }
}

TEST(RegexSketch, AnExpressionRuledOutHasNoMatch) {
  std::vector<Regex> regexes;
  for (const auto& row : engine::detail::normalizer_table()) regexes.push_back(compile_ok(row.pattern));
  for (const auto& rule : engine::builtin_rules()) regexes.push_back(compile_ok(rule.pattern));
  const auto set = WitnessSet::build(members_of(regexes));
  std::vector<std::string> texts = corpora::tail_lines(51, 400);
  for (const auto& text : {corpora::mixed_log(52, 20'000, true), corpora::config_dump(53, 20'000),
                           corpora::key_words(54, 10'000), corpora::digit_runs(55, 10'000)}) {
    for (std::size_t at = 0; at + 200 < text.size(); at += 97) texts.push_back(text.substr(at, 17 + at % 239));
  }
  std::size_t ruled_out = 0;
  for (const auto& text : texts) {
    WitnessIndex index(set);
    for (const auto& re : regexes) {
      if (!absent(index, re, text)) continue;
      ++ruled_out;
      ASSERT_EQ(re.count(text), 0u) << RegexAccess::prefilter_plan(re) << " in " << text;
    }
  }
  // Most expressions have no witness in most short texts.
  EXPECT_GT(ruled_out, texts.size() * regexes.size() / 2);
}

TEST(RegexSketch, AStageAfterAChangeReadsTheNewText) {
  const struct {
    const char* text;
    const char* first;
    const char* replacement;
    const char* second;
  } cases[] = {
      {"an XQ here", "XQ", "ghp_abcdefgh", "ghp_[a-z]{8}"},         // inside the piece
      {"an XQ_abcdefgh here", "XQ", "ghp", "ghp_[a-z]{8}"},         // across the piece's end
      {"an XQp_abcdefgh here", "XQ", "gh", "ghp_[a-z]{8}"},         // in place, the size kept
      {"secZZret", "ZZ", "", "(?i)secret"},                         // joined where the match was
      {"1234 5678 9012", " ", "", "[0-9]{12}"},                     // a run joined
      {"a short line", "short", "\u0661\u0662\u0663\u0664\u0665\u0666", "\\d{6}"},
  };
  for (const auto& c : cases) {
    std::vector<Regex> regexes;
    regexes.push_back(compile_ok(c.first));
    regexes.push_back(compile_ok(c.second));
    TextFacts facts;
    facts.use_witnesses(WitnessSet::build(members_of(regexes)));
    std::string text = c.text;
    std::string spare;
    EXPECT_EQ(regexes[1].count(text), 0u) << c.text;
    ASSERT_TRUE(regexes[1].replace_all_in(text, "<X>", spare, facts).count == 0) << c.text;
    ASSERT_TRUE(regexes[0].replace_all_in(text, c.replacement, spare, facts).changed) << c.text;
    EXPECT_EQ(regexes[1].replace_all_in(text, "<X>", spare, facts).count, 1u) << c.text;
  }
}

}  // namespace
}  // namespace mv::regex
