/*
 * Checks how a signed rule pack is verified. canonical_pack_text drops every member named
 * signature at any depth and sorts keys, and pack_digest turns that text into an unpadded
 * base64url SHA-256. A compact RS256 token whose sha256 claim carries the digest must then verify
 * against a key chosen from a key set by kid. Two 2048-bit keys are generated once and shared.
 * Tokens are assembled by hand with the rulepack helpers to produce forged, altered or malformed
 * variants, and each refusal is matched against its exact error text.
 */
#include <gtest/gtest.h>

#include "pack.hpp"
#include "platform/jws/base64url.hpp"
#include "rules/rule_pack_signature.hpp"
#include "signer.hpp"

namespace mv::rules {
namespace {

using json::Value;
using rulepack::SigningKey;

// A function-local static, so the key pair is generated once and shared by every test.
const SigningKey& key1() {
  static const SigningKey k = SigningKey::generate_rsa(2048);
  return k;
}
// A second, distinct key for the cases where the signer and the selected key differ.
const SigningKey& key2() {
  static const SigningKey k = SigningKey::generate_rsa(2048);
  return k;
}

// Public key only: modulus and exponent encoded as base64url, with an optional kid.
Jwk jwk_of(const SigningKey& key, std::optional<std::string> kid) {
  auto pub = key.public_key();
  return Jwk{"RSA", jws::encode_base64url(pub.modulus), jws::encode_base64url(pub.exponent), std::move(kid)};
}

// Records a parse failure with its text and returns an empty Value so the test can continue.
Value parse(std::string_view text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v.ok()) << text;
  return v.ok() ? *v : Value();
}

// Holds signature members at nested levels, fractional and negative-zero numbers, and a null, so
// canonicalisation has something to strip and normalise.
Value sample_pack() {
  return parse(R"({"version":"7","ttlSeconds":60,"extra":{"signature":1,"kept":[1.5,-0.0]},
                   "rules":[{"id":"a","pattern":"b","signature":"x"}],"normalizers":null})");
}

// A token whose claims carry the digest of the pack, signed as `alg` with `sign`, plus extra claims.
std::string token_for(const Value& pack, const Value& header, const std::function<std::string(const std::string&)>& sign,
                      Value extra_claims = Value::object()) {
  // Extra claims go in first; a sha256 key among them would be overwritten by the real digest.
  Value claims = extra_claims;
  claims["sha256"] = pack_digest(canonical_pack_text(pack));
  auto input = rulepack::signing_input(header, claims);
  // Joins header.payload with the signature that sign produced over exactly that input.
  return rulepack::compact_token(input, sign(input));
}

// Captures the key by reference; every caller uses the lambda while the key is still alive.
std::function<std::string(const std::string&)> rs(const SigningKey& key, const char* alg = "RS256") {
  return [&key, alg](const std::string& input) { return key.sign(alg, input); };
}

// The checks as sync_rules makes them: the header first, then the pack check.
Result<void> check(const Value& pack, const std::string& token, const Jwks& keys) {
  // The header is decoded first, so header errors are reported before any key or digest check.
  auto header = decode_token_header(token);
  if (!header) return make_error(header.error());
  return verify_rule_pack(header->kid, keys, token, pack);
}

TEST(CanonicalPackText, DropsEverySignatureMemberAndSortsKeys) {
  struct Case {
    const char* document;
    const char* canonical;
  };
  const Case cases[] = {
      {R"({"version":"7","rules":[{"id":"a","signature":"x","pattern":"b"}],"signature":"tok"})",
       R"({"rules":[{"id":"a","pattern":"b"}],"version":"7"})"},
      {R"({"b":1,"a":2,"B":3,"ab":4})", R"({"B":3,"a":2,"ab":4,"b":1})"},
      {R"({"Signature":1,"signature":{"a":[1]},"x":[{"signature":[],"y":1},{"signature":null}]})",
       R"({"Signature":1,"x":[{"y":1},{}]})"},
      {R"(["v",null,[],null,"token"])", R"(["v",null,[],null,"token"])"},
      {R"({"n":[100,1.0,1e2,-0,0.000001,1e16,18446744073709551616]})",
       R"({"n":[100,1.0,100.0,-0.0,1e-6,1e16,1.8446744073709552e19]})"},
      {"{\"s\":\"\\t/\\u00e9\\u001f\\/\"}", "{\"s\":\"\\t/\xC3\xA9\\u001f/\"}"},
      {R"({"k":"v","k":"w"})", R"({"k":"w"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(canonical_pack_text(parse(c.document)), c.canonical) << c.document;
}

// Both strip helpers return copies and leave their input unchanged.
TEST(CanonicalPackText, StripLeavesItsInputAlone) {
  Value pack = sample_pack();
  Value before = pack;
  Value stripped = strip_signature(pack);
  EXPECT_EQ(pack, before);
  EXPECT_FALSE(stripped["rules"][0].contains("signature"));
  auto list = strip_signature_array(pack["rules"].get<std::vector<Value>>());
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0], parse(R"({"id":"a","pattern":"b"})"));
  EXPECT_EQ(pack, before);
}

