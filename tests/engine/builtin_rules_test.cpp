#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/active_rules.hpp"
#include "engine/builtin_rules.hpp"
#include "engine/rule_stage.hpp"

namespace mv::engine {
namespace {

// The rule stage over the compiled catalogue alone, as a text that the earlier stages leave
// unchanged would see it.
struct CatalogueRun {
  std::string text;
  std::uint32_t total;
};

CatalogueRun run_catalogue(const std::string& text) {
  static const RuleList rules = init_active_rules();
  std::uint32_t total = 0;
  std::string out = apply_rules(rules, text, total);
  return {std::move(out), total};
}

std::string repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(BuiltinRules, CatalogueInTableOrder) {
  struct Row {
    const char* name;
    std::uint32_t priority;
    const char* replacement;
  };
  const Row expected[] = {
      {"github_token", 10, "<SECRET>"},        {"stripe_key", 10, "<SECRET>"},
      {"stripe_webhook", 10, "<SECRET>"},      {"google_api_key", 10, "<SECRET>"},
      {"openai_key", 10, "<SECRET>"},          {"sendgrid", 10, "<SECRET>"},
      {"slack_webhook_full", 10, "<SECRET>"},  {"slack_domain_partial", 12, "<SECRET>"},
      {"aws_access_key", 12, "<SECRET>"},      {"aws_secret_key", 12, "<SECRET>"},
      {"jwt", 15, "<SECRET>"},                 {"auth_bearer_header", 14, "Authorization: <SECRET>"},
      {"basic_auth_url", 15, "<SECRET>"},      {"scheme_auth_url", 15, "<SECRET>"},
      {"uuid", 30, "<ID>"},                    {"pem_openSSH", 20, "<SECRET>"},
      {"pem_rsa", 20, "<SECRET>"},             {"pgp_private", 20, "<SECRET>"},
      {"base64_blob", 40, "<SECRET>"},         {"k8s_secret_b64", 41, "<SECRET>"},
      {"inline_sensitive_kv", 44, "$1$2<SECRET>"}, {"generic_secret", 45, "$1$2<SECRET>"},
      {"azure_conn_str", 46, "<SECRET>"},      {"pii_address_label", 58, "<ADDRESS>"},
      {"iban_ch", 55, "<IBAN>"},               {"credit_card", 60, "<CC>"},
      {"avs_ahv", 60, "<NATIONAL_ID>"},        {"email", 90, "<EMAIL>"},
      {"ipv4", 90, "<IPV4>"},                  {"phone", 90, "$1<PHONE>$3"},
      {"cloudflare", 95, "<SECRET>"},
  };
  const auto rules = builtin_rules();
  ASSERT_EQ(rules.size(), std::size(expected));
  for (std::size_t i = 0; i < rules.size(); ++i) {
    EXPECT_EQ(rules[i].name, expected[i].name) << i;
    EXPECT_EQ(rules[i].priority, expected[i].priority) << rules[i].name;
    EXPECT_EQ(rules[i].replacement, expected[i].replacement) << rules[i].name;
    EXPECT_FALSE(rules[i].case_insensitive) << rules[i].name;
  }
}

TEST(BuiltinRules, AllCompileSilentlyIntoTheEffectiveOrder) {
  testing::internal::CaptureStderr();
  const RuleList rules = init_active_rules();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  const std::vector<std::string> expected = {
      "github_token", "stripe_key", "stripe_webhook", "google_api_key", "openai_key", "sendgrid",
      "slack_webhook_full", "slack_domain_partial", "aws_access_key", "aws_secret_key", "auth_bearer_header",
      "jwt", "basic_auth_url", "scheme_auth_url", "pem_openSSH", "pem_rsa", "pgp_private", "uuid",
      "base64_blob", "k8s_secret_b64", "inline_sensitive_kv", "generic_secret", "azure_conn_str", "iban_ch",
      "pii_address_label", "credit_card", "avs_ahv", "email", "ipv4", "phone", "cloudflare"};
  std::vector<std::string> names;
  for (const auto& r : rules) names.push_back(r.name);
  EXPECT_EQ(names, expected);
}

struct Case {
  const char* what;
  std::string input;
  std::string output;
  std::uint32_t total;
};

void expect_cases(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    auto run = run_catalogue(c.input);
    EXPECT_EQ(run.text, c.output) << c.what;
    EXPECT_EQ(run.total, c.total) << c.what;
  }
}

TEST(BuiltinRules, VendorTokensAndCredentials) {
  expect_cases({
      {"github classic", "t ghp_" + repeat("a1B2", 9) + " x", "t <SECRET> x", 1},
      {"github fine-grained", "t github_pat_11ABCDEFG0_" + repeat("xY9", 20) + " x", "t <SECRET> x", 1},
      {"stripe secret key", "k=sk_live_4eC39HqLyjWDarjtT1zdp7dc", "k=<SECRET>", 1},
      {"stripe webhook secret", "whsec_MfKQ9r8GKYqrTwjUPD8ILPZIo2LaLaSw", "<SECRET>", 1},
      {"google api key", "key AIzaSyD-9tSrke72PouQMnMX-a7eZSW0jkFMBWY.", "key <SECRET>.", 1},
      {"openai project key", "sk-proj-abcdEFGH1234ijklMNOP5678", "<SECRET>", 1},
      {"openai key", "use sk-abcdEFGH1234ijkl now", "use <SECRET> now", 1},
      {"sendgrid", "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",
       "<SECRET>", 1},
      {"slack webhook",
       "post https://hooks.slack.com/services/T00000000/B00000000/XXXXXXXXXXXXXXXXXXXXXXXX done",
       "post <SECRET> done", 1},
      {"slack host, other path", "see https://hooks.slack.com/workflows/abc?x=1 ok", "see <SECRET> ok", 1},
      {"aws access key id", "id AKIAIOSFODNN7EXAMPLE ok", "id <SECRET> ok", 1},
      {"aws secret key", "s wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY ok", "s <SECRET> ok", 1},
      {"jwt", "t eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.sig-Part_1 ok", "t <SECRET> ok", 1},
      // The header's marker follows a keyword and ':' and is matched again by both keyword rules.
      {"bearer header, any case", "authorization:  bearer abc.def-ghi_j x", "Authorization:<SECRET> x", 3},
      {"basic auth url", "get https://user:pa55@example.com/path?q=1 now", "get <SECRET> now", 1},
      {"scheme auth url", "db postgres://admin:s3cr3t@db.local:5432/app", "db <SECRET>", 1},
      {"azure connection string",
       "Endpoint=sb://ns.servicebus.windows.net/;SharedAccessKey=k1+/;EntityPath=q\nnext", "<SECRET>\nnext", 1},
      {"long connection-string words go to base64_blob first",
       "Endpoint=sb://ns/;SharedAccessKeyName=Root;SharedAccessKey=abc123=",
       "Endpoint=sb://ns/;<SECRET>;<SECRET>=", 2},
      {"swiss social security number", "ahv 756.1234.5678.97 ok", "ahv <NATIONAL_ID> ok", 1},
      {"cloudflare token", "cf cf_AbCdEf12-_x ok", "cf <SECRET> ok", 1},
  });
}

TEST(BuiltinRules, ListedEdgeCases) {
  const std::string rsa_begin = "-----BEGIN RSA PRIVATE KEY-----";
  const std::string rsa_end = "-----END RSA PRIVATE KEY-----";
  expect_cases({
      {"40-character digest", "commit 3f786850e387550fdab836ed7e6dc881de23001b", "commit <SECRET>", 1},
      {"two private-key blocks become one",
       "a\n" + rsa_begin + "\nMIIB\n" + rsa_end + "\nmiddle\n" + rsa_begin + "\nxyz\n" + rsa_end + "\nz",
       "a\n<SECRET>\nz", 1},
      {"openssh block",
       "k -----BEGIN OPENSSH PRIVATE KEY-----\nb3Bl\n-----END OPENSSH PRIVATE KEY----- k", "k <SECRET> k", 1},
      {"pgp block", "-----BEGIN PGP PRIVATE KEY BLOCK-----\n\nlQ\n-----END PGP PRIVATE KEY BLOCK-----",
       "<SECRET>", 1},
      {"base64 keeps its trailing '='", "blob QUJDREVGR0hJSktMTU5PUFFSU1RVVg== end", "blob <SECRET>== end", 1},
      {"iban without spaces goes to base64_blob", "iban CH9300762011623852957 end", "iban <SECRET> end", 1},
      {"iban in groups of four", "iban CH93 0076 2011 6238 5295 7.", "iban <IBAN>.", 1},
      {"iban with lower-case country code", "iban ch93 0076 2011 6238 5295 7.", "iban ch93 <CC>.", 1},
      {"card number with a following word", "card 4111 1111 1111 1111 expires", "card <CC>expires", 1},
      {"card number with hyphens", "card 4111-1111-1111-1111.", "card <CC>.", 1},
      {"six digits between spaces", "call 123456 now", "call <PHONE> now", 1},
      {"five digits", "call 12345 now", "call 12345 now", 0},
      {"date between spaces", "on 2024-01-15 at", "on <PHONE> at", 1},
      {"two phone numbers split by a comma", "tel 123456,654321 end", "tel <PHONE>,654321 end", 1},
      {"phone at the ends of the text", "044 668 18 00", "<PHONE>", 1},
      {"a line feed ends a number and bounds the next", "port 8080\n2024-03-01 up", "port 8080\n<PHONE> up", 1},
      {"dotted quads, versions included", "ver 1.2.3.4 and 999.999.999.999", "ver <IPV4> and <IPV4>", 2},
      {"e-mail leaves the words before it", "Contact: john doe john.doe@example.com today",
       "Contact: john doe <EMAIL> today", 1},
      {"e-mail with letters beyond ASCII", "an j\u00FCrgen.gro\u00DF@m\u00FCnchen.de.", "an <EMAIL>.", 1},
      {"a line feed stops the e-mail run", "john\nmary@example.org", "john\n<EMAIL>", 1},
      {"address label line", "street: Bahnhofstrasse 1, 8001 Zurich\nnext", "<ADDRESS>\nnext", 1},
      {"address label joined by '_'", "home_street: Main 5", "home_street: Main 5", 0},
      {"uuid version 1", "id 6ba7b810-9dad-11d1-80b4-00c04fd430c8 ok", "id <ID> ok", 1},
      {"uuid version 7", "id 6ba7b810-9dad-71d1-80b4-00c04fd430c8 ok",
       "id 6ba7b810-9dad-71d1-80b4-00c04fd430c8 ok", 0},
      {"uuid with variant c", "id 6ba7b810-9dad-11d1-c0b4-00c04fd430c8 ok",
       "id 6ba7b810-9dad-11d1-c0b4-00c04fd430c8 ok", 0},
      {"k8s secret line", "data:\n  username: dXNlcm5hbWUx\n", "data:\n<SECRET>", 1},
      {"k8s secret line takes blank lines above", "a\n\n\n  username: dXNlcm5hbWUx\nb", "a\n<SECRET>\nb", 1},
      {"long k8s value is replaced alone", "data:\n  cert: QUJDREVGR0hJSktMTU5PUFFSU1RV\nb",
       "data:\n  cert: <SECRET>\nb", 1},
      {"a marker after a keyword is counted again", "password=<SECRET>", "password=<SECRET>", 2},
      {"keyword rules write keyword and separator back", "token = abcd", "token=<SECRET>", 2},
  });
}

TEST(BuiltinRules, AdversarialPhoneShapesFinishWithTheRightCount) {
  expect_cases({
      {"forty digits then letters", "x " + repeat("1", 40) + "a_", "x " + repeat("1", 40) + "a_", 0},
      {"long digit run then a letter after a real number",
       "call 044 668 18 00 or " + repeat("7", 200) + "b_ end",
       "call <PHONE> or " + repeat("7", 200) + "b_ end", 1},
      {"spaced digit pairs then a letter", "x " + repeat("12 ", 30) + "a",
       "x <CC><CC><CC><PHONE> a", 4},
      {"bracketed groups then a letter", "x " + repeat("(12)", 200) + "a", "x " + repeat("(12)", 200) + "a", 0},
      {"plus prefixes then a letter", "x " + repeat("+12-", 100) + "q", "x " + repeat("+12-", 100) + "q", 0},
  });
}

}  // namespace
}  // namespace mv::engine
