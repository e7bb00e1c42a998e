#include "engine/rule_stage.hpp"

#include "engine/saturating.hpp"

namespace mv::engine {

std::string apply_rules(const RuleList& rules, std::string text, std::uint32_t& total) {
  regex::Match first;
  for (const auto& rule : rules) {
    // Most rules match nothing; one search settles that without building a new text.
    if (!rule.regex.search(text, 0, first)) continue;
    std::uint64_t replaced = 0;
    text = rule.regex.replace_all(text, rule.replacement, &replaced);
    add_saturating(total, replaced);
  }
  return text;
}

}  // namespace mv::engine