TEST(PackDigest, IsUnpaddedBase64urlSha256) {
  EXPECT_EQ(pack_digest("abc"), "ungWv48Bz-pBQUDeXa4iI7ADYaOWF3qctBD_YfIAFa0");
  // 32 digest bytes make 256 bits, and 256/6 rounds up to 43 characters when unpadded.
  EXPECT_EQ(pack_digest("").size(), 43u);
}

TEST(FindJwk, ByKidByteForByteElseTheFirst) {
  // kid matches exactly. No kid picks the first key. "K2", "k2 " and "" find nothing, and an empty
  // set finds nothing either way.
  Jwks keys{{Jwk{"RSA", "n0", "e", std::nullopt}, Jwk{"RSA", "n1", "e", "k1"}, Jwk{"RSA", "n2", "e", "k2"}}};
  struct Case {
    std::optional<std::string> kid;
    const char* n;  // nullptr: none
  };
  const Case cases[] = {
      {"k2", "n2"}, {"k1", "n1"}, {std::nullopt, "n0"}, {"K2", nullptr}, {"k2 ", nullptr}, {"", nullptr},
  };
  for (const auto& c : cases) {
    auto found = find_jwk(keys, c.kid);
    if (c.n) {
      ASSERT_TRUE(found.has_value()) << c.kid.value_or("<none>");
      EXPECT_EQ(found->n, c.n);
    } else {
      EXPECT_FALSE(found.has_value()) << c.kid.value_or("<none>");
    }
  }
  EXPECT_FALSE(find_jwk(Jwks{}, std::nullopt).has_value());
  EXPECT_FALSE(find_jwk(Jwks{}, "k1").has_value());
}

TEST(JwkToRsaKey, OnlyRsaAndStrictBase64url) {
  struct Case {
    Jwk jwk;
    const char* error;  // nullptr: builds
  };
  // The key type must be exactly "RSA". Base64url is strict: '=' and '+' (0x2b) are refused with
  // their offset.
  const Case cases[] = {
      {Jwk{"RSA", "AQAB", "AQAB", std::nullopt}, nullptr},  // limits apply later
      {Jwk{"EC", "AQAB", "AQAB", std::nullopt}, "only RSA supported"},
      {Jwk{"rsa", "AQAB", "AQAB", std::nullopt}, "only RSA supported"},
      {Jwk{"RSA ", "AQAB", "AQAB", std::nullopt}, "only RSA supported"},
      {Jwk{"RSA", "AQ==", "AQAB", std::nullopt}, "base64url: padding '=' at offset 2 is not allowed"},
      {Jwk{"RSA", "AQAB", "AQ+B", std::nullopt}, "base64url: invalid character 0x2b at offset 2"},
  };
  for (const auto& c : cases) {
    auto key = jwk_to_rsa_key(c.jwk);
    if (c.error) {
      ASSERT_FALSE(key.ok()) << c.jwk.kty;
      EXPECT_EQ(key.error(), c.error);
    } else {
      EXPECT_TRUE(key.ok()) << key.error();
    }
  }
}

TEST(VerifyRulePack, ThePackTheServiceSignsPasses) {
  // Uses the service's own signing path; k2 comes first in the set, so only the kid can select k1.
  auto signed_pack = rulepack::sign_pack(sample_pack(), key1(), "k1");
  auto keys = read_jwks(Value{{"keys", {key2().jwk("k2"), key1().jwk("k1")}}}.dump());
  ASSERT_TRUE(keys.ok()) << keys.error();
  auto token = signed_pack.document["signature"].get<std::string>();
  auto verified = check(signed_pack.document, token, *keys);
  EXPECT_TRUE(verified.ok()) << verified.error();
}

