#pragma once
// Key names that mark a value as secret or personal data.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace mv::engine {

struct KeyNameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

// Looked up with any text, without copying it.
using KeyNameSet = std::unordered_set<std::string, KeyNameHash, std::equal_to<>>;

// The 36 exact, case-sensitive names; created once on first use, then only read.
const KeyNameSet& sensitive_key_names();

// The set's content, built anew.
KeyNameSet init_sensitive_key_names();

// Whether a key, lower-cased in ASCII only, names a secret: it contains "password", "passwd",
// "secret" or "token", is "auth" or "key", or ends with "_key".
bool is_sensitive_key(std::string_view key);

// Whether the key, upper-cased in ASCII only, is one of the names.
bool listed_in_upper_case(std::string_view key);

}  // namespace mv::engine
