#include "engine/rule_stage.hpp"

#include <utility>

#include "engine/saturating.hpp"
#include "engine/shared_witnesses.hpp"
#include "engine/text_buffer.hpp"

namespace mv::engine {

std::vector<const regex::Regex*> rule_expressions(const RuleList& rules) {
  std::vector<const regex::Regex*> out;
  out.reserve(rules.size());
  for (const auto& rule : rules) out.push_back(&rule.regex);
  return out;
}

void apply_rules_in(const RuleList& rules, std::string& text, std::string& spare, std::uint32_t& total,
                    regex::TextFacts& facts) {
  // One pass per rule counts and replaces; the text is copied only by a rule that changed it, into
  // the spare buffer, which then takes the old text's place for the next such rule.
  for (const auto& rule : rules) {
    if (spare.capacity() < text.size()) reserve_text(spare, text.size() + text.size() / 16 + 64);
    const auto replaced = rule.regex.replace_all_into(text, rule.replacement, spare, facts);
    add_saturating(total, replaced.count);
    if (!replaced.changed) continue;
    text.swap(spare);
  }
}

std::string apply_rules(const RuleList& rules, std::string text, std::uint32_t& total) {
  std::string spare;
  regex::TextFacts facts;
  apply_rules_in(rules, text, spare, total, facts);
  return text;
}

}  // namespace mv::engine
