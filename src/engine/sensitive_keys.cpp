/*
 * Decides whether a key name marks secret or personal data, in two ways. is_sensitive_key
 * lower-cases the key and looks for contained words, whole words or a "_key" ending.
 * listed_in_upper_case upper-cases the key and looks it up among exact names. Before that lookup,
 * a per-length bitmask of initials rejects most keys without hashing. The set of exact names is
 * built on the first call to sensitive_key_names and is never freed.
 */
#include "engine/sensitive_keys.hpp"

#include <array>
#include <cstdint>

#include "platform/text/ascii.hpp"

namespace mv::engine {

namespace {

// The exact names, all upper case. The static_assert below requires each to start with A to Z so
// that its initial fits a 26-bit mask.
constexpr std::string_view key_names[] = {
    "AWS_ACCESS_KEY_ID", "AWS_SECRET_ACCESS_KEY", "AZURE_CLIENT_SECRET", "GCP_SERVICE_ACCOUNT_KEY",
    "STRIPE_SECRET_KEY", "STRIPE_WEBHOOK_SECRET", "SENDGRID_API_KEY", "SLACK_WEBHOOK_URL",
    "GITHUB_TOKEN", "OPENAI_API_KEY", "JWT_SECRET", "DATABASE_URL",
    "EMAIL_SMTP_PASS", "MAPSAPIKEY", "MAPS_API_KEY", "API_KEY",
    "X-API-KEY", "AUTHORIZATION", "TOKEN", "SECRET",
    "PASSWORD", "PASSWD", "PRIVATE_KEY", "EMAIL",
    "EMAILS", "NAME", "FULL_NAME", "PHONE",
    "PHONES", "ADDRESS", "IBAN", "CREDIT_CARD",
    "CC_NUMBER", "CVC", "AVS_AHV", "SSN",
};

// Length of the longest name, computed at compile time. It sizes the initials table and the stack
// buffer in listed_in_upper_case, and any longer key is rejected outright.
constexpr std::size_t kLongestName = [] {
  std::size_t longest = 0;
  for (auto name : key_names) longest = name.size() > longest ? name.size() : longest;
  return longest;
}();

// By length, one bit for each letter that a name of that length starts with: most keys are no
// name, and this tells without hashing them.
constexpr auto kInitialsByLength = [] {
  // Entry 0 stays zero because no name is empty. For example, "SSN" sets bit 'S' - 'A' = 18 of
  // entry 3.
  std::array<std::uint32_t, kLongestName + 1> initials{};
  for (auto name : key_names) initials[name.size()] |= std::uint32_t{1} << (name[0] - 'A');
  return initials;
}();
// Guards the shift above: an initial outside A to Z would shift by a negative or too large amount.
static_assert([] {
  for (auto name : key_names) {
    if (name[0] < 'A' || name[0] > 'Z') return false;
  }
  return true;
}());

constexpr std::string_view contained_words[] = {"password", "passwd", "secret", "token"};
// Guards the scan in is_sensitive_key, which tries the words only at positions holding p, s or t.
static_assert([] {
  for (auto word : contained_words) {
    if (word[0] != 'p' && word[0] != 's' && word[0] != 't') return false;
  }
  return true;
}());
constexpr std::string_view whole_words[] = {"auth", "key"};
constexpr std::string_view key_suffix = "_key";

}  // namespace

// Builds a fresh set each call; the shared one comes from sensitive_key_names.
KeyNameSet init_sensitive_key_names() {
  KeyNameSet names;
  for (auto name : key_names) names.emplace(name);
  return names;
}

const KeyNameSet& sensitive_key_names() {
  // A function static is initialized once even when first calls race, and it is never deleted, so
  // the returned reference stays valid during process exit.
  static const auto* names = new KeyNameSet(init_sensitive_key_names());
  return *names;
}

bool is_sensitive_key(std::string_view key) {
  // Keys are short: the lower-case copy is made on the stack when it fits.
  char room[64];
  std::string long_key;
  std::string_view lower;
  // A key of up to 64 bytes is lowered into the stack buffer; a longer one is lowered into a heap
  // string.
  if (key.size() <= sizeof room) {
    for (std::size_t i = 0; i < key.size(); ++i) room[i] = text::ascii_lower(key[i]);
    lower = std::string_view(room, key.size());
  } else {
    long_key = text::ascii_lower(key);
    lower = long_key;
  }
  // Each contained word starts with p, s or t: only there is a word looked for.
  for (std::size_t i = 0; i < lower.size(); ++i) {
    const char c = lower[i];
    if (c != 'p' && c != 's' && c != 't') continue;
    for (auto word : contained_words) {
      // Any position counts. For example, "db_password_hash" matches at index 3, and
      // "access_token" matches at its "token".
      if (lower.substr(i).starts_with(word)) return true;
    }
  }
  // "auth" and "key" count only as the whole key, so "author" and "keyboard" do not match.
  for (auto word : whole_words) {
    if (lower == word) return true;
  }
  // For example, "maps_key" is true, but "monkey" is false because the underscore is required.
  return lower.ends_with(key_suffix);
}

bool listed_in_upper_case(std::string_view key) {
  // An empty key, or one longer than every name, cannot be listed.
  if (key.empty() || key.size() > kLongestName) return false;
  const char initial = text::ascii_upper(key[0]);
  // A non-letter initial, or one that no name of this length starts with, ends the test early. For
  // example, a 3-byte key "abc" is dropped because the only 3-letter names start with C and S.
  if (initial < 'A' || initial > 'Z' || !(kInitialsByLength[key.size()] >> (initial - 'A') & 1)) return false;
  // Fits because the key is at most kLongestName bytes. The transparent hash and equal_to<> let
  // the lookup take a string_view without building a std::string.
  char upper[kLongestName];
  for (std::size_t i = 0; i < key.size(); ++i) upper[i] = text::ascii_upper(key[i]);
  return sensitive_key_names().contains(std::string_view(upper, key.size()));
}

}  // namespace mv::engine
