/*
 * Exercises the merge of a server rule pack into a rule store. Each test builds a private Store
 * whose three locks start as a fresh process would, runs detail::apply_rule_pack through merge(),
 * and compares the results with the built-in catalogue: the active list, the custom count, the
 * name set, captured stderr and the rule_list_entries output. The expected sizes assume a
 * catalogue of 31 rules. A replaced built-in keeps the size at 31, each appended rule adds one,
 * and a rule that fails to compile is left out. The conversion helpers are checked first. The last
 * tests cover lock poisoning, the installed pack ETag and the process-wide store.
 */
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>

#include "engine/active_rules.hpp"
#include "engine/builtin_rules.hpp"
#include "rules/rule_pack_merge.hpp"
#include "rules/rule_store.hpp"

namespace mv::rules {
namespace {

using engine::CompiledRule;
using engine::Rule;

// A rule store of the test's own, starting as a fresh process would.
struct Store {
  // Seeded from init_active_rules, so each test begins from the built-in catalogue rather than
  // from an empty list.
  sync::RwLock<std::vector<CompiledRule>> active{engine::init_active_rules()};
  // Number of custom rules; merge expectations read 0 when the pack changed nothing.
  sync::RwLock<std::uint64_t> count{0};
  // Names the merge counted as custom; rule_list_entries reads it to mark a rule's source as
  // "custom" or "built-in".
  sync::RwLock<NameSet> names{NameSet{}};
  // Built without the fourth ETag argument that the ETag test passes.
  detail::RuleStore view() { return {active, count, names}; }
};

// Comparable projection of a CompiledRule without its regex, so whole lists can be compared in
// order.
struct Entry {
  std::string name;
  std::uint32_t priority;
  std::string replacement;
  bool operator==(const Entry&) const = default;
};

// Lets gtest print failing entries, e.g. a default new rule shows as ticket/50/<SECRET>.
std::ostream& operator<<(std::ostream& out, const Entry& e) {
  return out << e.name << "/" << e.priority << "/" << e.replacement;
}

// Keeps the rule order, so comparisons check position as well as content.
std::vector<Entry> entries(const std::vector<CompiledRule>& rules) {
  std::vector<Entry> out;
  for (const auto& r : rules) out.push_back({r.name, r.priority, r.replacement});
  return out;
}

// The list expected when a pack leaves the catalogue untouched.
std::vector<Entry> builtin_entries() { return entries(engine::init_active_rules()); }

// Leaves every optional field unset so the conversion defaults apply: <SECRET>, priority 50,
// case-sensitive, as ConversionTable shows.
ServerRule rule(std::string id, std::string pattern) {
  ServerRule r;
  r.id = std::move(id);
  r.pattern = std::move(pattern);
  return r;
}

// A pack rule equal to the built-in rule of that name.
ServerRule copy_of_builtin(const std::string& name) {
  // Copies all five fields that a Rule carries, so the merge sees the copy as identical to the
  // built-in.
  for (const Rule& b : engine::builtin_rules()) {
    if (b.name != name) continue;
    ServerRule r = rule(b.name, b.pattern);
    r.replacement = b.replacement;
    r.case_insensitive = b.case_insensitive;
    r.priority = b.priority;
    return r;
  }
  // A misspelt name fails the test loudly instead of producing an empty rule.
  throw std::logic_error("no built-in rule " + name);
}

// Returns list.size() when the name is absent; tests compare against that to assert a rule is
// gone.
std::size_t index_of(const std::vector<Entry>& list, const std::string& name) {
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i].name == name) return i;
  return list.size();
}

struct Merged {
  std::vector<Entry> active;
  std::uint64_t count;
  NameSet names;
  std::string errors;  // standard error during the merge
  json::Value listed;  // rule_list_entries over the result
};

