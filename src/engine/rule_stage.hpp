#pragma once
// The last stage of a redaction: every rule in stored order over the current text.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/active_rules.hpp"
#include "platform/regex/regex.hpp"

namespace mv::engine {

// Replaces every match of each rule by its expanded replacement, in list order, each rule seeing
// the text the rules before it left; adds each rule's number of matches to the total.
std::string apply_rules(const RuleList& rules, std::string text, std::uint32_t& total);

// The same in place: `spare` is room for the rewritten text; on return it holds whatever is left.
// `facts` describe the text (or are not yet known) and on return describe the new text.
void apply_rules_in(const RuleList& rules, std::string& text, std::string& spare, std::uint32_t& total,
                    regex::TextFacts& facts);

// The rules' expressions in list order.
std::vector<const regex::Regex*> rule_expressions(const RuleList& rules);
// The same, appended to `out`.
void append_rule_expressions(const RuleList& rules, std::vector<const regex::Regex*>& out);

}  // namespace mv::engine
