#pragma once
// RSASSA-PKCS1-v1_5 signature verification with SHA-256 (RS256).

#include <string>
#include <string_view>

#include "platform/result.hpp"

namespace mv::jws {

// An RSA public key as unsigned big-endian bytes, as a JWK's `n` and `e` decode.
struct RsaPublicKey {
  std::string modulus;
  std::string exponent;
};

inline constexpr int min_modulus_bits = 2048;
inline constexpr int max_modulus_bits = 8192;

// Checks the limits a verification key must meet: a modulus of 2048 to 8192 bits and an odd
// exponent from 3 to below 2^33 written without a leading zero byte.
Result<void> check_rsa_key_limits(const RsaPublicKey& key);

// Verifies an RS256 signature over the message. The key limits are checked first.
Result<void> verify_rs256(const RsaPublicKey& key, std::string_view message, std::string_view signature);

}  // namespace mv::jws