// Stderr is captured around the merge so compile-failure messages can be counted afterwards.
Merged merge(std::vector<ServerRule> pack, Store& store) {
  ::testing::internal::CaptureStderr();
  detail::apply_rule_pack(store.view(), std::move(pack));
  // Each lock is read only after apply_rule_pack returns; errors is filled in once capture ends.
  Merged m{entries(*store.active.read()), *store.count.read(), *store.names.read(), "", {}};
  m.errors = ::testing::internal::GetCapturedStderr();
  // Built from the merged list and name set, giving the source each rule would be reported with.
  m.listed = rule_list_entries(*store.active.read(), m.names);
  return m;
}

// A fresh Store per call keeps cases from seeing one another's state.
Merged merge(std::vector<ServerRule> pack) {
  Store store;
  return merge(std::move(pack), store);
}

// Counts occurrences of the failure prefix, restarting the search one character past each hit.
std::size_t compile_messages(const std::string& errors) {
  std::size_t n = 0;
  for (auto at = errors.find("[rules] compile failed: name='"); at != std::string::npos;
       at = errors.find("[rules] compile failed: name='", at + 1))
    ++n;
  return n;
}

// Returns "<absent>" when no entry has the name, so a missing rule fails the comparison instead of
// throwing.
std::string source_of(const json::Value& listed, const std::string& name) {
  for (const auto& e : listed)
    if (e["name"] == name) return e["source"].get<std::string>();
  return "<absent>";
}

TEST(ServerRuleToRule, ConversionTable) {
  struct Case {
    const char* name;
    ServerRule in;
    Rule out;
  };
  auto with = [](auto set) {
    ServerRule r = rule("n", "p");
    set(r);
    return r;
  };
  // Priority 0 is kept rather than replaced by 50. Only a lowercase i in flags turns on case
  // insensitivity. An explicit case_insensitive false wins over flags "i". type, severity and tags
  // have no counterpart in Rule.
  const Case cases[] = {
      {"defaults", rule("n", "p"), Rule{"n", "p", "<SECRET>", false, 50}},
      {"all given", with([](ServerRule& r) {
         r.replacement = "<X>";
         r.case_insensitive = true;
         r.priority = 7;
         r.type = "regex";
         r.severity = "high";
         r.tags = std::vector<std::string>{"t"};
       }),
       Rule{"n", "p", "<X>", true, 7}},
      {"priority 0 survives", with([](ServerRule& r) { r.priority = 0; }), Rule{"n", "p", "<SECRET>", false, 0}},
      {"flags gim", with([](ServerRule& r) { r.flags = "gim"; }), Rule{"n", "p", "<SECRET>", true, 50}},
      {"flags I only", with([](ServerRule& r) { r.flags = "I"; }), Rule{"n", "p", "<SECRET>", false, 50}},
      {"flags i but case_insensitive false", with([](ServerRule& r) {
         r.flags = "i";
         r.case_insensitive = false;
       }),
       Rule{"n", "p", "<SECRET>", false, 50}},
      {"empty replacement kept", with([](ServerRule& r) { r.replacement = ""; }), Rule{"n", "p", "", false, 50}},
  };
  for (const auto& c : cases) EXPECT_EQ(server_rule_to_rule(c.in), c.out) << c.name;
  // List conversion keeps the input order.
  auto list = server_rules_to_rules({rule("a", "1"), rule("b", "2")});
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1].name, "b");
}

TEST(RuleByNameEntries, PairsInOrder) {
  // Duplicate names stay as separate pairs in their original order.
  std::vector<Rule> rules = {Rule{"a", "1"}, Rule{"b", "2"}, Rule{"a", "3"}};
  auto pairs = rule_by_name_entries(rules);
  ASSERT_EQ(pairs.size(), 3u);
  EXPECT_EQ(pairs[0].first, "a");
  EXPECT_EQ(pairs[2].second.pattern, "3");
}

TEST(ApplyRulePack, ARuleEqualToItsBuiltinIsDropped) {
  // A pack rule identical to its built-in is not counted: count 0 and an empty name set.
  auto m = merge({copy_of_builtin("github_token")});
  EXPECT_EQ(m.active, builtin_entries());
  EXPECT_EQ(m.count, 0u);
  EXPECT_TRUE(m.names.empty());
}

