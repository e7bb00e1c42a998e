#pragma once
// The documents of the rule-pack service and their typed readers: the rule pack (`RulePack` of
// `ServerRule`), read from its parsed JSON value, and the signing key set (`Jwks` of `Jwk`) and
// the signature claims (`SigClaims`), read straight from their text.
//
// Every document reads from a JSON object or from an array of its fields in declared order.
// Pack errors are the bare reading texts; key-set and claims errors end with
// " at line L column C" (positions as the JSON text reader counts them).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/json.hpp"
#include "platform/json/text_reader.hpp"
#include "platform/result.hpp"

namespace mv::rules {

// One rule of a pack. Optional fields are absent when the member is absent or null; the reader
// puts no defaults in.
struct ServerRule {
  std::string id;  // key `id`, or its alias `name`
  std::optional<std::string> type;
  std::string pattern;
  std::optional<std::string> flags;
  std::optional<std::string> severity;
  std::optional<std::vector<std::string>> file_globs;  // `fileGlobs`
  std::optional<json::Value> redact;                   // any JSON value
  std::optional<std::vector<std::string>> tags;
  std::optional<std::string> validator;
  std::optional<std::string> replacement;
  std::optional<bool> case_insensitive;
  std::optional<std::uint32_t> priority;

  bool operator==(const ServerRule&) const = default;
};

struct RulePack {
  std::string version;
  std::optional<std::uint64_t> ttl_seconds;  // `ttlSeconds`
  std::vector<ServerRule> rules;
  std::optional<json::Value> normalizers;  // any JSON value
  std::string signature;                   // the compact JWS over the canonical pack text

  bool operator==(const RulePack&) const = default;
};

struct Jwk {
  std::string kty;
  std::string n;  // base64url modulus
  std::string e;  // base64url public exponent
  std::optional<std::string> kid;

  bool operator==(const Jwk&) const = default;
};

struct Jwks {
  std::vector<Jwk> keys;  // in document order

  bool operator==(const Jwks&) const = default;
};

struct SigClaims {
  std::string sha256;  // unpadded base64url digest of the canonical pack text

  bool operator==(const SigClaims&) const = default;
};

// The expected kinds that type errors name.
std::string_view expecting_rule_pack();   // "struct RulePack"
std::string_view expecting_server_rule(); // "struct ServerRule"
std::string_view expecting_jwks();        // "struct Jwks"
std::string_view expecting_jwk();         // "struct Jwk"
std::string_view expecting_sig_claims();  // "struct SigClaims"

// From a parsed value: object or array form; the `_array` forms take an array.
Result<RulePack> read_rule_pack(const json::Value& value);
Result<RulePack> read_rule_pack_array(const json::Value& array);
Result<ServerRule> read_server_rule(const json::Value& value);
Result<ServerRule> read_server_rule_array(const json::Value& array);

// From text: one document, then only JSON white space up to the end.
Result<Jwks> read_jwks(std::string_view text);
Result<SigClaims> read_sig_claims(std::string_view bytes);
// One key at the cursor, as read_jwks reads each element of `keys`.
Result<Jwk> read_jwk(json::TextReader& reader);

}  // namespace mv::rules