TEST(VerifyRulePack, AttacksAreRefusedEachWithItsText) {
  const Value pack = sample_pack();
  const Jwks keys{{jwk_of(key1(), "k1"), jwk_of(key2(), "k2")}};
  const Value rs256_k1 = {{"alg", "RS256"}, {"kid", "k1"}};
  const std::string good = token_for(pack, rs256_k1, rs(key1()));
  // Splits the valid token so its parts can be reused in altered tokens.
  const auto parts = *jws::split_token(good);
  auto small = SigningKey::generate_rsa(1024);

  Value tampered = pack;
  tampered["rules"][0]["pattern"] = "c";
  Value unknown_member_added = pack;
  unknown_member_added["ignoredByTheReader"] = true;

  const Value other_claims = {{"sha256", pack_digest("something else")}};
  // Keeps the original header and signature but swaps the payload, so the signature no longer
  // covers it.
  const std::string tampered_payload = std::string(parts.header) + "." + jws::encode_base64url(other_claims.dump()) +
                                       "." + std::string(parts.signature);
  // A 2048-bit signature is 256 bytes, or 342 unpadded base64url characters, so the appended '='
  // sits at offset 342 of the signature part.
  std::string padded_signature = good;
  padded_signature += "=";

  // The array form: its token is an element, not a member, so it stays in the digested text.
  Value array_pack = Value::array({"7", nullptr, Value::array(), nullptr, "placeholder"});
  Value array_claims = {{"sha256", pack_digest(canonical_pack_text(array_pack))}};
  auto array_input = rulepack::signing_input(rs256_k1, array_claims);
  // The token replaces the placeholder only after the digest was taken, so the digested text and
  // the pack differ.
  array_pack[4] = rulepack::compact_token(array_input, key1().sign("RS256", array_input));

  struct Case {
    const char* name;
    Value pack;
    std::string token;
    Jwks keys;
    const char* error;
  };
  // HS256 and RS384 are refused by algorithm before any key is used. Altered pack content passes
  // the signature but fails the digest. No kid selects the first key, key1, so a key2 signature
  // fails. Any aud claim is refused. When both checks would fail, the signature error is reported,
  // so it is checked first.
  const std::vector<Case> cases = {
      {"alg none", pack, jws::encode_base64url(R"({"alg":"none"})") + "." + std::string(parts.payload) + ".", keys,
       "JSON error: unknown algorithm \"none\""},
      {"HS256 keyed with the public key", pack,
       token_for(pack, {{"alg", "HS256"}, {"kid", "k1"}},
                 [](const std::string& in) { return rulepack::hmac_sha256(key1().public_pem(), in); }),
       keys, "invalid algorithm: HS256, expected RS256"},
      {"HS256 keyed with the modulus", pack,
       token_for(pack, {{"alg", "HS256"}, {"kid", "k1"}},
                 [](const std::string& in) { return rulepack::hmac_sha256(key1().public_key().modulus, in); }),
       keys, "invalid algorithm: HS256, expected RS256"},
      {"RS384", pack, token_for(pack, {{"alg", "RS384"}, {"kid", "k1"}}, rs(key1(), "RS384")), keys,
       "invalid algorithm: RS384, expected RS256"},
      {"RS256 header over RS384", pack, token_for(pack, rs256_k1, rs(key1(), "RS384")), keys, "invalid signature"},
      {"padded signature part", pack, padded_signature, keys, "base64url: padding '=' at offset 342 is not allowed"},
      {"1024-bit key", pack, token_for(pack, {{"alg", "RS256"}}, rs(small)), Jwks{{jwk_of(small, std::nullopt)}},
       "invalid RSA key: modulus of 1024 bits, expected 2048 to 8192"},
      {"tampered pack member", tampered, good, keys, "signature hash mismatch"},
      {"member added", unknown_member_added, good, keys, "signature hash mismatch"},
      {"tampered token payload", pack, tampered_payload, keys, "invalid signature"},
      {"signed by another key of the set", pack, token_for(pack, rs256_k1, rs(key2())), keys, "invalid signature"},
      {"wrong kid", pack, token_for(pack, {{"alg", "RS256"}, {"kid", "K1"}}, rs(key1())), keys, "no matching jwk"},
      {"no kid takes the first key", pack, token_for(pack, {{"alg", "RS256"}}, rs(key2())), keys, "invalid signature"},
      {"EC key first", pack, token_for(pack, {{"alg", "RS256"}}, rs(key1())),
       Jwks{{Jwk{"EC", "AQAB", "AQAB", std::nullopt}, jwk_of(key1(), std::nullopt)}}, "only RSA supported"},
      {"empty key set", pack, good, Jwks{}, "no matching jwk"},
      {"aud string", pack, token_for(pack, rs256_k1, rs(key1()), {{"aud", "morvellan"}}), keys, "invalid audience"},
      {"aud list", pack, token_for(pack, rs256_k1, rs(key1()), {{"aud", {"a", "b"}}}), keys, "invalid audience"},
      {"aud empty list", pack, token_for(pack, rs256_k1, rs(key1()), {{"aud", Value::array()}}), keys,
       "invalid audience"},
      {"array form", array_pack, array_pack[4].get<std::string>(), keys, "signature hash mismatch"},
      {"a token that fails and a digest that differs", tampered, token_for(pack, rs256_k1, rs(key2())), keys,
       "invalid signature"},
  };
  for (const auto& c : cases) {
    auto verified = check(c.pack, c.token, c.keys);
    ASSERT_FALSE(verified.ok()) << c.name;
    EXPECT_EQ(verified.error(), c.error) << c.name;
  }
}

