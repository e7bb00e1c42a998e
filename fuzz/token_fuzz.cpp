// Token decoding, RS256 verification and the rule-pack signature check.
//
// Input: three texts separated by NUL bytes. The first is taken as a token as it stands: the
// header decoder and the verifier must answer it without crashing, and the verifier must refuse
// it (nothing here can forge the key's signature). The second and third are a header and a
// claims text that this target signs with its own key: the verifier accepts the token exactly
// when the header reads as an RS256 header, and then gives the claims bytes back unchanged. The
// third, when it parses as a JSON object, is also a pack document: signed over its canonical text
// it passes verify_rule_pack, and any change of its content makes it fail with
// "signature hash mismatch".

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.hpp"
#include "platform/json/json.hpp"
#include "platform/jws/base64url.hpp"
#include "platform/jws/compact.hpp"
#include "rules/rule_pack_signature.hpp"

namespace {

using mv::json::Value;

struct Key {
  EVP_PKEY* pkey = nullptr;
  mv::rules::Jwks jwks;
  mv::jws::RsaPublicKey public_key;
};

std::string bn_bytes(EVP_PKEY* pkey, const char* name) {
  BIGNUM* bn = nullptr;
  if (EVP_PKEY_get_bn_param(pkey, name, &bn) != 1) std::abort();
  std::string out(static_cast<std::size_t>(BN_num_bytes(bn)), '\0');
  BN_bn2bin(bn, reinterpret_cast<unsigned char*>(out.data()));
  BN_free(bn);
  return out;
}

const Key& key() {
  static const Key* k = [] {
    auto* out = new Key();
    out->pkey = EVP_RSA_gen(2048);
    if (!out->pkey) std::abort();
    out->public_key = {bn_bytes(out->pkey, OSSL_PKEY_PARAM_RSA_N), bn_bytes(out->pkey, OSSL_PKEY_PARAM_RSA_E)};
    out->jwks.keys.push_back({"RSA", mv::jws::encode_base64url(out->public_key.modulus),
                              mv::jws::encode_base64url(out->public_key.exponent), std::string("k1")});
    return out;
  }();
  return *k;
}

std::string sign(std::string_view input) {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  std::string sig(512, '\0');
  std::size_t len = sig.size();
  if (EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, key().pkey) != 1 ||
      EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(sig.data()), &len,
                     reinterpret_cast<const unsigned char*>(input.data()), input.size()) != 1) {
    std::abort();
  }
  EVP_MD_CTX_free(ctx);
  sig.resize(len);
  return sig;
}

std::string signed_token(std::string_view header, std::string_view claims) {
  std::string input = mv::jws::encode_base64url(header) + "." + mv::jws::encode_base64url(claims);
  return input + "." + mv::jws::encode_base64url(sign(input));
}

// What the header decoder must make of a header text: an object whose `alg` is a string and
// whose `kid` is a string or null or absent.
bool reads_as_rs256_header(std::string_view header) {
  auto value = mv::json::parse(header);
  if (!value || !value->is_object()) return false;
  auto alg = value->find("alg");
  if (alg == value->end() || !alg->is_string() || alg->get<std::string>() != "RS256") return false;
  auto kid = value->find("kid");
  return kid == value->end() || kid->is_string() || kid->is_null();
}

void check_raw_token(std::string_view token) {
  auto header = mv::jws::decode_token_header(token);
  if (!header) FUZZ_CHECK(!header.error().empty(), "");
  auto payload = mv::jws::verify_rs256_token(token, key().public_key);
  FUZZ_CHECK(!payload.ok(), "an unsigned token verified");
  FUZZ_CHECK(!payload.error().empty(), "");
  auto pack = mv::rules::verify_rule_pack(header ? header->kid : std::nullopt, key().jwks, token, Value::object());
  FUZZ_CHECK(!pack.ok(), "an unsigned pack verified");
}

void check_signed_token(std::string_view header, std::string_view claims) {
  const std::string token = signed_token(header, claims);
  auto decoded = mv::jws::decode_token_header(token);
  auto payload = mv::jws::verify_rs256_token(token, key().public_key);
  const bool rs256 = reads_as_rs256_header(header);
  FUZZ_CHECK(payload.ok() == rs256, payload.ok() ? std::string(header) : payload.error() + " for " + std::string(header));
  if (rs256) {
    FUZZ_CHECK(decoded.ok() && decoded->alg == "RS256", decoded.ok() ? decoded->alg : decoded.error());
    FUZZ_CHECK(*payload == claims, *payload);
  }
}

void check_signed_pack(std::string_view text) {
  auto parsed = mv::json::parse(text);
  if (!parsed || !parsed->is_object()) return;
  Value pack = *parsed;
  const std::string canonical = mv::rules::canonical_pack_text(pack);
  Value claims = Value::object();
  claims["sha256"] = mv::rules::pack_digest(canonical);
  pack["signature"] = signed_token(R"({"alg":"RS256","kid":"k1"})", mv::json::write(claims));
  auto verified = mv::rules::verify_rule_pack(std::string("k1"), key().jwks, pack["signature"].get<std::string>(), pack);
  FUZZ_CHECK(verified.ok(), verified.error() + " for " + canonical);
  // The canonical text ignores every "signature" member and nothing else.
  Value changed = pack;
  changed["signature!"] = 1;
  auto refused = mv::rules::verify_rule_pack(std::string("k1"), key().jwks, pack["signature"].get<std::string>(), changed);
  FUZZ_CHECK(!refused.ok() && refused.error() == "signature hash mismatch", refused.ok() ? canonical : refused.error());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> parts;
  for (int i = 0; i < 2; ++i) {
    const std::size_t nul = rest.find('\0');
    parts.push_back(rest.substr(0, nul));
    rest = nul == std::string_view::npos ? std::string_view() : rest.substr(nul + 1);
  }
  parts.push_back(rest);
  check_raw_token(parts[0]);
  if (!parts[1].empty()) check_signed_token(parts[1], parts[2]);
  check_signed_pack(parts[2]);
  return 0;
}
