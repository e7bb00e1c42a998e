/*
 * Typed readers for the rule-pack service's documents, built from field tables that generic JSON
 * record readers walk. RulePack and ServerRule are read from an already parsed json::Value through
 * ValueField tables, where each entry pairs a key with a setter for one member. Jwks, Jwk and
 * SigClaims are read straight from text with a TextReader through TextField tables, so no
 * json::Value is built for them. The order of each table is the order the array form takes, and
 * the kind strings name the record in type errors.
 */
#include "rules/rule_pack_documents.hpp"

#include "platform/json/text_record.hpp"
#include "platform/json/value_record.hpp"

namespace mv::rules {

namespace {

using json::read_list;
using json::read_member;
using json::read_optional;
using json::read_text_member;
using json::TextReader;
using json::Value;
using json::ValueField;
using Strings = std::vector<std::string>;

// A named function pointer, so the string reader can be passed as a non-type template argument to
// read_optional and read_list below.
constexpr Result<std::string> (*as_string)(const Value&) = json::read_string;
// Each optional reader wraps a base reader; an absent or null member leaves the optional empty,
// and no default value is put in.
constexpr auto as_optional_string = read_optional<std::string, as_string>;
constexpr auto as_optional_strings = read_optional<Strings, read_list<std::string, as_string>>;
constexpr auto as_optional_raw = read_optional<Value, json::read_raw>;
constexpr auto as_optional_bool = read_optional<bool, json::read_bool>;
constexpr auto as_optional_u32 = read_optional<std::uint32_t, json::read_u32>;
constexpr auto as_optional_u64 = read_optional<std::uint64_t, json::read_u64>;
// read_server_rule is declared in the header, so the pack's `rules` list reads every element with
// the same reader as a lone ServerRule, in object or array form.
constexpr auto as_server_rules = read_list<ServerRule, read_server_rule>;

// These bind a member pointer and a reader into one setter per record type, which keeps every
// field table entry on one line.
template <class T, T ServerRule::*Member, Result<T> (*Read)(const Value&)>
constexpr auto rule_member = read_member<ServerRule, T, Member, Read>;
template <class T, T RulePack::*Member, Result<T> (*Read)(const Value&)>
constexpr auto pack_member = read_member<RulePack, T, Member, Read>;

template <class T>
using Opt = std::optional<T>;

// Declared order; the array form follows it. From `flags` on, array elements may be left off.
constexpr ValueField<ServerRule> server_rule_fields[] = {
    {"id", "name", true, true, rule_member<std::string, &ServerRule::id, as_string>},
    {"type", "", false, false, rule_member<Opt<std::string>, &ServerRule::type, as_optional_string>},
    {"pattern", "", true, true, rule_member<std::string, &ServerRule::pattern, as_string>},
    {"flags", "", false, false, rule_member<Opt<std::string>, &ServerRule::flags, as_optional_string>},
    {"severity", "", false, false, rule_member<Opt<std::string>, &ServerRule::severity, as_optional_string>},
    {"fileGlobs", "", false, false, rule_member<Opt<Strings>, &ServerRule::file_globs, as_optional_strings>},
    {"redact", "", false, false, rule_member<Opt<Value>, &ServerRule::redact, as_optional_raw>},
    {"tags", "", false, false, rule_member<Opt<Strings>, &ServerRule::tags, as_optional_strings>},
    {"validator", "", false, false, rule_member<Opt<std::string>, &ServerRule::validator, as_optional_string>},
    {"replacement", "", false, false, rule_member<Opt<std::string>, &ServerRule::replacement, as_optional_string>},
    {"case_insensitive", "", false, false, rule_member<Opt<bool>, &ServerRule::case_insensitive, as_optional_bool>},
    {"priority", "", false, false, rule_member<Opt<std::uint32_t>, &ServerRule::priority, as_optional_u32>},
};

// Declared order; the array form needs all five elements.
constexpr ValueField<RulePack> rule_pack_fields[] = {
    {"version", "", true, true, pack_member<std::string, &RulePack::version, as_string>},
    {"ttlSeconds", "", false, true, pack_member<Opt<std::uint64_t>, &RulePack::ttl_seconds, as_optional_u64>},
    {"rules", "", true, true, pack_member<std::vector<ServerRule>, &RulePack::rules, as_server_rules>},
    {"normalizers", "", false, true, pack_member<Opt<Value>, &RulePack::normalizers, as_optional_raw>},
    {"signature", "", true, true, pack_member<std::string, &RulePack::signature, as_string>},
};

// The counts in these texts match the table lengths (12 server-rule fields, 5 pack fields); a
// field added to a table must change its text too.
constexpr std::string_view server_rule_array_kind = "struct ServerRule with 12 elements";
constexpr std::string_view rule_pack_array_kind = "struct RulePack with 5 elements";

// Adapts read_text_list to the reader signature read_text_member takes, reading each element of
// `keys` with read_jwk.
Result<std::vector<Jwk>> read_jwk_list(TextReader& reader) { return json::read_text_list(reader, read_jwk); }

// Only `kid` is read into an optional; `kty`, `n` and `e` are plain strings.
constexpr json::TextField<Jwk> jwk_fields[] = {
    {"kty", true, read_text_member<Jwk, std::string, &Jwk::kty, json::read_text_string>},
    {"n", true, read_text_member<Jwk, std::string, &Jwk::n, json::read_text_string>},
    {"e", true, read_text_member<Jwk, std::string, &Jwk::e, json::read_text_string>},
    {"kid", false, read_text_member<Jwk, Opt<std::string>, &Jwk::kid, json::read_text_optional_string>},
};

constexpr json::TextField<Jwks> jwks_fields[] = {
    {"keys", true, read_text_member<Jwks, std::vector<Jwk>, &Jwks::keys, read_jwk_list>},
};

constexpr json::TextField<SigClaims> sig_claims_fields[] = {
    {"sha256", true, read_text_member<SigClaims, std::string, &SigClaims::sha256, json::read_text_string>},
};

// Readers at the cursor for the two text documents; read_jwks and read_sig_claims hand them to
// read_text_document.
Result<Jwks> read_jwks_at(TextReader& reader) {
  return json::read_text_record(reader, jwks_fields, expecting_jwks(), "struct Jwks with 1 element");
}

Result<SigClaims> read_sig_claims_at(TextReader& reader) {
  return json::read_text_record(reader, sig_claims_fields, expecting_sig_claims(), "struct SigClaims with 1 element");
}

}  // namespace

// Every type error that names a kind uses these texts, so changing one changes those error
// messages exactly.
std::string_view expecting_rule_pack() { return "struct RulePack"; }
std::string_view expecting_server_rule() { return "struct ServerRule"; }
std::string_view expecting_jwks() { return "struct Jwks"; }
std::string_view expecting_jwk() { return "struct Jwk"; }
std::string_view expecting_sig_claims() { return "struct SigClaims"; }

Result<RulePack> read_rule_pack(const json::Value& value) {
  return json::read_value_record(value, rule_pack_fields, expecting_rule_pack(), rule_pack_array_kind);
}

// A non-array is refused here with the plain kind, for example "struct RulePack", so
// read_value_record_array only ever sees arrays.
Result<RulePack> read_rule_pack_array(const json::Value& array) {
  if (!array.is_array()) return make_error(json::invalid_type(array, expecting_rule_pack()));
  return json::read_value_record_array(array, rule_pack_fields, rule_pack_array_kind);
}

// Used both for a pack's `rules` elements and on its own; an element that fails makes the whole
// pack read fail.
Result<ServerRule> read_server_rule(const json::Value& value) {
  return json::read_value_record(value, server_rule_fields, expecting_server_rule(), server_rule_array_kind);
}

Result<ServerRule> read_server_rule_array(const json::Value& array) {
  if (!array.is_array()) return make_error(json::invalid_type(array, expecting_server_rule()));
  return json::read_value_record_array(array, server_rule_fields, server_rule_array_kind);
}

// read_jwks reaches this for each key through read_jwk_list, so an error in any key carries this
// kind and that key's position.
Result<Jwk> read_jwk(json::TextReader& reader) {
  return json::read_text_record(reader, jwk_fields, expecting_jwk(), "struct Jwk with 4 elements");
}

// The whole text must be one key set; the claims reader below works the same way on the token
// payload.
Result<Jwks> read_jwks(std::string_view text) { return json::read_text_document(text, read_jwks_at); }

Result<SigClaims> read_sig_claims(std::string_view bytes) { return json::read_text_document(bytes, read_sig_claims_at); }

}  // namespace mv::rules
