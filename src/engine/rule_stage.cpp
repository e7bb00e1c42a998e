#include "engine/rule_stage.hpp"

#include <utility>

#include "engine/saturating.hpp"

namespace mv::engine {

std::string apply_rules(const RuleList& rules, std::string text, std::uint32_t& total) {
  // One pass per rule counts and replaces; the text is copied only by a rule that matched, into
  // a buffer that the next such rule reuses.
  std::string spare;
  regex::TextFacts facts;
  for (const auto& rule : rules) {
    const std::uint64_t replaced = rule.regex.replace_all_into(text, rule.replacement, spare, facts);
    if (replaced == 0) continue;
    add_saturating(total, replaced);
    text.swap(spare);
    facts.reset();
  }
  return text;
}

}  // namespace mv::engine
