#include "engine/rule_stage.hpp"

#include <utility>

#include "engine/saturating.hpp"
#include "engine/shared_witnesses.hpp"

namespace mv::engine {

void append_rule_expressions(const RuleList& rules, std::vector<const regex::Regex*>& out) {
  out.reserve(out.size() + rules.size());
  for (const auto& rule : rules) out.push_back(&rule.regex);
}

std::vector<const regex::Regex*> rule_expressions(const RuleList& rules) {
  std::vector<const regex::Regex*> out;
  append_rule_expressions(rules, out);
  return out;
}

void apply_rules_in(const RuleList& rules, std::string& text, std::string& spare, std::uint32_t& total,
                    regex::TextFacts& facts) {
  // One pass per rule counts and replaces; a rule that changes the text rewrites it in its own
  // buffer, or through the spare one when the new text outgrows it.
  for (const auto& rule : rules) {
    const auto replaced = rule.regex.replace_all_in(text, rule.replacement, spare, facts);
    add_saturating(total, replaced.count);
  }
}

std::string apply_rules(const RuleList& rules, std::string text, std::uint32_t& total) {
  std::string spare;
  regex::TextFacts facts;
  apply_rules_in(rules, text, spare, total, facts);
  return text;
}

}  // namespace mv::engine
