#pragma once
// The custom-rule bookkeeping beside active_rules, and the rule commands.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/json/json.hpp"
#include "platform/result.hpp"
#include "platform/sync/rw_lock.hpp"
#include "engine/rule.hpp"
#include "rules/rule_reader.hpp"

namespace mv::rules {

using NameSet = std::unordered_set<std::string>;

sync::RwLock<std::uint64_t>& custom_rule_count();
sync::RwLock<NameSet>& custom_rule_names();
// The ETag of the rule pack whose rules are in force, as this process installed it. None at start,
// after a pack that came without one, and after set_rules. Taken only inside the write lock of
// active_rules, so it always describes the rules in force.
sync::RwLock<std::optional<std::string>>& installed_pack_etag();

// Replaces the active rules with the payload's compiled rules; null on success.
Result<void> set_rules(RulesPayload payload);
// {"custom":N,"total":N}
Result<json::Value> rule_info();
// {"rules":[{"name":...,"priority":...,"source":"custom"|"built-in"},...]}
Result<json::Value> list_rules();
json::Value rule_list_entries(const std::vector<engine::CompiledRule>& rules, const NameSet& custom_names);

namespace detail {

// The three locks the rule commands use; the commands above run over the process-wide ones.
// Tests hand in locks of their own, for instance poisoned ones.
struct RuleStore {
  sync::RwLock<std::vector<engine::CompiledRule>>& active;
  sync::RwLock<std::uint64_t>& count;
  sync::RwLock<NameSet>& names;
  // Left out by stores that do not keep it.
  sync::RwLock<std::optional<std::string>>* pack_etag = nullptr;
};

// The process-wide objects above.
RuleStore process_rule_store();

Result<void> set_rules(const RuleStore& store, RulesPayload payload);
Result<json::Value> rule_info(const RuleStore& store);
Result<json::Value> list_rules(const RuleStore& store);

}  // namespace detail

}  // namespace mv::rules
