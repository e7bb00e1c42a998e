/*
 * Ties the text reader to whole-document parsing and builds the texts of typed-reading errors.
 * parse reads one value and then requires that only white space follows it. describe names a
 * value's kind for those texts. The read_* functions check a value's type and range, then return
 * the value or such a text.
 */
#include "platform/json/json.hpp"

#include <limits>

#include "platform/json/text_reader.hpp"

namespace mv::json {

Result<Value> parse(std::string_view text) {
  TextReader reader(text);
  auto value = reader.read_value();
  if (!value) return value;
  auto end = reader.finish();
  if (!end) return make_error(end.error());
  return value;
}

std::string describe(const Value& value) {
  switch (value.type()) {
    case Value::value_t::null: return "null";
    case Value::value_t::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Value::value_t::number_unsigned: return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case Value::value_t::number_integer: return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case Value::value_t::number_float: return "floating point `" + format_double(value.get<double>()) + "`";
    // write supplies the quotes and escapes, so a tab inside the string shows as \t.
    case Value::value_t::string: return "string " + write(value);
    case Value::value_t::array: return "sequence";
    case Value::value_t::object: return "map";
    // Reached for the library's other value types, which parse never yields.
    default: return "unknown";
  }
}

std::string missing_field(std::string_view key) { return "missing field `" + std::string(key) + "`"; }
std::string duplicate_field(std::string_view key) { return "duplicate field `" + std::string(key) + "`"; }
std::string invalid_type_kind(std::string_view found_kind, std::string_view expected) {
  return "invalid type: " + std::string(found_kind) + ", expected " + std::string(expected);
}
std::string invalid_type(const Value& found, std::string_view expected) { return invalid_type_kind(describe(found), expected); }
std::string invalid_value(const Value& found, std::string_view expected) {
  return "invalid value: " + describe(found) + ", expected " + std::string(expected);
}
std::string invalid_length_short(std::size_t index, std::string_view expected) {
  return "invalid length " + std::to_string(index) + ", expected " + std::string(expected);
}
std::string invalid_length_long(std::size_t length) {
  return "invalid length " + std::to_string(length) + ", expected fewer elements in array";
}
std::string invalid_args(std::string_view command, std::string_view key, std::string_view error) {
  std::string text = "invalid args `";
  text += key;
  text += "` for command `";
  text += command;
  text += "`: ";
  text += error;
  return text;
}
std::string missing_required_key(std::string_view command, std::string_view key) {
  return "command " + std::string(command) + " missing required key " + std::string(key);
}

Result<std::string> read_string(const Value& value) {
  if (!value.is_string()) return make_error(invalid_type(value, "a string"));
  return value.get<std::string>();
}

Result<bool> read_bool(const Value& value) {
  if (!value.is_boolean()) return make_error(invalid_type(value, "a boolean"));
  return value.get<bool>();
}

namespace {
template <class U>
Result<U> read_unsigned(const Value& value, std::string_view expected) {
  // Unsigned numbers are range-checked for U: for u32, 4294967296 gives "invalid value: integer
  // `4294967296`, expected u32". As parse builds them, signed numbers are always negative, so they
  // are a value error too. Doubles such as 5.0, and every other kind, are a type error.
  if (value.is_number_unsigned()) {
    auto v = value.get<std::uint64_t>();
    if (v > std::numeric_limits<U>::max()) return make_error(invalid_value(value, expected));
    return static_cast<U>(v);
  }
  if (value.is_number_integer()) return make_error(invalid_value(value, expected));
  return make_error(invalid_type(value, expected));
}
}  // namespace

Result<std::uint32_t> read_u32(const Value& value) { return read_unsigned<std::uint32_t>(value, "u32"); }
Result<std::uint64_t> read_u64(const Value& value) { return read_unsigned<std::uint64_t>(value, "u64"); }

}  // namespace mv::json
