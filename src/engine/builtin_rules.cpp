#include "engine/builtin_rules.hpp"

#include <string_view>

namespace mv::engine {

namespace {

struct BuiltinRule {
  std::string_view name;
  std::uint32_t priority;
  std::string_view replacement;
  std::string_view pattern;
};

// Vendor prefixes as issued: GitHub classic "ghp_" and fine-grained "github_pat_" tokens, Stripe
// "sk_" secret keys and "whsec_" webhook secrets, Google "AIza" API keys, OpenAI "sk-" keys with
// the "proj-" project marker, SendGrid "SG." keys, the Slack webhook host hooks.slack.com, AWS
// "AKIA" access key ids and Cloudflare "cf_" tokens.
constexpr BuiltinRule catalogue[] = {
    {"github_token", 10, "<SECRET>", R"(\b(?:ghp_[A-Za-z0-9]{20,80}|github_pat_[A-Za-z0-9_]{20,})\b)"},
    {"stripe_key", 10, "<SECRET>", R"(\bsk_(?:live|test)_[A-Za-z0-9_\-]{8,}\b)"},
    {"stripe_webhook", 10, "<SECRET>", R"(\bwhsec_[A-Za-z0-9]{8,}\b)"},
    {"google_api_key", 10, "<SECRET>", R"(\bAIza[0-9A-Za-z\-_]{20,50}\b)"},
    {"openai_key", 10, "<SECRET>", R"(\bsk-(?:proj-)?[A-Za-z0-9_\-]{16,}\b)"},
    {"sendgrid", 10, "<SECRET>", R"(\bSG\.[A-Za-z0-9_\-]+\.[A-Za-z0-9_\-]+\b)"},
    {"slack_webhook_full", 10, "<SECRET>", R"(https://hooks\.slack\.com/services/[A-Z0-9]+/[A-Z0-9]+/[A-Za-z0-9]+)"},
    {"slack_domain_partial", 12, "<SECRET>", R"(https?://hooks\.slack\.com[^\s]*)"},
    {"aws_access_key", 12, "<SECRET>", R"(\bAKIA[0-9A-Z]{16}\b)"},
    {"aws_secret_key", 12, "<SECRET>", R"(\b[A-Za-z0-9/+=]{40}\b)"},
    {"jwt", 15, "<SECRET>", R"(\beyJ[a-zA-Z0-9_\-]+\.[a-zA-Z0-9_\-]+\.[a-zA-Z0-9_\-]+\b)"},
    {"auth_bearer_header", 14, "Authorization: <SECRET>", R"((?i)Authorization\s*:\s*Bearer\s+[A-Za-z0-9._\-]+)"},
    {"basic_auth_url", 15, "<SECRET>", R"(https?://[^\s:/]+:[^\s/@]+@[^\s]+)"},
    {"scheme_auth_url", 15, "<SECRET>", R"([A-Za-z][A-Za-z0-9+\-.]*://[^\s:/]+:[^\s/@]+@[^\s]+)"},
    {"uuid", 30, "<ID>", R"(\b[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[1-5][0-9a-fA-F]{3}-[89abAB][0-9a-fA-F]{3}-[0-9a-fA-F]{12}\b)"},
    {"pem_openSSH", 20, "<SECRET>", R"((?s)-----BEGIN OPENSSH PRIVATE KEY-----.*-----END OPENSSH PRIVATE KEY-----)"},
    {"pem_rsa", 20, "<SECRET>", R"((?s)-----BEGIN RSA PRIVATE KEY-----.*-----END RSA PRIVATE KEY-----)"},
    {"pgp_private", 20, "<SECRET>", R"((?s)-----BEGIN PGP PRIVATE KEY BLOCK-----.*-----END PGP PRIVATE KEY BLOCK-----)"},
    {"base64_blob", 40, "<SECRET>", R"(\b[A-Za-z0-9+/=]{20,}\b)"},
    {"k8s_secret_b64", 41, "<SECRET>", R"((?m)^\s*[A-Za-z0-9_]+:\s*[A-Za-z0-9+/=]{12,}\s*$)"},
    {"inline_sensitive_kv", 44, "$1$2<SECRET>",
     R"((?i)\b(secret|api[_-]?key|token|bearer|passwd|password|auth(?:orization)?)\b\s*([:=])\s*([^\s,;]{4,}))"},
    {"generic_secret", 45, "$1$2<SECRET>",
     R"((?i)\b(secret|api[_-]?key|token|bearer|passwd|password|auth(?:orization)?)\b\s*([:=])\s*(?:['"])?([^\s'"]{8,})(?:['"])?)"},
    {"azure_conn_str", 46, "<SECRET>", R"((?i)\bEndpoint=[^;]+;[^;]*SharedAccessKey=[^;\s]+[^\r\n]*)"},
    {"pii_address_label", 58, "<ADDRESS>", R"((?im)\b(address|addr|street|strasse|straße)\s*[:=]\s*[^\r\n]+)"},
    {"iban_ch", 55, "<IBAN>", R"(\bCH\d{2}[ \d]{15,}\b)"},
    {"credit_card", 60, "<CC>", R"(\b(?:\d[ -]?){13,19}\b)"},
    {"avs_ahv", 60, "<NATIONAL_ID>", R"(\b756\.\d{4}\.\d{4}\.\d{2}\b)"},
    {"email", 90, "<EMAIL>", R"((?i)\b[\p{L}\p{M}\p{Nd}._%+-]+@[\p{L}\p{M}\p{Nd}.-]+\.[\p{L}\p{M}]{2,}\b)"},
    {"ipv4", 90, "<IPV4>", R"(\b(?:\d{1,3}\.){3}\d{1,3}\b)"},
    {"phone", 90, "$1<PHONE>$3",
     R"((?i)(^|[^A-Za-z0-9])((?:\+\d{1,3}(?:[^\S\n\r\x0B\x0C\x{85}\x{2028}\x{2029}]|-)?)?(?:\(?\d{2,4}\)?(?:[^\S\n\r\x0B\x0C\x{85}\x{2028}\x{2029}]|-)?){2,}\d{2,})([^A-Za-z0-9]|$))"},
    {"cloudflare", 95, "<SECRET>", R"(\bcf_[A-Za-z0-9_\-]{8,}\b)"},
};

}  // namespace

std::vector<Rule> builtin_rules() {
  std::vector<Rule> rules;
  rules.reserve(std::size(catalogue));
  for (const auto& entry : catalogue) {
    rules.push_back(Rule{std::string(entry.name), std::string(entry.pattern), std::string(entry.replacement),
                         false, entry.priority});
  }
  return rules;
}

}  // namespace mv::engine
