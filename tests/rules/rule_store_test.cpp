#include "rules/rule_store.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/active_rules.hpp"
#include "engine/builtin_rules.hpp"
#include "engine/redact.hpp"
#include "support/command_harness.hpp"
#include "support/heap_in_use.hpp"

namespace mv::rules {
namespace {

using engine::CompiledRule;
using engine::Rule;
using engine::compile_rules;
using json::Value;
using RuleList = std::vector<CompiledRule>;

Value parse(const char* text) { return *json::parse(text); }

Rule rule(std::string name, std::string pattern, std::uint32_t priority = 0, std::string replacement = "<SECRET>") {
  return Rule{std::move(name), std::move(pattern), std::move(replacement), false, priority};
}

// Poisons a lock the only way it can be: an operation fails while it holds the lock for writing.
template <class T>
void poison(sync::RwLock<T>& lock) {
  try {
    auto guard = lock.write();
    throw std::runtime_error("failure while writing");
  } catch (const std::runtime_error&) {
  }
  ASSERT_TRUE(lock.is_poisoned());
}

// A rule store of its own, so that its locks can be poisoned without touching the process's.
struct LocalStore {
  sync::RwLock<RuleList> active{compile_rules({rule("one", "1", 10), rule("two", "2", 20)})};
  sync::RwLock<std::uint64_t> count{0};
  sync::RwLock<NameSet> names{NameSet{"two"}};
  detail::RuleStore store() { return {active, count, names}; }
};

std::vector<std::string> names_of(const RuleList& rules) {
  std::vector<std::string> out;
  for (const auto& r : rules) out.push_back(r.name);
  return out;
}

// Runs first in this process: nothing has changed the rules yet.
TEST(RuleCommandsInAFreshProcess, StartWithTheBuiltInCatalogue) {
  auto info = rule_info();
  ASSERT_TRUE(info.ok()) << info.error();
  EXPECT_EQ(json::write(*info), R"({"custom":0,"total":31})");

  auto list = list_rules();
  ASSERT_TRUE(list.ok()) << list.error();
  const Value& entries = list->at("rules");
  RuleList expected = compile_rules(engine::builtin_rules());
  ASSERT_EQ(entries.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(entries[i], (Value{{"name", expected[i].name}, {"priority", expected[i].priority}, {"source", "built-in"}}));
  }
}

TEST(RuleCommands, SetRulesInstallsOnlyTheRulesThatCompileInPriorityOrder) {
  testing::internal::CaptureStderr();
  auto outcome = test::run_command("set_rules", parse(R"({"payload":{"rules":[
      {"name":"second","pattern":"X","replacement":"Y","priority":2},
      {"name":"broken","pattern":"(unclosed"},
      {"name":"first","pattern":"abc","replacement":"X","priority":1}]}})"));
  std::string errors = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(outcome.answer && outcome.answer->ok()) << *outcome.answer;
  EXPECT_TRUE(outcome.answer->value().is_null());
  EXPECT_EQ(errors.find("[rules] compile failed: name='broken'"), 0u) << errors;
  EXPECT_EQ(errors.find("[rules] compile failed", 1), std::string::npos) << errors;

  EXPECT_EQ(json::write(*rule_info()), R"({"custom":2,"total":2})");
  EXPECT_EQ(json::write(*list_rules()),
            R"({"rules":[{"name":"first","priority":1,"source":"built-in"},)"
            R"({"name":"second","priority":2,"source":"built-in"}]})");
  auto redacted = engine::redact_text("abc");  // "abc" -> "X" -> "Y": both rules, first before second
  EXPECT_EQ(redacted.redacted, "Y");
  EXPECT_EQ(redacted.total, 2u);
}

TEST(RuleCommands, APayloadThatDoesNotReadChangesNothing) {
  ASSERT_TRUE(set_rules({{rule("kept", "k")}}).ok());
  const std::string before = json::write(*list_rules());
  for (const char* args : {R"({"payload":{"rules":[{"name":"a","pattern":"a"},5]}})",
                           R"({"payload":{"rules":[{"name":"a","pattern":"a","priority":-1}]}})",
                           R"({"payload":7})"}) {
    auto outcome = test::run_command("set_rules", parse(args));
    ASSERT_TRUE(outcome.answer.has_value());
    EXPECT_FALSE(outcome.answer->ok()) << args;
    EXPECT_EQ(json::write(*list_rules()), before) << args;
    EXPECT_EQ(json::write(*rule_info()), R"({"custom":1,"total":1})") << args;
  }
}

