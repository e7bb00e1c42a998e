#pragma once
// Signing keys and compact JWS tokens for the local rule-pack service and the tests. Keys are
// generated in memory; none is ever written to the tree.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/json/json.hpp"
#include "platform/jws/rsa_verify.hpp"

namespace mv::rulepack {

class SigningKey {
 public:
  // A fresh RSA key pair with public exponent 65537.
  static SigningKey generate_rsa(int bits);

  SigningKey(SigningKey&&) noexcept;
  SigningKey& operator=(SigningKey&&) noexcept;
  ~SigningKey();

  // RSASSA-PKCS1-v1_5 with SHA-256, SHA-384 or SHA-512 for "RS256", "RS384" or "RS512".
  std::string sign(std::string_view alg, std::string_view message) const;

  jws::RsaPublicKey public_key() const;
  // {"e":...,"kid":...,"kty":"RSA","n":...} plus "alg":"RS256" and "use":"sig".
  json::Value jwk(std::optional<std::string> kid) const;
  // The public key as PEM text.
  std::string public_pem() const;

  struct Impl;

 private:
  explicit SigningKey(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// HMAC-SHA-256, for tokens that pretend to be signed with a shared secret.
std::string hmac_sha256(std::string_view key, std::string_view message);

// header.payload in base64url, the signing input of a token.
std::string signing_input(const json::Value& header, const json::Value& claims);

// A compact token: the signing input, '.', and the base64url signature bytes.
std::string compact_token(std::string_view signing_input, std::string_view signature);

// An RS256 token over the claims, with `kid` in the header when given.
std::string sign_token(const SigningKey& key, const json::Value& claims, std::optional<std::string> kid);

}  // namespace mv::rulepack
