/*
 * Checks an RSA public key against size and exponent limits, builds an OpenSSL key from its
 * big-endian modulus and exponent, and verifies a SHA-256 signature with it. verify_rs256 runs
 * four steps in order: the limit check, key building, a signature length check, then digest
 * verification. Every OpenSSL handle is held in a unique_ptr with the Free deleter, so each early
 * return releases what was allocated. OpenSSL failures clear the thread's error queue before
 * returning.
 */
#include "platform/jws/rsa_verify.hpp"

#include <cstdint>
#include <memory>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

namespace mv::jws {
namespace {

// One deleter type for all handles; overload resolution picks the matching free function by
// pointer type.
struct Free {
  void operator()(BIGNUM* p) const { BN_free(p); }
  void operator()(OSSL_PARAM_BLD* p) const { OSSL_PARAM_BLD_free(p); }
  void operator()(OSSL_PARAM* p) const { OSSL_PARAM_free(p); }
  void operator()(EVP_PKEY_CTX* p) const { EVP_PKEY_CTX_free(p); }
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
  void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
};
template <class T>
using Owned = std::unique_ptr<T, Free>;

const auto* bytes(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// For bytes 00 01 FF: skip the zero byte, the top byte 0x01 has 1 bit, plus 8 bits for the one
// byte after it, giving 9. Empty or all-zero input gives 0, which fails the minimum.
int significant_bits(std::string_view big_endian) {
  std::size_t i = 0;
  while (i < big_endian.size() && big_endian[i] == 0) ++i;
  if (i == big_endian.size()) return 0;
  int top = 0;
  for (auto b = static_cast<unsigned char>(big_endian[i]); b != 0; b >>= 1) ++top;
  return static_cast<int>((big_endian.size() - i - 1) * 8) + top;
}

Error key_error(std::string detail) { return make_error("invalid RSA key: " + std::move(detail)); }

// The library's error queue is per thread; leave nothing in it after a failure.
Error crypto_error(std::string what) {
  ERR_clear_error();
  return make_error(std::move(what));
}

Result<Owned<EVP_PKEY>> build_public_key(const RsaPublicKey& key) {
  // BN_bin2bn reads unsigned big-endian bytes, so leading zero bytes in the modulus do not change
  // the number.
  Owned<BIGNUM> n(BN_bin2bn(bytes(key.modulus), static_cast<int>(key.modulus.size()), nullptr));
  Owned<BIGNUM> e(BN_bin2bn(bytes(key.exponent), static_cast<int>(key.exponent.size()), nullptr));
  Owned<OSSL_PARAM_BLD> builder(OSSL_PARAM_BLD_new());
  if (!n || !e || !builder || OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_N, n.get()) != 1 ||
      OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_E, e.get()) != 1)
    return crypto_error("invalid RSA key: cannot be built");
  Owned<OSSL_PARAM> params(OSSL_PARAM_BLD_to_param(builder.get()));
  Owned<EVP_PKEY_CTX> ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
  EVP_PKEY* raw = nullptr;
  if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 ||
      EVP_PKEY_fromdata(ctx.get(), &raw, EVP_PKEY_PUBLIC_KEY, params.get()) != 1)
    return crypto_error("invalid RSA key: cannot be built");
  // Ownership of the new key passes to the caller only on success.
  return Owned<EVP_PKEY>(raw);
}

}  // namespace

Result<void> check_rsa_key_limits(const RsaPublicKey& key) {
  int bits = significant_bits(key.modulus);
  // Leading zero bytes are not counted, so a 2048-bit modulus written with a zero prefix still
  // passes.
  if (bits < min_modulus_bits || bits > max_modulus_bits)
    return key_error("modulus of " + std::to_string(bits) + " bits, expected 2048 to 8192");
  const std::string& e = key.exponent;
  if (e.empty()) return key_error("empty exponent");
  if (e[0] == 0) return key_error("exponent with a leading zero byte");
  // Below 2^33: at most five bytes, the first of five at most 1.
  if (e.size() > 5 || (e.size() == 5 && static_cast<unsigned char>(e[0]) > 1)) return key_error("exponent too large");
  std::uint64_t value = 0;
  for (unsigned char b : e) value = value << 8 | b;
  // Together with the even check, 3 is the smallest exponent accepted.
  if (value < 3) return key_error("exponent too small");
  if (value % 2 == 0) return key_error("even exponent");
  return {};
}

Result<void> verify_rs256(const RsaPublicKey& key, std::string_view message, std::string_view signature) {
  if (auto limits = check_rsa_key_limits(key); !limits) return limits;
  auto pkey = build_public_key(key);
  if (!pkey) return make_error(pkey.error());
  // The signature is exactly as long as the modulus.
  if (signature.size() != static_cast<std::size_t>(EVP_PKEY_get_size(pkey->get()))) return make_error("invalid signature");
  Owned<EVP_MD_CTX> md(EVP_MD_CTX_new());
  if (!md || EVP_DigestVerifyInit(md.get(), nullptr, EVP_sha256(), nullptr, pkey->get()) != 1)
    return crypto_error("signature verification cannot start");
  // Any result other than 1, whether a mismatch or an internal error, is reported as an invalid
  // signature.
  if (EVP_DigestVerify(md.get(), bytes(signature), signature.size(), bytes(message), message.size()) != 1)
    return crypto_error("invalid signature");
  return {};
}

}  // namespace mv::jws