// Changing only the replacement makes the rule differ, so it takes the built-in's place and is
// reported as custom while other built-ins stay built-in.
TEST(ApplyRulePack, ADifferentRuleOfABuiltinNameTakesItsPlace) {
  ServerRule changed = copy_of_builtin("email");
  changed.replacement = "<MAIL>";
  auto m = merge({changed});
  auto expected = builtin_entries();
  expected[index_of(expected, "email")].replacement = "<MAIL>";
  EXPECT_EQ(m.active, expected);
  EXPECT_EQ(m.count, 1u);
  EXPECT_EQ(m.names, NameSet{"email"});
  EXPECT_EQ(source_of(m.listed, "email"), "custom");
  EXPECT_EQ(source_of(m.listed, "phone"), "built-in");
}

// Entry ignores patterns, so the list still equals the catalogue; count 2 shows both differing
// patterns were taken as custom.
TEST(ApplyRulePack, AnEarlierPatternOfABuiltinRuleTakesItsPlace) {
  ServerRule email = copy_of_builtin("email");
  email.pattern = R"((?i)\b[ A-Z0-9._%+-]+@[A-Z0-9.-]+\.[A-Z]{2,}\b)";
  ServerRule phone = copy_of_builtin("phone");
  phone.pattern = R"((?i)(^|[^A-Za-z0-9])((?:\+\d{1,3}[\s\-]?)?(?:\(?\d{2,4}\)?[\s\-]?){2,}\d{2,})([^A-Za-z0-9]|$))";
  auto m = merge({email, phone});
  EXPECT_EQ(m.active, builtin_entries());
  EXPECT_EQ(m.count, 2u);
  EXPECT_EQ(m.names, (NameSet{"email", "phone"}));
  EXPECT_EQ(source_of(m.listed, "email"), "custom");
  EXPECT_EQ(source_of(m.listed, "phone"), "custom");
}

// With priority reset, the conversion default of 50 applies; the rule replaces jwt in place and
// the size stays 31.
TEST(ApplyRulePack, WithoutPriorityABuiltinNameGets50AndReplaces) {
  ServerRule same_but_priority = copy_of_builtin("jwt");
  same_but_priority.priority.reset();
  auto m = merge({same_but_priority});
  EXPECT_EQ(m.active.size(), 31u);
  EXPECT_EQ(m.active[index_of(m.active, "jwt")].priority, 50u);
  EXPECT_EQ(m.count, 1u);
}

TEST(ApplyRulePack, NewNamesAreAppendedAndCountedOnce) {
  struct Case {
    const char* name;
    std::vector<ServerRule> pack;
    std::size_t active;
    std::uint64_t count;
    std::size_t messages;
  };
  // Two rules named ticket are both appended (33) but counted once. A new rule that fails to
  // compile is dropped yet counted. A failing built-in name removes that built-in, giving 30.
  const Case cases[] = {
      {"one new rule", {rule("ticket", "TKT-[0-9]+")}, 32, 1, 0},
      {"two with one new name", {rule("ticket", "TKT-[0-9]+"), rule("ticket", "REQ-[0-9]+")}, 33, 1, 0},
      {"a new rule that does not compile", {rule("broken", "(unclosed")}, 31, 1, 1},
      {"a built-in name that does not compile", {rule("email", "(unclosed")}, 30, 1, 1},
      {"empty pack", {}, 31, 0, 0},
  };
  for (const auto& c : cases) {
    auto m = merge(c.pack);
    EXPECT_EQ(m.active.size(), c.active) << c.name;
    EXPECT_EQ(m.count, c.count) << c.name;
    EXPECT_EQ(compile_messages(m.errors), c.messages) << c.name << ": " << m.errors;
  }
  // The failed built-in is gone from the list but its name still counts as custom.
  auto failed_builtin = merge({rule("email", "(unclosed")});
  EXPECT_EQ(index_of(failed_builtin.active, "email"), failed_builtin.active.size());
  EXPECT_EQ(failed_builtin.names, NameSet{"email"});
  auto two = merge({rule("ticket", "a"), rule("ticket", "b")});
  // Both same-named rules stay active and each is listed as custom.
  EXPECT_EQ(std::count_if(two.active.begin(), two.active.end(), [](const Entry& e) { return e.name == "ticket"; }), 2);
  for (const auto& e : two.listed) {
    if (e["name"] == "ticket") {
      EXPECT_EQ(e["source"], "custom");
    }
  }
}

