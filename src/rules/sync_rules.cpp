#include "rules/sync_rules.hpp"

namespace mv::rules {

// Placeholder until the rule-pack download lands.
Result<json::Value> sync_rules(const std::string&, const std::string&, const std::optional<std::string>&) {
  return make_error("rules fetch failed: not available");
}

}  // namespace mv::rules
