/*
 * Keeps the custom-rule count, the custom names and the installed pack ETag beside the engine's
 * active rules, and answers the rule commands over them. The public commands bind to
 * process_rule_store, and the detail versions work on any RuleStore. set_rules installs a payload
 * as the whole rule list, counts every compiled rule as custom and clears the pack ETag. rule_info
 * and list_rules take the active-rules lock first, then the bookkeeping lock.
 */
#include "rules/rule_store.hpp"

#include <utility>

#include "engine/active_rules.hpp"

namespace mv::rules {

using engine::CompiledRule;
using engine::compile_rules;

// Allocated once and never freed, so the lock is never destroyed during static destruction while
// other threads may still use it.
sync::RwLock<std::uint64_t>& custom_rule_count() {
  static auto* count = new sync::RwLock<std::uint64_t>(0);
  return *count;
}

sync::RwLock<NameSet>& custom_rule_names() {
  static auto* names = new sync::RwLock<NameSet>();
  return *names;
}

sync::RwLock<std::optional<std::string>>& installed_pack_etag() {
  static auto* etag = new sync::RwLock<std::optional<std::string>>();
  return *etag;
}

Result<void> set_rules(RulesPayload payload) { return detail::set_rules(detail::process_rule_store(), std::move(payload)); }
Result<json::Value> rule_info() { return detail::rule_info(detail::process_rule_store()); }
Result<json::Value> list_rules() { return detail::list_rules(detail::process_rule_store()); }

// A rule is marked custom by its name alone, and entries keep the order of the given list.
json::Value rule_list_entries(const std::vector<CompiledRule>& rules, const NameSet& custom_names) {
  json::Value entries = json::Value::array();
  for (const CompiledRule& rule : rules) {
    json::Value entry = json::Value::object();
    entry["name"] = rule.name;
    entry["priority"] = rule.priority;
    entry["source"] = custom_names.contains(rule.name) ? "custom" : "built-in";
    entries.push_back(std::move(entry));
  }
  return entries;
}

namespace detail {

RuleStore process_rule_store() {
  // Only pack_etag is passed as a pointer, since a RuleStore may leave it out.
  return {engine::active_rules(), custom_rule_count(), custom_rule_names(), &installed_pack_etag()};
}

// Compiles before any lock is taken; the write locks are held only to swap the list, set the count
// and forget the installed pack. active_rules is always taken before the other objects.
Result<void> set_rules(const RuleStore& store, RulesPayload payload) {
  std::vector<CompiledRule> compiled = compile_rules(std::move(payload.rules));
  auto active = store.active.write();
  if (active.poisoned()) return make_error("failed to acquire rules lock");
  *active = std::move(compiled);
  if (store.pack_etag) {
    auto etag = store.pack_etag->write();
    // Clearing the ETag stops a stored pack ETag from sparing a download once set_rules has
    // replaced that pack's rules.
    if (!etag.poisoned()) etag->reset();
  }
  auto count = store.count.write();
  // Every rule counts as custom here because no built-ins are merged in; custom_rule_names is left
  // as it was, and a poisoned count lock still returns success.
  if (!count.poisoned()) *count = active->size();
  return {};
}

// Each number is read under its own lock; the two locks are never held together.
Result<json::Value> rule_info(const RuleStore& store) {
  // The two numbers come from separate locks, so an install between them can leave total and
  // custom from different rule sets.
  std::size_t total;
  {
    auto active = store.active.read();
    if (active.poisoned()) return make_error("rules lock");
    total = active->size();
  }
  std::uint64_t custom;
  {
    auto count = store.count.read();
    if (count.poisoned()) return make_error("rules meta lock");
    custom = *count;
  }
  json::Value info = json::Value::object();
  info["custom"] = custom;
  info["total"] = total;
  return info;
}

Result<json::Value> list_rules(const RuleStore& store) {
  // The read lock on the active rules stays held while the names are copied, and the copy lets the
  // names lock go before the list is built.
  auto active = store.active.read();
  if (active.poisoned()) return make_error("rules lock");
  NameSet names;
  {
    auto custom = store.names.read();
    if (custom.poisoned()) return make_error("rules meta lock");
    names = *custom;
  }
  json::Value list = json::Value::object();
  list["rules"] = rule_list_entries(*active, names);
  return list;
}

}  // namespace detail
}  // namespace mv::rules