TEST(RuleCommands, AnEmptyRuleListLeavesNoRuleToApply) {
  ASSERT_TRUE(test::run_command("set_rules", parse(R"({"payload":[[]]})")).answer->ok());
  EXPECT_EQ(json::write(*rule_info()), R"({"custom":0,"total":0})");
  EXPECT_EQ(json::write(*list_rules()), R"({"rules":[]})");
  auto redacted = engine::redact_text("AKIAABCDEFGHIJKLMNOP mail me at a.b@example.com");
  EXPECT_EQ(redacted.redacted, "AKIAABCDEFGHIJKLMNOP mail me at a.b@example.com");
  EXPECT_EQ(redacted.total, 0u);
}

TEST(RuleCommands, TenThousandWordRulesInstallAndEachTakesOnlyItsOwnWord) {
  // Each rule compiles to what its pattern needs; before, a rule that begins with \b held more
  // than half a megabyte, and ten thousand of them some gigabytes.
  constexpr int count = 10'000;
  RulesPayload payload;
  for (int i = 0; i < count; ++i) {
    const std::string word = "word" + std::to_string(i);
    payload.rules.push_back(rule(word, "\\b" + word + "\\b", 0, "<W" + std::to_string(i) + ">"));
  }
  const auto before = test::heap_in_use();
  ASSERT_TRUE(set_rules(std::move(payload)).ok());
  if (before) {
    EXPECT_LT(*test::heap_in_use() - *before, std::size_t{1} << 30);
  }
  EXPECT_EQ(json::write(*rule_info()), R"({"custom":10000,"total":10000})");
  struct Case {
    std::string text, redacted;
    std::uint32_t total;
  };
  const Case cases[] = {
      {"user word0 and word4711, then word9999.", "user <W0> and <W4711>, then <W9999>.", 3},
      {"word12\u2014word13-word14\nword15", "<W12>\u2014<W13>-<W14>\n<W15>", 4},
      // A longer word, and the word beside a letter, a mark, '_' or a digit of another script.
      {"word10000 word12x xword12 word12_ word12\u00E9 \u0301word12 word12\u0661", "", 0},
      // Marks and other scripts in the text, where PCRE2's own classes do not serve.
      {"\u00E9 word7 x\u0301 (word8)", "\u00E9 <W7> x\u0301 (<W8>)", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto redacted = engine::redact_text(c.text);
    EXPECT_EQ(redacted.redacted, c.total ? c.redacted : c.text);
    EXPECT_EQ(redacted.total, c.total);
  }
}

TEST(RuleStore, SetRulesReplacesTheWholeListAndCountsIt) {
  LocalStore local;
  ASSERT_TRUE(detail::set_rules(local.store(), {{rule("c", "c", 7), rule("b", "b"), rule("a", "a", 7)}}).ok());
  EXPECT_EQ(names_of(*local.active.read()), (std::vector<std::string>{"c", "a", "b"}));
  EXPECT_EQ(*local.count.read(), 3u);
  EXPECT_EQ(*local.names.read(), NameSet{"two"});  // set_rules records no names
}

TEST(RuleStore, RuleInfoAndListRulesWriteKeysInByteOrder) {
  LocalStore local;
  *local.count.write() = 5;
  EXPECT_EQ(json::write(*detail::rule_info(local.store())), R"({"custom":5,"total":2})");
  EXPECT_EQ(json::write(*detail::list_rules(local.store())),
            R"({"rules":[{"name":"one","priority":10,"source":"built-in"},)"
            R"({"name":"two","priority":20,"source":"custom"}]})");
}

TEST(RuleStore, RuleListEntriesTakeTheirSourceFromTheNameAlone) {
  RuleList rules = compile_rules({rule("dup", "a", 3), rule("other", "b", 1), rule("dup", "c", 2), rule("Dup", "d", 9)});
  Value entries = rule_list_entries(rules, NameSet{"dup", "missing"});
  EXPECT_EQ(json::write(entries), R"([{"name":"other","priority":1,"source":"built-in"},)"
                                  R"({"name":"dup","priority":2,"source":"custom"},)"
                                  R"({"name":"dup","priority":3,"source":"custom"},)"
                                  R"({"name":"Dup","priority":9,"source":"built-in"}])");
  EXPECT_EQ(rule_list_entries({}, NameSet{"dup"}), Value::array());
}

enum class Poisoned { active, count, names };

struct PoisonCase {
  Poisoned lock;
  const char* set_rules;  // the error, or "" for success
  const char* rule_info;
  const char* list_rules;
};

TEST(RuleStore, PoisonedLocksGiveTheirAnswers) {
  const PoisonCase cases[] = {
      {Poisoned::active, "failed to acquire rules lock", "rules lock", "rules lock"},
      {Poisoned::count, "", "rules meta lock", nullptr},
      {Poisoned::names, "", nullptr, "rules meta lock"},
  };
  for (const auto& c : cases) {
    LocalStore local;
    switch (c.lock) {
      case Poisoned::active: poison(local.active); break;
      case Poisoned::count: poison(local.count); break;
      case Poisoned::names: poison(local.names); break;
    }
    auto info = detail::rule_info(local.store());
    if (c.rule_info) {
      EXPECT_EQ(info.ok() ? "ok" : info.error(), c.rule_info);
    } else {
      EXPECT_TRUE(info.ok());
    }
    auto list = detail::list_rules(local.store());
    if (c.list_rules) {
      EXPECT_EQ(list.ok() ? "ok" : list.error(), c.list_rules);
    } else {
      EXPECT_TRUE(list.ok());
    }
    auto set = detail::set_rules(local.store(), {{rule("new", "n")}});
    EXPECT_EQ(set.ok() ? "" : set.error(), std::string(c.set_rules));
  }
}

TEST(RuleStore, SetRulesOnAPoisonedRuleSetChangesNothing) {
  LocalStore local;
  poison(local.active);
  EXPECT_FALSE(detail::set_rules(local.store(), {{rule("new", "n")}}).ok());
  EXPECT_EQ(names_of(*local.active.read()), (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(*local.count.read(), 0u);
}

TEST(RuleStore, SetRulesPassesOverAPoisonedCount) {
  LocalStore local;
  *local.count.write() = 9;
  poison(local.count);
  ASSERT_TRUE(detail::set_rules(local.store(), {{rule("new", "n")}}).ok());
  EXPECT_EQ(names_of(*local.active.read()), std::vector<std::string>{"new"});
  EXPECT_EQ(*local.count.read(), 9u);
}

TEST(RuleStore, AFailureUnderAReadLockPoisonsNothing) {
  LocalStore local;
  try {
    auto guard = local.active.read();
    throw std::runtime_error("failure while reading");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(detail::rule_info(local.store()).ok());
  EXPECT_TRUE(detail::set_rules(local.store(), {{}}).ok());
}

// Redactions run under the read lock while set_rules swaps rule sets: each one sees exactly one
// of the sets, never a mix. Run under ThreadSanitizer in CI.
TEST(RuleStoreConcurrency, RedactionsSeeOneWholeRuleSetWhileSetRulesWrites) {
  auto set_a = [] { return RulesPayload{{rule("x", "alpha", 1, "<A1>"), rule("y", "beta", 2, "<A2>")}}; };
  auto set_b = [] { return RulesPayload{{rule("x", "alpha", 1, "<B1>"), rule("y", "beta", 2, "<B2>")}}; };
  ASSERT_TRUE(set_rules(set_a()).ok());

  std::atomic<bool> done{false};
  std::atomic<int> mixed{0};
  std::atomic<int> redactions{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 6; ++t) {
    readers.emplace_back([&] {
      while (!done.load()) {
        auto result = engine::redact_text("alpha beta");
        if (result.redacted != "<A1> <A2>" && result.redacted != "<B1> <B2>") ++mixed;
        if (result.total != 2) ++mixed;
        ++redactions;
      }
    });
  }
  std::thread lister([&] {
    while (!done.load()) {
      auto info = rule_info();
      auto list = list_rules();
      if (!info.ok() || !list.ok() || list->at("rules").size() != 2) ++mixed;
    }
  });
  for (int i = 0; i < 300; ++i) ASSERT_TRUE(set_rules(i % 2 ? set_a() : set_b()).ok());
  done = true;
  for (auto& t : readers) t.join();
  lister.join();
  EXPECT_EQ(mixed.load(), 0);
  EXPECT_GT(redactions.load(), 0);
  EXPECT_FALSE(engine::active_rules().is_poisoned());
}

}  // namespace
}  // namespace mv::rules
