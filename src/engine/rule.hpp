#pragma once
// A rule as a redaction takes it: the definition as it arrives (built-in, custom JSON, rule packs)
// and its compiled form.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/regex/regex.hpp"

namespace mv::engine {

inline constexpr std::uint32_t default_rule_priority = 50;

struct Rule {
  std::string name;
  std::string pattern;
  std::string replacement = "<SECRET>";
  bool case_insensitive = false;
  std::uint32_t priority = 0;  // 0 means not given; compilation makes it 50

  bool operator==(const Rule&) const = default;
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

}  // namespace mv::engine
