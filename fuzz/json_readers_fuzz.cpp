// The typed readers on arbitrary text: rule, rules payload, rule pack and server rule from the
// parsed value; key set and signature claims straight from the text.
//
// Properties: no reader crashes; every error is a non-empty text; the readers that work on the
// text end every error with a position inside it and accept only text that the parser accepts,
// but for numbers out of range in the members they skip (those are checked for syntax only);
// a read that succeeds reads the same way again.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "platform/json/json.hpp"
#include "rules/rule_reader.hpp"
#include "rules/rule_pack_documents.hpp"

namespace {

template <class Read>
void check_text_reader(Read read, std::string_view text, const mv::Result<mv::json::Value>& parsed) {
  auto first = read(text);
  if (!first) {
    FUZZ_CHECK(!first.error().empty(), "");
    FUZZ_CHECK(mv::fuzz::ends_with_position(first.error(), text), first.error());
    return;
  }
  // Skipped members are checked for syntax only, so a number out of range in one is no error.
  FUZZ_CHECK(parsed.ok() || parsed.error().starts_with("number out of range"), parsed.error());
  auto second = read(text);
  FUZZ_CHECK(second.ok() && *second == *first, "a second read differs");
}

template <class Read>
void check_value_reader(Read read, const mv::json::Value& value) {
  auto first = read(value);
  if (!first) {
    FUZZ_CHECK(!first.error().empty(), "");
    return;
  }
  auto second = read(value);
  FUZZ_CHECK(second.ok(), second.error());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto parsed = mv::json::parse(text);

  check_text_reader(mv::rules::read_jwks, text, parsed);
  check_text_reader(mv::rules::read_sig_claims, text, parsed);
  if (!parsed) return 0;

  const mv::json::Value& value = *parsed;
  check_value_reader(mv::rules::read_rule, value);
  check_value_reader(mv::rules::read_rules_payload, value);
  check_value_reader(mv::rules::read_rule_pack, value);
  check_value_reader(mv::rules::read_server_rule, value);
  if (value.is_array()) {
    check_value_reader(mv::rules::read_rule_array, value);
    check_value_reader(mv::rules::read_rules_payload_array, value);
    check_value_reader(mv::rules::read_rule_pack_array, value);
    check_value_reader(mv::rules::read_server_rule_array, value);
  }
  // The pack's rules and the payload's rules, element by element, as the pack reader meets them.
  if (value.is_object()) {
    for (const char* key : {"rules", "keys"}) {
      auto it = value.find(key);
      if (it == value.end() || !it->is_array()) continue;
      for (const auto& element : *it) {
        check_value_reader(mv::rules::read_server_rule, element);
        check_value_reader(mv::rules::read_rule, element);
      }
    }
  }
  return 0;
}
