/*
 * Tests compact JWS tokens: splitting them into three dot-separated parts, decoding and checking
 * the header, and verifying RS256 tokens against a public key. Tokens come from the rulepack
 * signer, either whole through sign_token or piecewise through signing_input, a chosen signature
 * and compact_token. Building them piecewise lets a header name other algorithms or carry a
 * signature from another scheme. Most cases check the exact error text; padded parts only need the
 * word "padding" in it.
 */
#include <gtest/gtest.h>

#include "platform/jws/base64url.hpp"
#include "platform/jws/compact.hpp"
#include "signer.hpp"

namespace mv::jws {
namespace {

using rulepack::SigningKey;

// Generated once on first use and then shared by every test here, so all of them sign with the
// same 2048-bit key.
const SigningKey& key() {
  static const SigningKey k = SigningKey::generate_rsa(2048);
  return k;
}

std::string part(std::string_view json_text) { return encode_base64url(json_text); }

// The object's base64url text with '=' padding, widened by a filler member until it needs some.
std::string padded_part(json::Value object) {
  std::string text = part(object.dump());
  // Loops while the unpadded length is a multiple of 4, because only then would no '=' be needed.
  // For example, a 15-byte dump encodes to 20 characters, so a member "f" is added and lengthened
  // one "x" at a time until the length leaves a remainder.
  while (text.size() % 4 == 0) {
    object["f"] = object.value("f", std::string()) + "x";
    text = part(object.dump());
  }
  while (text.size() % 4 != 0) text += '=';
  return text;
}

TEST(CompactToken, SplitsAtTheLastTwoDots) {
  auto parts = split_token("aa.bb.cc");
  ASSERT_TRUE(parts.ok());
  EXPECT_EQ(parts->header, "aa");
  EXPECT_EQ(parts->payload, "bb");
  EXPECT_EQ(parts->signature, "cc");
  EXPECT_EQ(parts->signing_input, "aa.bb");
  // The last two dots decide the split, so any extra dot stays in the header part.
  auto four = split_token("a.b.c.d");
  ASSERT_TRUE(four.ok());
  EXPECT_EQ(four->header, "a.b");
  for (const char* bad : {"", "abc", "a.b"}) {
    auto r = split_token(bad);
    ASSERT_FALSE(r.ok()) << bad;
    EXPECT_EQ(r.error(), "invalid token: expected three parts");
  }
}

TEST(CompactToken, DecodesTheHeader) {
  struct Case {
    std::string token;
    const char* alg;  // nullptr when decoding fails
    const char* kid_or_error;
  };
  // A null kid counts as no kid, and unknown members such as typ and x5u are ignored. HS256 passes
  // here because this step only reads the header; the algorithm is refused later, at verification.
  // Lowercase "rs256" is unknown, so algorithm names are matched case for case.
  const Case cases[] = {
      {part(R"({"alg":"RS256","kid":"k1"})") + ".x.y", "RS256", "k1"},
      {part(R"({"alg":"RS256","kid":null,"typ":"JWT","x5u":"u"})") + "..", "RS256", nullptr},
      {part(R"({"alg":"HS256"})") + ".x.y", "HS256", nullptr},
      {part(R"({"alg":"none"})") + ".x.", nullptr, "JSON error: unknown algorithm \"none\""},
      {part(R"({"alg":"rs256"})") + ".x.y", nullptr, "JSON error: unknown algorithm \"rs256\""},
      {part(R"({"kid":"k1"})") + ".x.y", nullptr, "JSON error: missing field `alg`"},
      {part(R"({"alg":5})") + ".x.y", nullptr, "JSON error: invalid type: integer `5`, expected a string"},
      {part(R"({"alg":"RS256","kid":7})") + ".x.y", nullptr, "JSON error: invalid type: integer `7`, expected a string"},
      {part(R"(["RS256"])") + ".x.y", nullptr, "JSON error: invalid type: sequence, expected struct Header"},
      {part(R"({"alg":"RS25")") + "=.x.y", nullptr, nullptr},  // padded: fails in base64url
      {"abc.def", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    auto header = decode_token_header(c.token);
    if (c.alg) {
      ASSERT_TRUE(header.ok()) << c.token << ": " << header.error();
      EXPECT_EQ(header->alg, c.alg);
      if (c.kid_or_error) {
        EXPECT_EQ(header->kid, std::optional<std::string>(c.kid_or_error));
      } else {
        EXPECT_FALSE(header->kid.has_value());
      }
    } else {
      ASSERT_FALSE(header.ok()) << c.token;
      // A null error pointer means that only the failure is checked, as for the padded header and
      // the two-part token.
      if (c.kid_or_error) {
        EXPECT_EQ(header.error(), c.kid_or_error);
      }
    }
  }
}

TEST(CompactToken, PaddedHeaderIsRefused) {
  auto decoded = decode_token_header(padded_part({{"alg", "RS256"}}) + ".e30.sig");
  ASSERT_FALSE(decoded.ok());
  EXPECT_NE(decoded.error().find("padding"), std::string::npos) << decoded.error();
}

TEST(CompactToken, VerifiesRs256AndGivesThePayload) {
  json::Value claims = {{"sha256", "d"}, {"exp", 1}};
  auto token = rulepack::sign_token(key(), claims, "k1");
  auto payload = verify_rs256_token(token, key().public_key());
  ASSERT_TRUE(payload.ok()) << payload.error();
  EXPECT_EQ(*payload, claims.dump());
}

TEST(CompactToken, RefusesEveryOtherAlgorithmAndEveryAlteration) {
  const auto& k = key();
  const json::Value claims = {{"sha256", "d"}};
  // Builds a token whose header names `alg` but whose signature comes from `sign`, so the header
  // and the signature need not agree.
  auto signed_with = [&](const char* alg, auto sign) {
    auto input = rulepack::signing_input({{"alg", alg}}, claims);
    return rulepack::compact_token(input, sign(input));
  };
  auto rs = [&](const char* alg) { return [&k, alg](const std::string& in) { return k.sign(alg, in); }; };
  const std::string good = rulepack::sign_token(k, claims, std::nullopt);
  const auto parts = *split_token(good);
  const std::string other_payload = part(R"({"sha256":"e"})");

  // A payload part padded with '=': the signature covers it, the payload decoding refuses it.
  const std::string padded_input = std::string(parts.header) + "." + padded_part({{"sha256", "d"}});

  struct Case {
    const char* name;
    std::string token;
    const char* error;  // nullptr: only that it fails
  };
  // Each algorithm other than RS256 fails on its header name before any signature check, even
  // PS256 carrying a real RS256 signature and HS256 keyed with the public PEM. Only tokens naming
  // RS256 reach the signature check, and an empty signature fails there rather than in decoding.
  const Case cases[] = {
      {"RS384", signed_with("RS384", rs("RS384")), "invalid algorithm: RS384, expected RS256"},
      {"RS512", signed_with("RS512", rs("RS512")), "invalid algorithm: RS512, expected RS256"},
      {"HS256 keyed with the public key",
       signed_with("HS256", [&](const std::string& in) { return rulepack::hmac_sha256(k.public_pem(), in); }),
       "invalid algorithm: HS256, expected RS256"},
      {"PS256", signed_with("PS256", rs("RS256")), "invalid algorithm: PS256, expected RS256"},
      {"none", part(R"({"alg":"none"})") + "." + std::string(parts.payload) + ".", "JSON error: unknown algorithm \"none\""},
      {"tampered payload", std::string(parts.header) + "." + other_payload + "." + std::string(parts.signature),
       "invalid signature"},
      {"RS256 header over an RS384 signature",
       std::string(parts.signing_input) + "." + encode_base64url(k.sign("RS384", std::string(parts.signing_input))),
       "invalid signature"},
      {"padded signature", good + "=", nullptr},
      {"padded payload", rulepack::compact_token(padded_input, k.sign("RS256", padded_input)), nullptr},
      {"empty signature", std::string(parts.signing_input) + ".", "invalid signature"},
  };
  for (const auto& c : cases) {
    auto verified = verify_rs256_token(c.token, k.public_key());
    ASSERT_FALSE(verified.ok()) << c.name;
    if (c.error) {
      EXPECT_EQ(verified.error(), c.error) << c.name;
    } else {
      // Padded cases must mention padding, whichever part carried the '='.
      EXPECT_NE(verified.error().find("padding"), std::string::npos) << c.name << ": " << verified.error();
    }
  }
}

// A token from a different key fails with the same message as a tampered one.
TEST(CompactToken, AnotherKeyDoesNotVerify) {
  auto other = SigningKey::generate_rsa(2048);
  auto token = rulepack::sign_token(other, {{"sha256", "d"}}, std::nullopt);
  auto verified = verify_rs256_token(token, key().public_key());
  ASSERT_FALSE(verified.ok());
  EXPECT_EQ(verified.error(), "invalid signature");
}

}  // namespace
}  // namespace mv::jws