// The later differing rule overwrites the earlier one in the built-in's slot, so the size stays
// 31.
TEST(ApplyRulePack, OfSeveralRulesForOneBuiltinTheLastDifferentOneStays) {
  ServerRule first = copy_of_builtin("uuid");
  first.replacement = "<FIRST>";
  ServerRule second = copy_of_builtin("uuid");
  second.replacement = "<SECOND>";
  auto replaced_twice = merge({first, second});
  EXPECT_EQ(replaced_twice.active[index_of(replaced_twice.active, "uuid")].replacement, "<SECOND>");
  EXPECT_EQ(replaced_twice.active.size(), 31u);
  // An equal one is dropped and leaves the earlier replacement standing.
  auto equal_last = merge({first, copy_of_builtin("uuid")});
  EXPECT_EQ(equal_last.active[index_of(equal_last.active, "uuid")].replacement, "<FIRST>");
  // The dropped equal copy adds nothing to the count.
  EXPECT_EQ(equal_last.count, 1u);
}

// With all four at priority 50, the replaced built-ins keep their catalogue order. The new rules
// follow in pack order, zeta before alpha, not alphabetically.
TEST(ApplyRulePack, AmongEqualPrioritiesReplacedRulesComeFirstThenAppendsInPackOrder) {
  auto at50 = [](ServerRule r) {
    r.priority = 50;
    return r;
  };
  ServerRule email = copy_of_builtin("email");
  ServerRule github = copy_of_builtin("github_token");
  auto m = merge({at50(rule("zeta", "z1")), at50(email), at50(rule("alpha", "a1")), at50(github)});
  std::vector<std::string> at_fifty;
  for (const auto& e : m.active)
    if (e.priority == 50) at_fifty.push_back(e.name);
  // github_token stands before email in the catalogue.
  EXPECT_EQ(at_fifty, (std::vector<std::string>{"github_token", "email", "zeta", "alpha"}));
  EXPECT_EQ(m.count, 4u);
}

// Case sensitivity is checked on the compiled regex itself, because Entry drops it.
TEST(ApplyRulePack, CaseInsensitivityFromFlags) {
  auto flagged = [](const char* name, std::optional<std::string> flags, std::optional<bool> ci) {
    ServerRule r = rule(name, "secretword");
    r.flags = std::move(flags);
    r.case_insensitive = ci;
    return r;
  };
  Store store;
  // The store is kept so its compiled rules can be read after the merge.
  merge({flagged("gim", "gim", std::nullopt), flagged("upper", "I", std::nullopt), flagged("off", "i", false)}, store);
  auto active = store.active.read();
  std::map<std::string, std::uint64_t> hits;
  for (const auto& r : *active) hits[r.name] = r.regex.count("SECRETWORD");
  EXPECT_EQ(hits["gim"], 1u);
  EXPECT_EQ(hits["upper"], 0u);
  EXPECT_EQ(hits["off"], 0u);
}

// A merge discards what set_rules installed: 31 built-ins plus ticket gives 32, and mine is gone.
TEST(ApplyRulePack, StartsFromTheCatalogueNotFromSetRules) {
  Store store;
  ASSERT_TRUE(detail::set_rules(store.view(), RulesPayload{{Rule{"mine", "x"}}}).ok());
  ASSERT_EQ(store.active.read()->size(), 1u);
  auto m = merge({rule("ticket", "TKT")}, store);
  EXPECT_EQ(m.active.size(), 32u);
  EXPECT_EQ(index_of(m.active, "mine"), m.active.size());
  EXPECT_EQ(m.count, 1u);
}

