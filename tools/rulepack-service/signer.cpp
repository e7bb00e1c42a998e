/*
 * Holds an RSA key pair as an OpenSSL key object behind a private implementation type, and uses it
 * to sign messages, export the public half as raw big-endian bytes, a JWK or PEM, and build
 * compact RS256 tokens. A token is built in two steps: signing_input joins the base64url header
 * and claims, the key signs exactly those bytes, and compact_token appends the base64url
 * signature. Every OpenSSL failure is raised as a runtime_error after the OpenSSL error queue is
 * emptied.
 */
#include "signer.hpp"

#include <stdexcept>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include "platform/jws/base64url.hpp"

namespace mv::rulepack {
namespace {

// Emptying the OpenSSL error queue first keeps stale entries from being reported by later OpenSSL
// calls on this thread.
[[noreturn]] void fail(const char* what) {
  ERR_clear_error();
  throw std::runtime_error(std::string("signing key: ") + what);
}

// Returns the parameter as unsigned big-endian bytes with no leading zeros, sized exactly by
// BN_num_bytes; for example, exponent 65537 gives the three bytes 01 00 01.
std::string bignum_param(EVP_PKEY* pkey, const char* name) {
  BIGNUM* bn = nullptr;
  if (EVP_PKEY_get_bn_param(pkey, name, &bn) != 1) fail("cannot read the public key");
  std::string out(static_cast<std::size_t>(BN_num_bytes(bn)), '\0');
  BN_bn2bin(bn, reinterpret_cast<unsigned char*>(out.data()));
  BN_free(bn);
  return out;
}

// Only these three names are accepted; any other name throws invalid_argument rather than the
// runtime_error used for OpenSSL failures.
const EVP_MD* digest_for(std::string_view alg) {
  if (alg == "RS256") return EVP_sha256();
  if (alg == "RS384") return EVP_sha384();
  if (alg == "RS512") return EVP_sha512();
  throw std::invalid_argument("unsupported signing algorithm");
}

}  // namespace

struct SigningKey::Impl {
  EVP_PKEY* pkey = nullptr;
  ~Impl() { EVP_PKEY_free(pkey); }
};

SigningKey::SigningKey(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
SigningKey::SigningKey(SigningKey&&) noexcept = default;
SigningKey& SigningKey::operator=(SigningKey&&) noexcept = default;
SigningKey::~SigningKey() = default;

SigningKey SigningKey::generate_rsa(int bits) {
  auto impl = std::make_unique<Impl>();
  impl->pkey = EVP_RSA_gen(static_cast<unsigned int>(bits));
  if (!impl->pkey) fail("cannot generate an RSA key");
  return SigningKey(std::move(impl));
}

// Runs two passes: the first call, with a null buffer, reports the largest signature length, and
// the second writes it, after which the string is shrunk to the length actually written. The
// context is freed on every path before any throw.
std::string SigningKey::sign(std::string_view alg, std::string_view message) const {
  const EVP_MD* md = digest_for(alg);
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  std::size_t length = 0;
  std::string out;
  bool ok = ctx && EVP_DigestSignInit(ctx, nullptr, md, nullptr, impl_->pkey) == 1 &&
            EVP_DigestSign(ctx, nullptr, &length, reinterpret_cast<const unsigned char*>(message.data()),
                           message.size()) == 1;
  if (ok) {
    out.resize(length);
    ok = EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(out.data()), &length,
                        reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
    out.resize(length);
  }
  EVP_MD_CTX_free(ctx);
  if (!ok) fail("cannot sign");
  return out;
}

jws::RsaPublicKey SigningKey::public_key() const {
  return {bignum_param(impl_->pkey, OSSL_PKEY_PARAM_RSA_N), bignum_param(impl_->pkey, OSSL_PKEY_PARAM_RSA_E)};
}

// The key set always advertises RS256, even though sign also accepts RS384 and RS512; "kid" is
// added only when one is given.
json::Value SigningKey::jwk(std::optional<std::string> kid) const {
  auto key = public_key();
  json::Value jwk = {{"kty", "RSA"},
                     {"use", "sig"},
                     {"alg", "RS256"},
                     {"n", jws::encode_base64url(key.modulus)},
                     {"e", jws::encode_base64url(key.exponent)}};
  if (kid) jwk["kid"] = *kid;
  return jwk;
}

// The text pointer belongs to the memory BIO, so it is copied into the string before the BIO is
// freed.
std::string SigningKey::public_pem() const {
  BIO* bio = BIO_new(BIO_s_mem());
  if (!bio || PEM_write_bio_PUBKEY(bio, impl_->pkey) != 1) {
    BIO_free(bio);
    fail("cannot write the public key");
  }
  char* data = nullptr;
  long length = BIO_get_mem_data(bio, &data);
  std::string pem(data, static_cast<std::size_t>(length));
  BIO_free(bio);
  return pem;
}

// One-shot HMAC; the result is the 32-byte SHA-256 tag.
std::string hmac_sha256(std::string_view key, std::string_view message) {
  unsigned char out[EVP_MAX_MD_SIZE];
  std::size_t length = 0;
  if (!EVP_Q_mac(nullptr, "HMAC", nullptr, "SHA256", nullptr, key.data(), key.size(),
                 reinterpret_cast<const unsigned char*>(message.data()), message.size(), out, sizeof out, &length))
    fail("cannot compute HMAC");
  return std::string(reinterpret_cast<const char*>(out), length);
}

// The signature covers these exact serialized bytes, so a verifier must check the token text as
// sent, not a re-serialized header or claims.
std::string signing_input(const json::Value& header, const json::Value& claims) {
  return jws::encode_base64url(header.dump()) + "." + jws::encode_base64url(claims.dump());
}

std::string compact_token(std::string_view signing_input, std::string_view signature) {
  return std::string(signing_input) + "." + jws::encode_base64url(signature);
}

// The header names RS256 to match the algorithm passed to sign.
std::string sign_token(const SigningKey& key, const json::Value& claims, std::optional<std::string> kid) {
  json::Value header = {{"alg", "RS256"}, {"typ", "JWT"}};
  if (kid) header["kid"] = *kid;
  auto input = signing_input(header, claims);
  return compact_token(input, key.sign("RS256", input));
}

}  // namespace mv::rulepack
