#include "engine/sensitive_keys.hpp"

#include "platform/text/ascii.hpp"

namespace mv::engine {

namespace {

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

constexpr std::string_view contained_words[] = {"password", "passwd", "secret", "token"};
constexpr std::string_view whole_words[] = {"auth", "key"};
constexpr std::string_view key_suffix = "_key";

}  // namespace

KeyNameSet init_sensitive_key_names() {
  KeyNameSet names;
  for (auto name : key_names) names.emplace(name);
  return names;
}

const KeyNameSet& sensitive_key_names() {
  static const auto* names = new KeyNameSet(init_sensitive_key_names());
  return *names;
}

bool is_sensitive_key(std::string_view key) {
  const std::string lower = text::ascii_lower(key);
  for (auto word : contained_words) {
    if (lower.find(word) != std::string::npos) return true;
  }
  for (auto word : whole_words) {
    if (lower == word) return true;
  }
  return std::string_view(lower).ends_with(key_suffix);
}

}  // namespace mv::engine
