// The generated application logs: the same bytes for a seed, the asked size, valid UTF-8, the
// non-ASCII share of each kind, every catalogue rule at work in the two kinds with secrets, and
// none but the rules that take ordinary log text in the kind without.

#include "support/app_logs.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>

#include "engine/active_rules.hpp"
#include "platform/unicode/unicode.hpp"
#include "support/reference_pipeline.hpp"

namespace mv::corpora {
namespace {

constexpr std::size_t size = 1'000'000;

double non_ascii_share(const std::string& text) {
  std::size_t count = 0;
  for (unsigned char c : text) count += c >> 7;
  return static_cast<double>(count) / static_cast<double>(text.size());
}

struct KindCase {
  const char* name;
  AppLog kind;
  double min_share;
  double max_share;
};

void PrintTo(const KindCase& c, std::ostream* out) { *out << c.name; }

class AppLogKinds : public testing::TestWithParam<KindCase> {};

TEST_P(AppLogKinds, IsDeterministicSizedValidAndHasItsShareOfNonAscii) {
  const auto& c = GetParam();
  const std::string text = app_log(5, size, c.kind);
  EXPECT_EQ(text, app_log(5, size, c.kind));
  EXPECT_NE(text, app_log(6, size, c.kind));
  EXPECT_GE(text.size(), size);
  EXPECT_LT(text.size(), size + 4096);
  EXPECT_EQ(text.back(), '\n');
  EXPECT_TRUE(unicode::is_valid_utf8(text));
  EXPECT_GE(non_ascii_share(text), c.min_share);
  EXPECT_LE(non_ascii_share(text), c.max_share);
}

INSTANTIATE_TEST_SUITE_P(Kinds, AppLogKinds,
                         testing::Values(KindCase{"Mixed", AppLog::mixed, 0.0, 0.01},
                                         KindCase{"NonAscii", AppLog::non_ascii, 0.565, 0.575},
                                         KindCase{"Clean", AppLog::clean, 0.0, 0.01}),
                         [](const testing::TestParamInfo<KindCase>& info) { return std::string(info.param.name); });

std::set<std::string> rules_that_match(const std::string& text) {
  std::set<std::string> names;
  for (const auto& rule : engine::init_active_rules()) {
    if (engine::reference::count(rule.regex, text) > 0) names.insert(rule.name);
  }
  return names;
}

TEST(AppLog, EveryCatalogueRuleFindsSomethingInTheKindsWithSecrets) {
  for (AppLog kind : {AppLog::mixed, AppLog::non_ascii}) {
    EXPECT_EQ(rules_that_match(app_log(7, size, kind)).size(), engine::init_active_rules().size());
  }
}

TEST(AppLog, TheCleanKindMeetsOnlyTheRulesThatTakeOrdinaryLogText) {
  // ISO dates and microseconds read as phone numbers, paths as base64, "banner@2x.png" as an
  // address and long digit runs as card numbers; nothing else matches.
  const std::set<std::string> ordinary = {"phone", "base64_blob", "email", "credit_card"};
  for (const auto& name : rules_that_match(app_log(7, size, AppLog::clean))) {
    EXPECT_TRUE(ordinary.count(name)) << name;
  }
}

}  // namespace
}  // namespace mv::corpora
