#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "engine/active_rules.hpp"
#include "engine/redact.hpp"
#include "engine/rule_stage.hpp"
#include "engine/zero_width.hpp"
#include "platform/unicode/utf8.hpp"

namespace mv::engine {
namespace {

struct Case {
  const char* what;
  std::string input;
  std::string output;
  std::uint32_t total;
};

void expect_redacts(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    auto r = redact_text(c.input);
    EXPECT_EQ(r.redacted, c.output) << c.what;
    EXPECT_EQ(r.total, c.total) << c.what;
  }
}

RuleList compile(std::vector<Rule> rules) {
  testing::internal::CaptureStderr();
  auto compiled = compile_rules(std::move(rules));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  return compiled;
}

TEST(RedactText, EmptyAndInvisibleTexts) {
  expect_redacts({
      {"empty", "", "", 0},
      {"only zero-width characters", "\u200B\u200C\u200D\uFEFF\u200B", "", 0},
  });
}

TEST(RedactText, OutputIsFreeOfZeroWidthAndInNfkc) {
  expect_redacts({
      {"ligature", "\uFB01le", "file", 0},
      {"full-width letters and digits", "\uFF21\uFF22\uFF23\uFF11\uFF12", "ABC12", 0},
      {"no-break space", "a\u00A0b", "a b", 0},
      {"combining accent composes", "caf\u0065\u0301", "caf\u00E9", 0},
      {"byte-order mark at the start", "\uFEFFhello", "hello", 0},
      {"soft hyphen and word joiner stay", "a\u00ADb\u2060c", "a\u00ADb\u2060c", 0},
      {"line ends survive", "one\r\ntwo\nthree\n", "one\r\ntwo\nthree\n", 0},
  });
}

TEST(RedactText, SecretsHiddenByInvisibleOrWideCharactersAreFound) {
  expect_redacts({
      {"zero-width inside an access key id", "key AKIA\u200BIOSFODNN7\u200DEXAMPLE end", "key <SECRET> end", 1},
      {"full-width access key id",
       "key \uFF21\uFF2B\uFF29\uFF21\uFF29\uFF2F\uFF33\uFF26\uFF2F\uFF24\uFF2E\uFF2E\uFF17\uFF25\uFF38\uFF21"
       "\uFF2D\uFF30\uFF2C\uFF25 end",
       "key <SECRET> end", 1},
  });
}

TEST(RedactText, NormalizerMarkersMeetTheRules) {
  expect_redacts({
      {"env pair, keyword pair again, then both keyword rules", "PASSWORD=hunter2", "PASSWORD=<SECRET>", 4},
      {"empty value takes the next line", "PASSWORD=\nUSER=bob", "PASSWORD=<SECRET>", 4},
      {"CRLF: only the rewritten line loses its carriage return", "PASSWORD=x\r\nHOST=y\r\n",
       "PASSWORD=<SECRET>\nHOST=y\r\n", 4},
      {"no word boundary before PASSWORD", "DB_PASSWORD = hunter2", "DB_PASSWORD=<SECRET>", 1},
      {"blank lines around an export line are swallowed", "x\n\n  export SECRET_KEY=abc\n\n\ny",
       "x\nexport SECRET_KEY=\"<SECRET>\"\ny", 1},
      {"JSON member with an escaped quote", R"({"token": "a\"b", "x": 1})", R"({"token": "<SECRET>", "x": 1})", 1},
      {"query string with a fragment", "https://x/?token=abc#frag", "https://x/?token=<SECRET>", 4},
      {"registry names",
       "\"UserEmail\"=\"a@b.ch\"\n\"HomePhone\"=\"123\"\n\"Password\"=\"x\"\n\"Version\"=\"1.0\"",
       "\"UserEmail\"=\"<EMAIL>\"\n\"HomePhone\"=\"<PHONE>\"\n\"Password\"=\"<SECRET>\"\n\"Version\"=\"1.0\"", 3},
      {"terraform block with a nested block stays",
       "variable \"api_token\" {\n  validation {\n    ok = true\n  }\n  default = \"x\"\n}",
       "variable \"api_token\" {\n  validation {\n    ok = true\n  }\n  default = \"x\"\n}", 0},
      {"terraform block", "variable \"db_password\" {\n  type = string\n  default = \"hunter2\"\n}",
       "variable \"db_password\" {\n  type = string\n  default = \"<SECRET>\"\n}", 1},
      {"secure strings in mixed case",
       "ConvertTo-SecureString \"a\" -AsPlainText -Force\nconvertto-securestring \"b\" -ASPLAINTEXT",
       "ConvertTo-SecureString \"<SECRET>\" -AsPlainText\nConvertTo-SecureString \"<SECRET>\" -AsPlainText", 2},
      {"the quoted keyword value rule takes the comma", "password : hunter2, user: bob",
       "password:<SECRET> user: bob", 3},
      {"full-width key after NFKC", "\uFF30\uFF21\uFF33\uFF33\uFF37\uFF2F\uFF32\uFF24=x", "PASSWORD=<SECRET>", 4},
  });
}

