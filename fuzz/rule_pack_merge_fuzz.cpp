// A rule pack read from arbitrary JSON and installed over the built-in catalogue in a rule store
// of the target's own; then the merged rules redact the input text.
//
// Properties: the install never fails or crashes, whatever the pack's patterns, flags and
// priorities; every built-in rule that the pack does not name stays active; every active rule is
// a built-in one or a rule of the pack; the custom count is the size of the custom names; a
// second install of the same pack gives the same rules in the same order; the merged rules
// redact any text.

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/active_rules.hpp"
#include "engine/builtin_rules.hpp"
#include "engine/rule_stage.hpp"
#include "fuzz_check.hpp"
#include "platform/json/json.hpp"
#include "rules/rule_pack_documents.hpp"
#include "rules/rule_pack_merge.hpp"
#include "rules/rule_store.hpp"

namespace {

struct Store {
  mv::sync::RwLock<std::vector<mv::engine::CompiledRule>> active{mv::engine::init_active_rules()};
  mv::sync::RwLock<std::uint64_t> count{0};
  mv::sync::RwLock<mv::rules::NameSet> names{mv::rules::NameSet{}};
  mv::rules::detail::RuleStore view() { return {active, count, names}; }
};

struct Entry {
  std::string name;
  std::string replacement;
  std::uint32_t priority;
  bool operator==(const Entry&) const = default;
};

std::vector<Entry> entries(const Store& store) {
  std::vector<Entry> out;
  auto active = store.active.read();
  for (const auto& rule : *active) out.push_back({rule.name, rule.replacement, rule.priority});
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto parsed = mv::json::parse(text);
  if (!parsed) return 0;
  const auto pack = mv::rules::read_rule_pack(*parsed);
  if (!pack) return 0;

  std::set<std::string> pack_names;
  for (const auto& rule : pack->rules) pack_names.insert(rule.id);
  std::set<std::string> builtin_names;
  for (const auto& rule : mv::engine::builtin_rules()) builtin_names.insert(rule.name);

  Store store;
  mv::rules::detail::apply_rule_pack(store.view(), pack->rules);
  const std::vector<Entry> first = entries(store);

  std::set<std::string> active_names;
  for (const auto& e : first) {
    active_names.insert(e.name);
    FUZZ_CHECK(builtin_names.contains(e.name) || pack_names.contains(e.name), e.name);
  }
  for (const auto& name : builtin_names) {
    if (!pack_names.contains(name)) FUZZ_CHECK(active_names.contains(name), "built-in rule dropped: " + name);
  }
  {
    auto count = store.count.read();
    auto names = store.names.read();
    FUZZ_CHECK(*count == names->size(), "custom count differs from the custom names");
    for (const auto& name : *names) FUZZ_CHECK(pack_names.contains(name), name);
  }

  Store again;
  mv::rules::detail::apply_rule_pack(again.view(), pack->rules);
  FUZZ_CHECK(entries(again) == first, "a second install differs");

  std::uint32_t total = 0;
  auto active = store.active.read();
  mv::engine::apply_rules(*active, std::string(text), total);
  return 0;
}
