#pragma once
// Rules and rule lists read from parsed JSON (custom rules from the page); errors are the exact
// reading texts.

#include <vector>

#include "engine/rule.hpp"
#include "platform/json/json.hpp"
#include "platform/result.hpp"

namespace mv::rules {

struct RulesPayload {
  std::vector<engine::Rule> rules;
};

Result<engine::Rule> read_rule(const json::Value& value);  // object or array form
Result<engine::Rule> read_rule_array(const json::Value& array);
Result<RulesPayload> read_rules_payload(const json::Value& value);  // object or array form
Result<RulesPayload> read_rules_payload_array(const json::Value& array);

}  // namespace mv::rules
