/*
 * Converts pack rules into engine Rules, merges them over the built-in catalogue by name, and
 * installs the compiled result. apply_rule_pack and is_installed_pack_etag run on the process-wide
 * RuleStore, while the detail versions take any store. The merge keeps built-in order: a changed
 * built-in is replaced at its own index, a new name is appended, and compile_rules orders the
 * result. The installed ETag is written only while the active-rules write lock is held, which is
 * what lets is_installed_pack_etag take it as describing the rules in force.
 */
#include "rules/rule_pack_merge.hpp"

#include <unordered_map>

#include "engine/active_rules.hpp"
#include "engine/builtin_rules.hpp"

namespace mv::rules {

using engine::CompiledRule;
using engine::Rule;
using engine::compile_rules;
using engine::default_rule_priority;

namespace {

// The name is left out, because callers only compare rules already matched by name.
bool same_definition(const Rule& a, const Rule& b) {
  return a.pattern == b.pattern && a.replacement == b.replacement && a.case_insensitive == b.case_insensitive &&
         a.priority == b.priority;
}

// Any 'i' anywhere counts, so "gi" and "mi" both ask for it; absent flags give false, and an
// upper-case 'I' does not count.
bool flags_ask_case_insensitive(const std::optional<std::string>& flags) {
  return flags && flags->find('i') != std::string::npos;
}

}  // namespace

Rule server_rule_to_rule(ServerRule rule) {
  Rule out;
  out.name = std::move(rule.id);
  out.pattern = std::move(rule.pattern);
  out.replacement = rule.replacement ? std::move(*rule.replacement) : std::string("<SECRET>");
  // A given case_insensitive wins over flags: case_insensitive false with flags "i" gives false.
  out.case_insensitive = rule.case_insensitive.value_or(flags_ask_case_insensitive(rule.flags));
  out.priority = rule.priority.value_or(default_rule_priority);
  return out;
}

std::vector<Rule> server_rules_to_rules(std::vector<ServerRule> rules) {
  std::vector<Rule> out;
  out.reserve(rules.size());
  for (auto& rule : rules) out.push_back(server_rule_to_rule(std::move(rule)));
  return out;
}

// Copies every rule, duplicates included; insert_or_assign in apply_rule_pack then lets the last
// rule of a repeated name win.
std::vector<std::pair<std::string, Rule>> rule_by_name_entries(const std::vector<Rule>& rules) {
  std::vector<std::pair<std::string, Rule>> entries;
  entries.reserve(rules.size());
  for (const auto& rule : rules) entries.emplace_back(rule.name, rule);
  return entries;
}

void apply_rule_pack(std::vector<ServerRule> rules, std::optional<std::string> etag) {
  detail::apply_rule_pack(detail::process_rule_store(), std::move(rules), std::move(etag));
}

bool is_installed_pack_etag(const std::string& etag) { return detail::is_installed_pack_etag(detail::process_rule_store(), etag); }

namespace detail {

// Each call starts from a fresh copy of builtin_rules(), so no rule of an earlier pack survives
// into the next install.
void apply_rule_pack(const RuleStore& store, std::vector<ServerRule> rules, std::optional<std::string> etag) {
  std::vector<Rule> pack = server_rules_to_rules(std::move(rules));
  std::vector<Rule> base = engine::builtin_rules();
  std::unordered_map<std::string, std::size_t> position;
  // Built-in name to index, so a changed pack rule overwrites that slot and keeps the built-in
  // order.
  for (std::size_t i = 0; i < base.size(); ++i) position[base[i].name] = i;
  std::unordered_map<std::string, Rule> catalogue;
  for (auto& [name, rule] : rule_by_name_entries(base)) catalogue.insert_or_assign(std::move(name), std::move(rule));

  NameSet custom_names;
  for (auto& rule : pack) {
    // The identity test is always against the catalogue, never against an earlier pack rule.
    if (auto built_in = catalogue.find(rule.name); built_in != catalogue.end() && same_definition(rule, built_in->second))
      continue;
    // A repeated pack name enters the set only once, so the count below is of distinct custom
    // names.
    custom_names.insert(rule.name);
    // position holds only built-in names: two pack rules with the same new name are both appended,
    // while two with a built-in name overwrite the same slot and the last one wins.
    if (auto at = position.find(rule.name); at != position.end()) {
      base[at->second] = std::move(rule);
    } else {
      base.push_back(std::move(rule));
    }
  }

  // Compiled before any lock is taken, so readers are held up only for the swaps below.
  std::vector<CompiledRule> compiled = compile_rules(std::move(base));
  // One lock at a time; a poisoned one keeps its value and the others are still replaced. The
  // installed pack's ETag changes only with the rules, inside their lock.
  {
    auto active = store.active.write();
    if (!active.poisoned()) {
      *active = std::move(compiled);
      // A store without the ETag lock keeps no ETag; the rules are still installed.
      if (store.pack_etag) {
        auto installed = store.pack_etag->write();
        if (!installed.poisoned()) *installed = std::move(etag);
      }
    }
  }
  {
    auto count = store.count.write();
    // A pack that only repeats built-ins exactly gives a count of 0, since those rules were
    // skipped above.
    if (!count.poisoned()) *count = custom_names.size();
  }
  {
    auto names = store.names.write();
    if (!names.poisoned()) *names = std::move(custom_names);
  }
}

bool is_installed_pack_etag(const RuleStore& store, const std::string& etag) {
  // Without the ETag lock nothing ever matches, so no stored ETag can stand in for the rules in
  // force.
  if (!store.pack_etag) return false;
  auto installed = store.pack_etag->read();
  return !installed.poisoned() && *installed == etag;
}

}  // namespace detail
}  // namespace mv::rules
