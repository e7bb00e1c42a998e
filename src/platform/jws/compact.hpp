#pragma once
// Compact JWS tokens: three base64url parts joined by '.', the header, the payload and the
// signature. Decoding of the header alone, and RS256 verification that yields the payload.

#include <optional>
#include <string>
#include <string_view>

#include "platform/jws/rsa_verify.hpp"
#include "platform/result.hpp"

namespace mv::jws {

struct TokenParts {
  std::string_view header;         // base64url text
  std::string_view payload;        // base64url text
  std::string_view signature;      // base64url text
  std::string_view signing_input;  // header '.' payload, as it stands in the token
};

struct TokenHeader {
  std::string alg;  // one of the JWS algorithm names
  std::optional<std::string> kid;
};

// Splits at the last '.' and then at the last '.' of what precedes it.
Result<TokenParts> split_token(std::string_view token);

// Decodes and reads the header: a JSON object with `alg` required (a known JWS algorithm name)
// and `kid` optional (null means absent); other members are not used.
Result<TokenHeader> decode_token_header(std::string_view token);

// Verifies an RS256 token with the key (within the key limits) and gives the decoded payload
// bytes. A header whose `alg` is anything but RS256 fails, whatever the key.
Result<std::string> verify_rs256_token(std::string_view token, const RsaPublicKey& key);

}  // namespace mv::jws
