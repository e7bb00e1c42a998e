/*
 * Splits a compact JWS token at its dots into views, decodes and checks the header JSON, and for
 * RS256 verifies the signature before decoding the payload. split_token feeds both
 * decode_token_header and verify_rs256_token. The views point into the caller's token, so the
 * token must outlive the TokenParts. The header accepts only the listed algorithm names, and
 * verify_rs256_token additionally requires RS256 before it decodes the signature or uses the key.
 */
#include "platform/jws/compact.hpp"

#include <array>

#include "platform/json/json.hpp"
#include "platform/jws/base64url.hpp"

namespace mv::jws {
namespace {

// The JWS algorithm names the decoder knows. "none" is not one: a token without a signature is
// no signed token.
constexpr std::array<std::string_view, 13> known_algorithms = {
    "HS256", "HS384", "HS512", "RS256", "RS384", "RS512", "ES256",
    "ES384", "ES512", "PS256", "PS384", "PS512", "EdDSA",
};

// Exact, case-sensitive comparison against each listed name in turn.
bool is_known_algorithm(std::string_view alg) {
  for (auto known : known_algorithms)
    if (alg == known) return true;
  return false;
}

Error json_error(const std::string& text) { return make_error("JSON error: " + text); }

Result<TokenHeader> read_header(std::string_view header_part) {
  auto bytes = decode_base64url(header_part);
  // Base64url errors pass through unchanged, while JSON problems get the "JSON error: " prefix
  // from json_error.
  if (!bytes) return make_error(bytes.error());
  auto value = json::parse(*bytes);
  if (!value) return json_error(value.error());
  if (!value->is_object()) return json_error(json::invalid_type(*value, "struct Header"));
  TokenHeader header;
  auto alg = value->find("alg");
  if (alg == value->end()) return json_error(json::missing_field("alg"));
  auto alg_text = json::read_string(*alg);
  if (!alg_text) return json_error(alg_text.error());
  // The rejected value is written back as JSON, so the message shows it quoted as it appeared.
  if (!is_known_algorithm(*alg_text)) return json_error("unknown algorithm " + json::write(*alg));
  header.alg = std::move(*alg_text);
  // A null `kid` counts as absent. Any other non-string `kid` fails the whole header.
  if (auto kid = value->find("kid"); kid != value->end() && !kid->is_null()) {
    auto kid_text = json::read_string(*kid);
    if (!kid_text) return json_error(kid_text.error());
    header.kid = std::move(*kid_text);
  }
  return header;
}

}  // namespace

Result<TokenParts> split_token(std::string_view token) {
  // For "a.b.c", the last dot gives signature "c", then signing input "a.b" splits into header "a"
  // and payload "b". For "a.b.c.d" the header becomes "a.b", which later fails base64url decoding
  // on the '.'. Empty parts pass this split.
  auto last = token.rfind('.');
  if (last == std::string_view::npos) return make_error("invalid token: expected three parts");
  auto signing_input = token.substr(0, last);
  auto middle = signing_input.rfind('.');
  if (middle == std::string_view::npos) return make_error("invalid token: expected three parts");
  return TokenParts{signing_input.substr(0, middle), signing_input.substr(middle + 1), token.substr(last + 1),
                    signing_input};
}

Result<TokenHeader> decode_token_header(std::string_view token) {
  auto parts = split_token(token);
  if (!parts) return make_error(parts.error());
  return read_header(parts->header);
}

Result<std::string> verify_rs256_token(std::string_view token, const RsaPublicKey& key) {
  auto parts = split_token(token);
  if (!parts) return make_error(parts.error());
  auto header = read_header(parts->header);
  if (!header) return make_error(header.error());
  // Checked before the key is used, so a token labelled with another algorithm is refused even if
  // its signature would verify.
  if (header->alg != "RS256") return make_error("invalid algorithm: " + header->alg + ", expected RS256");
  auto signature = decode_base64url(parts->signature);
  if (!signature) return make_error(signature.error());
  // The signature covers the header and payload text exactly as they stand in the token, not a
  // re-encoding of them.
  if (auto verified = verify_rs256(key, parts->signing_input, *signature); !verified) return make_error(verified.error());
  // The payload is decoded only after verification succeeds.
  return decode_base64url(parts->payload);
}

}  // namespace mv::jws
