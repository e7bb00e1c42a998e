/*
 * Verifies a rule pack's signature in stages. It picks a key from the key set by the token's kid
 * and turns it into an RSA public key. It then checks the RS256 token and reads its claims. Last,
 * it compares the claimed digest with a fresh digest of the pack's canonical text. strip_signature
 * and strip_signature_array call each other to drop every "signature" member at any depth before
 * the pack is written.
 */
#include "rules/rule_pack_signature.hpp"

#include <algorithm>

#include "platform/jws/base64url.hpp"
#include "platform/jws/sha256.hpp"

namespace mv::rules {
namespace {

constexpr std::string_view signature_key = "signature";

// Claim-reading failures become "JSON error: " followed by the reader's own text.
Error json_error(const std::string& text) { return make_error("JSON error: " + text); }

// `aud` as a string or as a list of strings (an empty one included) is an audience the pack
// check never expects; absent, null or any other kind is ignored.
bool names_an_audience(const json::Value& claims) {
  if (!claims.is_object()) return false;
  auto aud = claims.find("aud");
  if (aud == claims.end()) return false;
  if (aud->is_string()) return true;
  // std::all_of is true on an empty range, so "aud": [] is refused; a list holding a non-string,
  // such as ["a", 1], is ignored.
  return aud->is_array() && std::all_of(aud->begin(), aud->end(), [](const json::Value& v) { return v.is_string(); });
}

// The payload is read twice: once as SigClaims for `sha256`, and once as a generic value to look
// for `aud`, which SigClaims has no field for.
Result<SigClaims> read_claims(std::string_view payload) {
  auto claims = read_sig_claims(payload);
  if (!claims) return json_error(claims.error());
  auto registered = json::parse(payload);
  if (!registered) return json_error(registered.error());
  if (names_an_audience(*registered)) return make_error("invalid audience");
  return claims;
}

}  // namespace

std::optional<Jwk> find_jwk(const Jwks& key_set, const std::optional<std::string>& kid) {
  if (!kid) {
    if (key_set.keys.empty()) return std::nullopt;
    // Without a kid the first key is taken, whether or not it has a kid of its own.
    return key_set.keys.front();
  }
  for (const Jwk& key : key_set.keys)
    if (key.kid && *key.kid == *kid) return key;
  return std::nullopt;
}

Result<jws::RsaPublicKey> jwk_to_rsa_key(const Jwk& jwk) {
  if (jwk.kty != "RSA") return make_error("only RSA supported");
  auto n = jws::decode_base64url(jwk.n);
  if (!n) return make_error(n.error());
  auto e = jws::decode_base64url(jwk.e);
  if (!e) return make_error(e.error());
  return jws::RsaPublicKey{std::move(*n), std::move(*e)};
}

json::Value strip_signature(const json::Value& value) {
  if (value.is_object()) {
    json::Value out = json::Value::object();
    for (auto it = value.begin(); it != value.end(); ++it)
      if (it.key() != signature_key) out[it.key()] = strip_signature(it.value());
    return out;
  }
  if (value.is_array()) return json::Value(strip_signature_array(value.get_ref<const json::Value::array_t&>()));
  return value;
}

std::vector<json::Value> strip_signature_array(const std::vector<json::Value>& values) {
  std::vector<json::Value> out;
  out.reserve(values.size());
  for (const auto& v : values) out.push_back(strip_signature(v));
  return out;
}

std::string canonical_pack_text(const json::Value& pack) { return json::write(strip_signature(pack)); }

std::string pack_digest(std::string_view canonical_text) { return jws::encode_base64url(jws::sha256(canonical_text)); }

Result<void> verify_rule_pack(const std::optional<std::string>& kid, const Jwks& key_set, std::string_view token,
                              const json::Value& pack) {
  auto jwk = find_jwk(key_set, kid);
  if (!jwk) return make_error("no matching jwk");
  auto key = jwk_to_rsa_key(*jwk);
  if (!key) return make_error(key.error());
  // The token first: a pack whose token fails is reported so even when its digest differs too.
  auto payload = jws::verify_rs256_token(token, *key);
  if (!payload) return make_error(payload.error());
  auto claims = read_claims(*payload);
  if (!claims) return make_error(claims.error());
  // A change to any value outside the "signature" members gives a different digest, so the token
  // covers the rest of the pack.
  if (pack_digest(canonical_pack_text(pack)) != claims->sha256) return make_error("signature hash mismatch");
  return {};
}

}  // namespace mv::rules
