/*
 * Builds rule-pack documents and signs them. pack_from_source turns the source into an object with
 * rules and a version, and canonical_text writes the pack with every signature member removed at
 * any depth. sign_pack hashes that canonical text and stores the signed token under signature.
 */
#include "pack.hpp"

#include <stdexcept>

#include "platform/jws/base64url.hpp"
#include "platform/jws/sha256.hpp"

namespace mv::rulepack {
namespace {

json::Value without_signatures(const json::Value& value) {
  if (value.is_object()) {
    json::Value out = json::Value::object();
    for (auto it = value.begin(); it != value.end(); ++it)
      if (it.key() != "signature") out[it.key()] = without_signatures(it.value());
    return out;
  }
  if (value.is_array()) {
    json::Value out = json::Value::array();
    for (const auto& element : value) out.push_back(without_signatures(element));
    return out;
  }
  return value;
}

}  // namespace

json::Value pack_from_source(const json::Value& source, const std::string& default_version) {
  json::Value pack = json::Value::object();
  if (source.is_array()) {
    pack["rules"] = source;
  } else if (source.is_object() && source.contains("rules")) {
    // An object source is copied whole, so members other than rules pass through unchanged.
    pack = source;
  } else {
    throw std::invalid_argument("a rules source is an array of rules or an object with `rules`");
  }
  if (!pack.contains("version")) pack["version"] = default_version;
  // A signature carried by the source is dropped, so the returned pack is always unsigned.
  pack.erase("signature");
  return pack;
}

std::string canonical_text(const json::Value& pack) { return json::write(without_signatures(pack)); }

SignedPack sign_pack(json::Value pack, const SigningKey& key, const std::optional<std::string>& kid) {
  pack.erase("signature");
  SignedPack out;
  // The digest covers the pack without signature, so a verifier that removes signature gets back
  // the same canonical text.
  out.digest = jws::encode_base64url(jws::sha256(canonical_text(pack)));
  pack["signature"] = sign_token(key, {{"sha256", out.digest}, {"iss", "mv-rulepack-service"}}, kid);
  out.document = std::move(pack);
  out.etag = "\"" + out.digest.substr(0, 16) + "\"";
  return out;
}

}  // namespace mv::rulepack
