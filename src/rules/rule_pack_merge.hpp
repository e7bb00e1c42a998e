#pragma once
// Installing a verified rule pack: its rules, converted to Rule, merged over a fresh built-in
// catalogue by name, compiled, and swapped into active_rules, custom_rule_count and
// custom_rule_names.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/rule.hpp"
#include "rules/rule_pack_documents.hpp"
#include "rules/rule_store.hpp"

namespace mv::rules {

// name = id; replacement defaults to "<SECRET>"; case_insensitive when given, else true when
// `flags` holds a lower-case 'i'; priority when given (0 included), else 50.
engine::Rule server_rule_to_rule(ServerRule rule);
std::vector<engine::Rule> server_rules_to_rules(std::vector<ServerRule> rules);

// (name, rule) for each rule, in order.
std::vector<std::pair<std::string, engine::Rule>> rule_by_name_entries(const std::vector<engine::Rule>& rules);

// A pack rule equal to the catalogue's rule of its name is dropped; one that differs takes that
// rule's place; one with a new name is appended. The three objects are then replaced one after
// another, each under its own write lock; a poisoned lock keeps its old value. `etag`, the pack's
// response ETag, becomes the installed pack's ETag together with its rules.
void apply_rule_pack(std::vector<ServerRule> rules, std::optional<std::string> etag = std::nullopt);

// Whether `etag` is, byte for byte, the ETag of the pack whose rules this process installed and
// still has in force. Never true before the first install, after a pack without an ETag, after
// set_rules, or when the lock is poisoned.
bool is_installed_pack_etag(const std::string& etag);

namespace detail {
void apply_rule_pack(const RuleStore& store, std::vector<ServerRule> rules,
                     std::optional<std::string> etag = std::nullopt);
bool is_installed_pack_etag(const RuleStore& store, const std::string& etag);
}  // namespace detail

}  // namespace mv::rules
