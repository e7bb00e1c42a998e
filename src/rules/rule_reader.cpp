/*
 * Reads custom rules and rule payloads from parsed JSON with ValueField tables handed to the
 * generic record readers. A payload's `rules` list reads each element with read_rule, so each rule
 * may arrive as an object or as an array. The kind texts name the record in type errors and give
 * the array length expected.
 */
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/value_record.hpp"
#include "rules/rule_reader.hpp"

namespace mv::rules {

using engine::Rule;

namespace {

using json::ValueField;
using json::read_member;

// The counts in the array kinds match the tables (five rule fields, one payload field), so they
// must change together.
constexpr std::string_view rule_kind = "struct Rule";
constexpr std::string_view rule_array_kind = "struct Rule with 5 elements";
constexpr std::string_view payload_kind = "struct RulesPayload";
constexpr std::string_view payload_array_kind = "struct RulesPayload with 1 element";

// Fields in declared order; the array form takes its elements in this order.
constexpr ValueField<Rule> rule_fields[] = {
    {"name", "", true, true, read_member<Rule, std::string, &Rule::name, json::read_string>},
    {"pattern", "", true, true, read_member<Rule, std::string, &Rule::pattern, json::read_string>},
    {"replacement", "", false, false, read_member<Rule, std::string, &Rule::replacement, json::read_string>},
    {"case_insensitive", "", false, false, read_member<Rule, bool, &Rule::case_insensitive, json::read_bool>},
    {"priority", "", false, false, read_member<Rule, std::uint32_t, &Rule::priority, json::read_u32>},
};

// Each element is a rule in object or array form; the first that fails ends the read.
Result<std::vector<Rule>> read_rule_list(const json::Value& list) { return json::read_list<Rule, read_rule>(list); }

// One bad rule rejects the whole payload, so no part of a list is ever returned.
constexpr ValueField<RulesPayload> payload_fields[] = {
    {"rules", "", true, true, read_member<RulesPayload, std::vector<Rule>, &RulesPayload::rules, read_rule_list>},
};

}  // namespace

Result<Rule> read_rule(const json::Value& value) {
  return json::read_value_record(value, rule_fields, rule_kind, rule_array_kind);
}

// A non-array is refused with the plain kind "struct Rule" before the array reader runs.
Result<Rule> read_rule_array(const json::Value& array) {
  if (!array.is_array()) return make_error(json::invalid_type(array, rule_kind));
  return json::read_value_record_array(array, rule_fields, rule_array_kind);
}

Result<RulesPayload> read_rules_payload(const json::Value& value) {
  return json::read_value_record(value, payload_fields, payload_kind, payload_array_kind);
}

// An object given here is a type error naming "struct RulesPayload", as only arrays reach
// read_value_record_array.
Result<RulesPayload> read_rules_payload_array(const json::Value& array) {
  if (!array.is_array()) return make_error(json::invalid_type(array, payload_kind));
  return json::read_value_record_array(array, payload_fields, payload_array_kind);
}

}  // namespace mv::rules