TEST(RedactText, AuthorizationValuesTakeTheirSchemeAndCredential) {
  // The keyword pair writes the marker in place of scheme and credential; both keyword rules
  // then match the written pair again.
  expect_redacts({
      {"basic", "Authorization: Basic dXNlcjpwYXNzd29yZA==", "Authorization:<SECRET>", 3},
      {"bearer after a prefixed header name", "Proxy-Authorization: Bearer abcdef1234567890",
       "Proxy-Authorization:<SECRET>", 3},
      {"lower case", "authorization: bearer sometokenvalue_123456", "authorization:<SECRET>", 3},
      {"credential with dots and hyphens", "Authorization: Bearer abc.def-123", "Authorization:<SECRET>", 3},
      {"a scheme word without a credential is the value", "password: Basic", "password:<SECRET>", 3},
      {"the credential does not come from the next line", "Authorization: Bearer\nnext line",
       "Authorization:<SECRET>\nnext line", 3},
  });
}

TEST(RedactText, EmailAddressesKeepTheWordsBeforeThemAndTakeEveryScript) {
  expect_redacts({
      {"a sentence around an address", "Please contact our support team at support@example.com for help.",
       "Please contact our support team at <EMAIL> for help.", 1},
      {"umlaut in the local part", "m\u00FCller@example.de", "<EMAIL>", 1},
      {"umlaut and sharp s in the local part", "j\u00FCrgen.gro\u00DF@example.de", "<EMAIL>", 1},
      {"umlaut in the domain", "info@m\u00FCnchen.de", "<EMAIL>", 1},
  });
}

TEST(RedactText, PhoneNumbersDoNotReachAcrossLineBreaks) {
  expect_redacts({
      {"a port at the end of a line, a date at the start of the next",
       "listening on port 8080\n2024-03-01 started", "listening on port 8080\n<PHONE> started", 1},
      {"the same across a line separator", "listening on port 8080\u20282024-03-01 started",
       "listening on port 8080\u2028<PHONE> started", 1},
      {"a date between spaces", "on 2024-03-01 at", "on <PHONE> at", 1},
      {"a tab inside a number", "call 079\t123 45 67 now", "call <PHONE> now", 1},
  });
}

TEST(StripZeroWidth, RemovesOnlyTheTableCharacters) {
  EXPECT_EQ(strip_zero_width("a\u200Bb\u200Cc\u200Dd\uFEFFe", zero_width_chars), "abcde");
  EXPECT_EQ(strip_zero_width("\u200E\u2060\u00AD", zero_width_chars), "\u200E\u2060\u00AD");
  const char32_t only_joiner[] = {U'\u200D'};
  EXPECT_EQ(strip_zero_width("a\u200Bb\u200Dc", only_joiner), "a\u200Bbc");
  EXPECT_EQ(strip_zero_width("\xE2\x80", zero_width_chars), "\xE2\x80") << "a cut sequence is kept";
}

// Sequences read loosely (overlong forms too) from each byte that starts one, ill-formed bytes
// kept: the answers of a walk over every character, on texts built from the awkward pieces.
TEST(StripZeroWidth, AgreesWithAWalkOverEveryCharacter) {
  const auto walk = [](std::string_view text, std::span<const char32_t> chars) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
      char32_t cp = 0;
      const std::size_t length = unicode::decode_loose(text, i, cp);
      const bool strip = length > 1 && std::find(chars.begin(), chars.end(), cp) != chars.end();
      if (!strip) out.append(text.substr(i, length != 0 ? length : 1));
      i += length != 0 ? length : 1;
    }
    return out;
  };
  const std::vector<std::string> pieces = {"a", "\u200B", "\uFEFF", "\u200D", "\xF0\x82\x80\x8B", "\xE0\x81\x81",
                                           "\xE2\x80", "\xE2", "\xEF\xBB", "\xF0", "\x80", "\xC3\xA9", "\xF0\x9F\x98\x80",
                                           "\xE2\x82\xAC", "\xFF", "\xE2\xE2\x80\x8B", "\xF0\x8F\xBB\xBF"};
  const char32_t with_ascii[] = {U'A', U'\u00E9', U'\u200C'};
  // More first bytes than are looked for together.
  const char32_t many_leads[] = {U'\u00E9', U'\u0100', U'\u0400', U'\u200C', U'\uFEFF'};
  std::uint64_t state = 7;
  for (int n = 0; n < 3000; ++n) {
    std::string text;
    for (int k = 0; k < 1 + n % 9; ++k) {
      state = state * 6364136223846793005ULL + 1442695040888963407ULL;
      text += pieces[(state >> 33) % pieces.size()];
    }
    EXPECT_EQ(strip_zero_width(text, zero_width_chars), walk(text, zero_width_chars)) << testing::PrintToString(text);
    EXPECT_EQ(strip_zero_width(text, with_ascii), walk(text, with_ascii)) << testing::PrintToString(text);
    EXPECT_EQ(strip_zero_width(text, many_leads), walk(text, many_leads)) << testing::PrintToString(text);
  }
  // The same pieces far apart, with ASCII between them that is read many bytes at a time.
  for (int n = 0; n < 300; ++n) {
    std::string text;
    for (int k = 0; k < 1 + n % 5; ++k) {
      state = state * 6364136223846793005ULL + 1442695040888963407ULL;
      text.append((state >> 20) % 150, 'x');
      text += pieces[(state >> 33) % pieces.size()];
    }
    EXPECT_EQ(strip_zero_width(text, zero_width_chars), walk(text, zero_width_chars)) << testing::PrintToString(text);
    EXPECT_EQ(strip_zero_width(text, with_ascii), walk(text, with_ascii)) << testing::PrintToString(text);
    EXPECT_EQ(strip_zero_width(text, many_leads), walk(text, many_leads)) << testing::PrintToString(text);
  }
}

