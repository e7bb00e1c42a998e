// The optimised pipeline against the straightforward one: the same bytes and the same total on
// the benchmark corpora and on random texts of secrets, markers, separators and Unicode.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/active_rules.hpp"
#include "engine/redact.hpp"
#include "engine/rule_stage.hpp"
#include "support/corpora.hpp"
#include "support/reference_pipeline.hpp"

namespace mv::engine {
namespace {

const RuleList& catalogue() {
  static const auto* rules = new RuleList(init_active_rules());
  return *rules;
}

// Shows where two long texts part.
std::string first_difference(const std::string& a, const std::string& b) {
  std::size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  const std::size_t from = i > 60 ? i - 60 : 0;
  return "at byte " + std::to_string(i) + ":\n optimised: " + a.substr(from, 160) + "\n straightforward: " +
         b.substr(from, 160);
}

void expect_same(const std::string& text, const std::string& what) {
  const RedactResult fast = redact_text(text);
  const RedactResult plain = reference::redact(text, catalogue());
  ASSERT_TRUE(fast.redacted == plain.redacted) << what << " " << first_difference(fast.redacted, plain.redacted);
  ASSERT_EQ(fast.total, plain.total) << what;
}

TEST(RedactDifferential, BenchmarkCorpora) {
  struct Corpus {
    const char* name;
    std::string text;
  };
  const Corpus corpora[] = {
      {"mixed log", corpora::mixed_log(11, 60'000)},
      {"non-ASCII log", corpora::mixed_log(12, 60'000, true)},
      {"CSV export", corpora::csv_export(13, 40'000)},
      {"config dump", corpora::config_dump(14, 60'000)},
      {"digit runs", corpora::digit_runs(15, 40'000)},
      {"key words", corpora::key_words(16, 40'000)},
      {"one line", corpora::single_line(17, 60'000)},
  };
  for (const auto& c : corpora) expect_same(c.text, c.name);
  for (const auto& line : corpora::tail_lines(18, 300)) expect_same(line, "tail line " + line);
}

constexpr std::string_view secrets[] = {
    "ghp_0123456789abcdefghijABCDEFGHIJ012345", "github_pat_11ABCDEFG0123456789_abcdefghijklmnopqrstuv",
    "sk_live_abcdefgh12345678", "sk_test_ABCDEFGH-_-12345", "whsec_abcdef123456", "AIzaSyA-1234567890abcdefghijklmnopq",
    "sk-proj-abcdefghij0123456789", "SG.abcdef_ghij.klmnop-qrst", "https://hooks.slack.com/services/T000/B000/XXXX",
    "http://hooks.slack.com/x?y", "AKIAIOSFODNN7EXAMPLE", "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY",
    "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.abc_DEF-ghi", "Authorization: Bearer abc.DEF_ghi-123",
    "authorization :  bearer   xyz", "https://user:pa55@example.com/path", "ftp://me:secret@host",
    "123e4567-e89b-12d3-a456-426614174000", "-----BEGIN OPENSSH PRIVATE KEY-----", "-----END OPENSSH PRIVATE KEY-----",
    "-----BEGIN RSA PRIVATE KEY-----", "-----END RSA PRIVATE KEY-----", "-----BEGIN PGP PRIVATE KEY BLOCK-----",
    "-----END PGP PRIVATE KEY BLOCK-----", "QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVo=", "  password: c2VjcmV0cGFzcw==",
    "token=abcd1234", "secret: 'quoted value here'", "api-key = \"abcdefghij\"", "Endpoint=sb://x.net/;SharedAccessKeyName=k;SharedAccessKey=abc=",
    "CH93 0076 2011 6238 5295 7", "CH9300762011623852957", "4111 1111 1111 1111", "4111-1111-1111-1111",
    "756.1234.5678.97", "jane.doe@example.com", "John Smith jane@example.co.uk", "10.0.0.255", "1.2.3.4.5",
    "+41 44 668 18 00", "(044) 668-18-00", "2026-12-16", "079 123 45 67", "cf_abcdefgh12345678",
    "address: Bahnhofstrasse 1", "Straße = Hauptstraße 5", "PASSWORD=hunter2", "DB_PASSWORD = x", "EMAIL=a@b.ch",
    "{\"password\": \"p@ss\", \"Name\": \"Bob\", \"age\": \"3\"}", "?user=bob&token=abc#frag", "&email=a@b.ch",
    "$env:API_KEY = \"abc\"", "$ENV:GITHUB_TOKEN='x'", "export SECRET_KEY='abc'", "  export TOKEN=abc # note",
    "\"UserEmail\"=\"a@b.ch\"", "\"HomePhone\"=\"123\"", "\"Password\"=\"x\"",
    "variable \"db_password\" {\n  type = string\n  default = \"x\"\n}", "variable \"api_token\" {\n  validation {\n  }\n  default = \"x\"\n}",
    "ConvertTo-SecureString \"pw\" -AsPlainText -Force", "convertto-securestring \"pw\" -asplaintext",
    "email,phone,name\n", "Email , Phone\r\n", "id,iban\n", "a@b.ch,+41 79 123 45 67,Anna\n",
    "m\u00FCller@example.de", "j\u00FCrgen.gro\u00DF@m\u00FCnchen.de", "Authorization: Basic dXNlcjpwYXNzd29yZA==",
    "Proxy-Authorization: Bearer abcdef1234567890", "password: Basic", "port 8080\n2024-03-01"};
constexpr std::string_view markers[] = {"<SECRET>", "<EMAIL>", "<PHONE>", "<CC>", "<IBAN>", "<ID>", "<ADDRESS>",
                                        "<NATIONAL_ID>", "<IPV4>", "$1", "$$"};
constexpr std::string_view separators[] = {" ", " ", "  ", "\n", "\n", "\r\n", "\n\n", "\t", "=", ":", ": ",
                                           "\"", "'", ",", ";", "&", "?", "#", "-", ".", "@", "/", "_", "|"};
constexpr std::string_view unicode[] = {"é", "e\u0301", "\u0301", "\u212A", "\u017F", "\u1E9E", "ß",
                                        "\uFF21\uFF22\uFF23", "\uFF11\uFF12", "\uFB01", "\u200B", "\u200D",
                                        "\uFEFF", "\u00A0", "\u00AD", "\u2060", "\u0663\u0664\u0665\u0666",
                                        "\u0939\u093F", "\u180E", "\u2028", "\u3000", "😀", "東京", "Ⅻ", "\u203F",
                                        "Привет", "\xFF", "\xE2\x84"};
constexpr std::string_view words[] = {"the", "user", "key", "token", "Token", "KEY", "auth", "pass", "id", "x",
                                      "0", "12", "123456", "2026", "abc", "ABCDEFGHIJKLMNOPQRSTUVWXYZ"};

std::string random_text(corpora::Random& rng, std::size_t pieces) {
  std::string text;
  for (std::size_t i = 0; i < pieces; ++i) {
    switch (rng.below(8)) {
      case 0: text += rng.pick(secrets); break;
      case 1: text += rng.pick(markers); break;
      case 2:
      case 3: text += rng.pick(separators); break;
      case 4: text += rng.pick(unicode); break;
      default: text += rng.pick(words); break;
    }
  }
  return text;
}

TEST(RedactDifferential, RandomTexts) {
  corpora::Random rng(2026);
  for (int i = 0; i < 1500; ++i) {
    const std::string text = random_text(rng, rng.below(40));
    expect_same(text, "random text " + std::to_string(i) + ": " + text);
  }
  for (int i = 0; i < 20; ++i) {
    const std::string text = random_text(rng, 3000);
    expect_same(text, "long random text " + std::to_string(i));
  }
}

TEST(RedactDifferential, CustomRules) {
  // Rules as a user may write them: their own markers, group templates, odd constructs.
  std::vector<Rule> custom = {
      {"employee", R"(\bEMP-\d{6}\b)", "<EMP>", false, 5},
      {"ticket", R"((?i)ticket[ #:]*(\d+))", "ticket <$1>", false, 0},
      {"keys", R"(key)", "", true, 70},
      {"quoted", R"("[^"]*")", "\"\"", false, 99},
      {"lines", R"((?m)^#.*$)", "#", false, 1},
      {"empty", R"(x*)", "-", false, 100},
      {"unicode", R"(\w+ß)", "<W>", false, 3},
  };
  RuleList rules = compile_rules(custom);
  ASSERT_EQ(rules.size(), custom.size());
  corpora::Random rng(77);
  for (int i = 0; i < 800; ++i) {
    std::string text = random_text(rng, rng.below(30));
    if (rng.below(3) == 0) text += " EMP-123456 Ticket #42 key KEY \u212Aey \"q\"\n# comment\n";
    std::uint32_t fast_total = 0;
    std::uint32_t plain_total = 0;
    const std::string fast = apply_rules(rules, text, fast_total);
    const std::string plain = reference::apply_rules(rules, text, plain_total);
    ASSERT_TRUE(fast == plain) << text << " " << first_difference(fast, plain);
    ASSERT_EQ(fast_total, plain_total) << text;
  }
}

}  // namespace
}  // namespace mv::engine