TEST(VerifyRulePack, PaddedHeaderOrPayloadPartIsRefused) {
  const Value pack = sample_pack();
  const Jwks keys{{jwk_of(key1(), std::nullopt)}};
  // Lengthens a pad claim until the encoded text is not a multiple of 4, then appends '=' until it
  // is, so padding is always present.
  auto padded = [](const Value& object) {
    Value o = object;
    std::string text = jws::encode_base64url(o.dump());
    while (text.size() % 4 == 0) {
      o["pad"] = o.value("pad", std::string()) + "x";
      text = jws::encode_base64url(o.dump());
    }
    while (text.size() % 4 != 0) text += '=';
    return text;
  };
  std::string header_padded = padded({{"alg", "RS256"}}) + "." +
                              jws::encode_base64url(Value{{"sha256", pack_digest(canonical_pack_text(pack))}}.dump());
  header_padded = rulepack::compact_token(header_padded, key1().sign("RS256", header_padded));
  // A padded header is refused by decode_token_header; a padded payload gets past it and is
  // refused by verify_rule_pack.
  auto by_header = decode_token_header(header_padded);
  ASSERT_FALSE(by_header.ok());
  EXPECT_NE(by_header.error().find("padding"), std::string::npos) << by_header.error();

  std::string payload_padded = jws::encode_base64url(R"({"alg":"RS256"})") + "." +
                               padded({{"sha256", pack_digest(canonical_pack_text(pack))}});
  payload_padded = rulepack::compact_token(payload_padded, key1().sign("RS256", payload_padded));
  auto by_verifier = check(pack, payload_padded, keys);
  ASSERT_FALSE(by_verifier.ok());
  EXPECT_NE(by_verifier.error().find("padding"), std::string::npos) << by_verifier.error();
}

TEST(VerifyRulePack, ClaimsAreReadAsSigClaims) {
  const Value pack = sample_pack();
  const Jwks keys{{jwk_of(key1(), std::nullopt)}};
  const std::string digest = pack_digest(canonical_pack_text(pack));
  auto with_claims = [&](const std::string& claims_text) {
    auto input = jws::encode_base64url(R"({"alg":"RS256"})") + "." + jws::encode_base64url(claims_text);
    return rulepack::compact_token(input, key1().sign("RS256", input));
  };
  struct Case {
    std::string claims;
    const char* error;  // nullptr: passes
  };
  // exp, nbf, iss and sub are ignored, and aud values of 5, null and [1] pass. A one-element array
  // holding the digest is accepted. A missing, non-string or trailing-text claim set is a JSON
  // error, and a digest with an extra '=' is a mismatch.
  const Case cases[] = {
      {R"({"sha256":")" + digest + R"(","exp":1,"nbf":99999999999,"iss":"x","sub":"y"})", nullptr},
      {R"({"sha256":")" + digest + R"(","aud":5})", nullptr},
      {R"({"sha256":")" + digest + R"(","aud":null})", nullptr},
      {R"({"sha256":")" + digest + R"(","aud":[1]})", nullptr},
      {R"([")" + digest + R"("])", nullptr},
      {R"({"exp":1})", "JSON error: missing field `sha256` at line 1 column 9"},
      {R"({"sha256":")" + digest + R"(="})", "signature hash mismatch"},
      {R"({"sha256":")" + digest + R"("} x)", "JSON error: trailing characters at line 1 column 58"},
      {R"({"sha256":7})", "JSON error: invalid type: integer `7`, expected a string at line 1 column 11"},
  };
  for (const auto& c : cases) {
    auto verified = check(pack, with_claims(c.claims), keys);
    if (c.error) {
      ASSERT_FALSE(verified.ok()) << c.claims;
      EXPECT_EQ(verified.error(), c.error) << c.claims;
    } else {
      EXPECT_TRUE(verified.ok()) << c.claims << ": " << verified.error();
    }
  }
  // '+' and '/' where the digest has '-' and '_'.
  std::string standard = digest;
  std::replace(standard.begin(), standard.end(), '-', '+');
  std::replace(standard.begin(), standard.end(), '_', '/');
  if (standard != digest) {
    auto verified = check(pack, with_claims(R"({"sha256":")" + standard + R"("})"), keys);
    ASSERT_FALSE(verified.ok());
    EXPECT_EQ(verified.error(), "signature hash mismatch");
  }
}

}  // namespace
}  // namespace mv::rules