TEST(RuleStage, CountsEveryMatchOfEveryRule) {
  const RuleList rules = compile({{"a", "a", "<A>", false, 1}, {"b", "b", "<B>", false, 2}});
  std::uint32_t total = 0;
  EXPECT_EQ(apply_rules(rules, "a b a c a", total), "<A> <B> <A> c <A>");
  EXPECT_EQ(total, 4u);
}

TEST(RuleStage, LaterRulesSeeEarlierMarkersButARuleNeverSeesItsOwn) {
  const RuleList rules = compile({{"x", "x", "xx", false, 1}, {"y", "xx", "y", false, 2}});
  std::uint32_t total = 0;
  EXPECT_EQ(apply_rules(rules, "x x", total), "y y");
  EXPECT_EQ(total, 4u);
}

TEST(RuleStage, ExpandsReplacementTemplates) {
  struct TemplateCase {
    const char* pattern;
    const char* replacement;
    const char* input;
    const char* output;
  };
  const TemplateCase cases[] = {
      {"(a)(b)", "$2$1", "ab", "ba"},
      {"(a)(b)", "$0!", "ab", "ab!"},
      {"(a)", "$$", "a", "$"},
      {"(a)", "$$1", "a", "$1"},
      {"(a)", "[$9]", "a", "[]"},
      {"(?P<word>a)", "${word}x", "a", "ax"},
      {"(?P<word>a)", "$wordx", "a", ""},
      {"(?P<word>a)", "$word-", "a", "a-"},
      {"(a)", "${1}1", "a", "a1"},
      {"(a)(z)?", "<$2>", "a", "<>"},
      {"(a)", "$<x", "a", "$<x"},
      {"(a)", "$ x", "a", "$ x"},
      {"(a)", "${1", "a", "${1"},
      {"(a)", "cost$", "a", "cost$"},
      {"(a)", "\\1", "a", "\\1"},
  };
  for (const auto& c : cases) {
    const RuleList rules = compile({{"t", c.pattern, c.replacement, false, 1}});
    std::uint32_t total = 0;
    EXPECT_EQ(apply_rules(rules, c.input, total), c.output) << c.replacement;
    EXPECT_EQ(total, 1u) << c.replacement;
  }
}

TEST(RuleStage, CatalogueTemplatesWriteGroupsAroundTheMarker) {
  const RuleList rules = init_active_rules();
  std::uint32_t total = 0;
  EXPECT_EQ(apply_rules(rules, "pwd Password = hunter2x ok", total), "pwd Password=<SECRET> ok");
  EXPECT_EQ(apply_rules(rules, "(call 079 123 45 67)", total), "(call <PHONE>)");
}

TEST(RuleStage, TotalSaturates) {
  const RuleList rules = compile({{"a", "a", "<A>", false, 1}, {"b", "b", "<B>", false, 2}});
  std::uint32_t total = 4294967290u;
  EXPECT_EQ(apply_rules(rules, "aaaa bbbb", total), "<A><A><A><A> <B><B><B><B>");
  EXPECT_EQ(total, 4294967295u);
  EXPECT_EQ(apply_rules(rules, "a", total), "<A>");
  EXPECT_EQ(total, 4294967295u);
}

TEST(RedactResultJson, RedactedFirstThenTotalCompact) {
  EXPECT_EQ(json::write(redact_answer({"x", 2})), R"({"redacted":"x","total":2})");
  EXPECT_EQ(json::write(redact_answer({"a\"b\n", 4294967295u})), R"({"redacted":"a\"b\n","total":4294967295})");
}

TEST(ActiveRules, StartsAsTheCompiledCatalogue) {
  const auto guard = active_rules().read();
  EXPECT_FALSE(guard.poisoned());
  ASSERT_EQ(guard->size(), 31u);
  EXPECT_EQ(guard->front().name, "github_token");
  EXPECT_EQ(guard->back().name, "cloudflare");
  EXPECT_EQ(&active_rules(), &active_rules());
}

}  // namespace
}  // namespace mv::engine
