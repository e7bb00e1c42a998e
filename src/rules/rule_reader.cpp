#include <cstddef>
#include <optional>
#include <string_view>

#include "rules/rule_reader.hpp"

namespace mv::rules {

using engine::Rule;

namespace {

constexpr std::string_view rule_kind = "struct Rule";
constexpr std::string_view rule_array_kind = "struct Rule with 5 elements";
constexpr std::string_view payload_kind = "struct RulesPayload";
constexpr std::string_view payload_array_kind = "struct RulesPayload with 1 element";
constexpr std::string_view rules_list_kind = "a sequence";
constexpr std::size_t rule_field_count = 5;
constexpr std::size_t rule_required_fields = 2;

enum class RuleField { name, pattern, replacement, case_insensitive, priority };

// Fields in declared order; the array form takes its elements in this order.
constexpr RuleField rule_fields[rule_field_count] = {RuleField::name, RuleField::pattern, RuleField::replacement,
                                                     RuleField::case_insensitive, RuleField::priority};

struct RuleFieldKey {
  std::string_view key;
  RuleField field;
};

constexpr RuleFieldKey rule_field_keys[] = {
    {"name", RuleField::name},
    {"pattern", RuleField::pattern},
    {"replacement", RuleField::replacement},
    {"case_insensitive", RuleField::case_insensitive},
    {"priority", RuleField::priority},
};

// The field an object key names, matched exactly; other keys are ignored.
std::optional<RuleField> rule_field(std::string_view key) {
  for (const auto& entry : rule_field_keys) {
    if (entry.key == key) return entry.field;
  }
  return std::nullopt;
}

// Reads one field's value into the rule; the error is the reading text.
Result<void> read_field(RuleField field, const json::Value& value, Rule& rule) {
  auto assign = [](auto result, auto& target) -> Result<void> {
    if (!result.ok()) return make_error(result.error());
    target = std::move(result).value();
    return {};
  };
  switch (field) {
    case RuleField::name: return assign(json::read_string(value), rule.name);
    case RuleField::pattern: return assign(json::read_string(value), rule.pattern);
    case RuleField::replacement: return assign(json::read_string(value), rule.replacement);
    case RuleField::case_insensitive: return assign(json::read_bool(value), rule.case_insensitive);
    case RuleField::priority: return assign(json::read_u32(value), rule.priority);
  }
  return {};
}

Result<Rule> read_rule_object(const json::Value& object) {
  Rule rule;
  bool has_name = false;
  bool has_pattern = false;
  // The value keeps its keys in byte order, so the first wrong key in that order is reported.
  for (const auto& [key, value] : object.items()) {
    auto field = rule_field(key);
    if (!field) continue;
    if (auto read = read_field(*field, value, rule); !read.ok()) return make_error(read.error());
    has_name = has_name || *field == RuleField::name;
    has_pattern = has_pattern || *field == RuleField::pattern;
  }
  if (!has_name) return make_error(json::missing_field("name"));
  if (!has_pattern) return make_error(json::missing_field("pattern"));
  return rule;
}

Result<std::vector<Rule>> read_rule_list(const json::Value& list) {
  if (!list.is_array()) return make_error(json::invalid_type(list, rules_list_kind));
  std::vector<Rule> rules;
  rules.reserve(list.size());
  for (const auto& element : list) {
    auto rule = read_rule(element);
    if (!rule.ok()) return make_error(rule.error());
    rules.push_back(std::move(rule).value());
  }
  return rules;
}

Result<RulesPayload> read_rules_payload_object(const json::Value& object) {
  auto member = object.find("rules");
  if (member == object.end()) return make_error(json::missing_field("rules"));
  auto rules = read_rule_list(*member);
  if (!rules.ok()) return make_error(rules.error());
  return RulesPayload{std::move(rules).value()};
}

}  // namespace

Result<Rule> read_rule(const json::Value& value) {
  if (value.is_object()) return read_rule_object(value);
  if (value.is_array()) return read_rule_array(value);
  return make_error(json::invalid_type(value, rule_kind));
}

Result<Rule> read_rule_array(const json::Value& array) {
  if (!array.is_array()) return make_error(json::invalid_type(array, rule_kind));
  Rule rule;
  // Elements are read in order; the first that fails is reported before any length fault.
  for (std::size_t i = 0; i < rule_field_count; ++i) {
    if (i >= array.size()) {
      if (i < rule_required_fields) return make_error(json::invalid_length_short(i, rule_array_kind));
      break;
    }
    if (auto read = read_field(rule_fields[i], array[i], rule); !read.ok()) return make_error(read.error());
  }
  if (array.size() > rule_field_count) return make_error(json::invalid_length_long(array.size()));
  return rule;
}

Result<RulesPayload> read_rules_payload(const json::Value& value) {
  if (value.is_object()) return read_rules_payload_object(value);
  if (value.is_array()) return read_rules_payload_array(value);
  return make_error(json::invalid_type(value, payload_kind));
}

Result<RulesPayload> read_rules_payload_array(const json::Value& array) {
  if (!array.is_array()) return make_error(json::invalid_type(array, payload_kind));
  if (array.empty()) return make_error(json::invalid_length_short(0, payload_array_kind));
  auto rules = read_rule_list(array[0]);
  if (!rules.ok()) return make_error(rules.error());
  if (array.size() > 1) return make_error(json::invalid_length_long(array.size()));
  return RulesPayload{std::move(rules).value()};
}

}  // namespace mv::rules
