#pragma once
// Signed rule packs as the service sends them.

#include <optional>
#include <string>

#include "platform/json/json.hpp"
#include "signer.hpp"

namespace mv::rulepack {

struct SignedPack {
  json::Value document;  // the pack with its `signature` member
  std::string digest;    // base64url SHA-256 of the canonical text
  std::string etag;      // strong, quoted
};

// A pack document from a rules source: an array of rules, or an object holding `rules` and any
// of `version`, `ttlSeconds` and `normalizers`. `version` defaults to the given one.
json::Value pack_from_source(const json::Value& source, const std::string& default_version);

// The pack without any member named "signature", at any depth, written compactly with sorted keys.
std::string canonical_text(const json::Value& pack);

// Signs the pack (replacing any `signature` member) with an RS256 token whose claims hold the
// digest of its canonical text.
SignedPack sign_pack(json::Value pack, const SigningKey& key, const std::optional<std::string>& kid);

}  // namespace mv::rulepack
