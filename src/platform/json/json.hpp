#pragma once
// JSON values, parsing, compact writing and the texts of typed-reading errors.
//
// A Value is nlohmann::json with std::map objects: one member per key (the last one read wins)
// in byte order of keys. Numbers are unsigned 64-bit, signed 64-bit (negative only) or double;
// a number with fraction or exponent, an integer outside both ranges and -0 are doubles.

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/result.hpp"

namespace mv::json {

using Value = nlohmann::json;

// Parses one JSON document; only JSON white space (space, tab, line feed, carriage return) may
// follow it. A repeated key keeps its last value. Nesting of 128 levels or more is refused.
// Strings must be UTF-8. Errors read like "expected value at line 1 column 1"; how lines and
// columns are counted is told in text_reader.hpp.
Result<Value> parse(std::string_view text);

// Compact canonical writing: no white space; object members in byte order of their keys; in
// strings '"', '\\', \b, \t, \n, \f and \r escaped, other bytes below 0x20 as \u00xx (lower-case
// hex), every other byte as it is; integers in decimal; doubles as format_double gives them
// (a double that is not finite, which parse never yields, as null).
std::string write(const Value& value);
// The same text appended to `out`, or written to `out` in blocks.
void write_to(std::string& out, const Value& value);
void write_to(std::ostream& out, const Value& value);

// The shortest round-trip digits of a double laid out as the writer puts them: whole numbers
// below 10^16 with ".0" ("100.0"), plain decimals from 10^-5 to below 10^16 ("0.00001", "1.5"),
// exponent form otherwise ("1e-6", "1e16", "1.8446744073709552e19"); "0.0" and "-0.0".
std::string format_double(double value);

// The kind of a value as reading errors name it: "null", "boolean `true`", "integer `5`",
// "floating point `10.0`", "string \"a\"", "sequence", "map".
std::string describe(const Value& value);

// Reading error texts.
std::string missing_field(std::string_view key);
std::string duplicate_field(std::string_view key);
std::string invalid_type(const Value& found, std::string_view expected);
std::string invalid_type_kind(std::string_view found_kind, std::string_view expected);
std::string invalid_value(const Value& found, std::string_view expected);
std::string invalid_length_short(std::size_t index, std::string_view expected);
std::string invalid_length_long(std::size_t length);
// The whole text a command answers when its argument `key` cannot be read:
// "invalid args `{key}` for command `{command}`: {error}".
std::string invalid_args(std::string_view command, std::string_view key, std::string_view error);
// "command {command} missing required key {key}"
std::string missing_required_key(std::string_view command, std::string_view key);

// Typed reading of one value; errors are the texts above with the expected kinds
// "a string", "a boolean", "u32", "u64".
Result<std::string> read_string(const Value& value);
Result<bool> read_bool(const Value& value);
Result<std::uint32_t> read_u32(const Value& value);
Result<std::uint64_t> read_u64(const Value& value);

}  // namespace mv::json
