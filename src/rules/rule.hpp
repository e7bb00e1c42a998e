#pragma once
// Rule definitions as they arrive (built-in, custom JSON, rule packs) and their compiled form.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/json/json.hpp"
#include "platform/regex/regex.hpp"
#include "platform/result.hpp"

namespace mv::rules {

inline constexpr std::uint32_t default_rule_priority = 50;

struct Rule {
  std::string name;
  std::string pattern;
  std::string replacement = "<SECRET>";
  bool case_insensitive = false;
  std::uint32_t priority = 0;  // 0 means not given; compilation makes it 50

  bool operator==(const Rule&) const = default;
};

struct RulesPayload {
  std::vector<Rule> rules;
};

struct CompiledRule {
  std::string name;
  std::string replacement;
  regex::Regex regex;
  std::uint32_t priority = default_rule_priority;
};

// Compiles rules and sorts them stably by priority. A rule whose pattern does not compile is
// reported on standard error and left out.
std::vector<CompiledRule> compile_rules(std::vector<Rule> rules);

// Readers from parsed JSON; errors are the exact reading texts.
Result<Rule> read_rule(const json::Value& value);         // object or array form
Result<Rule> read_rule_array(const json::Value& array);
Result<RulesPayload> read_rules_payload(const json::Value& value);  // object or array form
Result<RulesPayload> read_rules_payload_array(const json::Value& array);

}  // namespace mv::rules