// When the active lock is poisoned, the list keeps set_rules' single rule while count and names
// still take the pack's values.
TEST(ApplyRulePack, APoisonedLockKeepsItsValueAndTheOthersAreReplaced) {
  Store store;
  ASSERT_TRUE(detail::set_rules(store.view(), RulesPayload{{Rule{"mine", "x"}}}).ok());
  // Throwing while the write guard is alive poisons the lock, as the following assertion confirms.
  try {
    auto guard = store.active.write();
    throw std::runtime_error("fails under the write lock");
  } catch (const std::runtime_error&) {
  }
  ASSERT_TRUE(store.active.is_poisoned());
  auto m = merge({rule("ticket", "TKT")}, store);
  EXPECT_EQ(m.active, (std::vector<Entry>{{"mine", 50, "<SECRET>"}}));
  EXPECT_EQ(m.count, 1u);
  EXPECT_EQ(m.names, NameSet{"ticket"});
}

TEST(ApplyRulePack, TheInstalledPacksEtagFollowsTheRulesInForce) {
  Store store;
  sync::RwLock<std::optional<std::string>> etag;
  // Unlike Store::view, this view also carries the ETag lock, so installs record the pack's tag.
  detail::RuleStore view{store.active, store.count, store.names, &etag};
  auto install = [&](std::optional<std::string> tag) {
    ::testing::internal::CaptureStderr();
    detail::apply_rule_pack(view, {rule("ticket", "TKT")}, std::move(tag));
    ::testing::internal::GetCapturedStderr();
  };
  auto installed = [&](const std::string& tag) { return detail::is_installed_pack_etag(view, tag); };

  // The tag must match byte for byte. A pack installed without a tag clears it, an empty tag still
  // counts, and set_rules clears it.
  EXPECT_FALSE(installed("\"a\"")) << "nothing installed yet";
  install("\"a\"");
  EXPECT_TRUE(installed("\"a\""));
  EXPECT_FALSE(installed("\"b\""));
  EXPECT_FALSE(installed("a")) << "compared byte for byte";
  install(std::nullopt);
  EXPECT_FALSE(installed("\"a\"")) << "a pack without an ETag";
  EXPECT_FALSE(installed("")) << "a pack without an ETag";
  install("");
  EXPECT_TRUE(installed("")) << "an empty ETag is still one";
  install("\"a\"");
  ASSERT_TRUE(detail::set_rules(view, RulesPayload{{Rule{"mine", "x"}}}).ok());
  EXPECT_FALSE(installed("\"a\"")) << "after set_rules";

  // A pack whose rules could not be installed leaves the ETag of the rules in force.
  install("\"a\"");
  try {
    auto guard = store.active.write();
    throw std::runtime_error("fails under the write lock");
  } catch (const std::runtime_error&) {
  }
  install("\"b\"");
  EXPECT_TRUE(installed("\"a\""));
  EXPECT_FALSE(installed("\"b\""));

  // A poisoned ETag names no pack.
  try {
    auto guard = etag.write();
    throw std::runtime_error("fails under the write lock");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(installed("\"a\""));
}

// Changes the process-wide store: ipv4 replaced and ticket appended give custom 2, total 32. The
// empty pack at the end brings it back to 0 and 31.
TEST(ApplyRulePack, InstallsIntoTheProcessWideRuleStore) {
  ServerRule changed = copy_of_builtin("ipv4");
  changed.replacement = "<IP>";
  ::testing::internal::CaptureStderr();
  apply_rule_pack({changed, rule("ticket", "TKT-[0-9]+")});
  ::testing::internal::GetCapturedStderr();
  auto info = rule_info();
  ASSERT_TRUE(info.ok());
  EXPECT_EQ(json::write(*info), R"({"custom":2,"total":32})");
  auto listed = list_rules();
  ASSERT_TRUE(listed.ok());
  std::map<std::string, std::string> sources;
  for (const auto& e : (*listed)["rules"]) sources[e["name"].get<std::string>()] = e["source"].get<std::string>();
  EXPECT_EQ(sources["ipv4"], "custom");
  EXPECT_EQ(sources["ticket"], "custom");
  EXPECT_EQ(sources["email"], "built-in");
  apply_rule_pack({});
  EXPECT_EQ(json::write(*rule_info()), R"({"custom":0,"total":31})");
}

}  // namespace
}  // namespace mv::rules
