#pragma once
// The custom-rule bookkeeping beside active_rules, and the rule commands.

#include <cstdint>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/json/json.hpp"
#include "platform/result.hpp"
#include "platform/sync/rw_lock.hpp"
#include "rules/rule.hpp"

namespace mv::rules {

using NameSet = std::unordered_set<std::string>;

sync::RwLock<std::uint64_t>& custom_rule_count();
sync::RwLock<NameSet>& custom_rule_names();

// Replaces the active rules with the payload's compiled rules; null on success.
Result<void> set_rules(RulesPayload payload);
// {"custom":N,"total":N}
Result<json::Value> rule_info();
// {"rules":[{"name":...,"priority":...,"source":"custom"|"built-in"},...]}
Result<json::Value> list_rules();
json::Value rule_list_entries(const std::vector<CompiledRule>& rules, const NameSet& custom_names);

}  // namespace mv::rules
