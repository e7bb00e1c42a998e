#pragma once
// The signature check of a rule pack: an RS256 compact JWS in the pack's `signature` member,
// signed by a key of the service's key set, whose `sha256` claim is the digest of the pack's
// canonical text (the pack without its "signature" members, written compactly with sorted keys).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/json.hpp"
#include "platform/jws/compact.hpp"
#include "platform/jws/rsa_verify.hpp"
#include "platform/result.hpp"
#include "rules/rule_pack_documents.hpp"

namespace mv::rules {

// The token header's `alg` and optional `kid`, or the decoder's error text.
using jws::decode_token_header;

// With a kid: the first key whose `kid` equals it byte for byte. Without: the first key.
std::optional<Jwk> find_jwk(const Jwks& key_set, const std::optional<std::string>& kid);

// "only RSA supported" unless `kty` is exactly "RSA"; the base64url decoder's text when `n` or
// `e` does not decode. Size and exponent limits are applied at verification.
Result<jws::RsaPublicKey> jwk_to_rsa_key(const Jwk& jwk);

// A copy without any object member named exactly "signature", at any depth.
json::Value strip_signature(const json::Value& value);
std::vector<json::Value> strip_signature_array(const std::vector<json::Value>& values);

// The canonical text of a pack document, and its digest: unpadded base64url SHA-256.
std::string canonical_pack_text(const json::Value& pack);
std::string pack_digest(std::string_view canonical_text);

// Checks, in order: the key ("no matching jwk"), the key type ("only RSA supported"), the token
// (RS256 only, within the key limits; claims read as SigClaims; `aud` as a string or a list of
// strings refused), then the digest ("signature hash mismatch").
Result<void> verify_rule_pack(const std::optional<std::string>& kid, const Jwks& key_set, std::string_view token,
                              const json::Value& pack);

}  // namespace mv::rules
