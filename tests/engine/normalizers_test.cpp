#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/builtin_rules.hpp"
#include "engine/normalizers.hpp"
#include "engine/rule_stage.hpp"

namespace mv::engine {
namespace {

struct Case {
  const char* what;
  std::string input;
  std::string output;
  std::uint32_t added;
};

// Long texts are compared whole but shown only in part.
std::string shown(const std::string& text) {
  constexpr std::size_t limit = 200;
  if (text.size() <= limit) return text;
  return text.substr(0, limit) + "... (" + std::to_string(text.size()) + " bytes)";
}

void expect_normalizes(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    std::uint32_t total = 7;
    const std::string out = normalize_key_values(c.input, total);
    EXPECT_TRUE(out == c.output) << c.what << "\n got: " << shown(out) << "\n expected: " << shown(c.output);
    EXPECT_EQ(total, 7 + c.added) << c.what;
  }
}

std::string repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(NormalizeKeyValues, NothingToDo) {
  expect_normalizes({
      {"empty", "", "", 0},
      {"no pairs", "no pairs here\r\n", "no pairs here\r\n", 0},
  });
}

TEST(NormalizeKeyValues, EnvAssignments) {
  expect_normalizes({
      {"PASSWORD is rewritten, then matched again by the keyword pair", "PASSWORD=hunter2", "PASSWORD=<SECRET>", 2},
      {"spaces around '=' are dropped; no word boundary before PASSWORD", "DB_PASSWORD = hunter2",
       "DB_PASSWORD=<SECRET>", 1},
      {"EMAIL gets the secret marker", "EMAIL=a@b.ch", "EMAIL=<SECRET>", 1},
      {"Email as written is neither listed nor sensitive", "Email=a@b.ch", "Email=a@b.ch", 0},
      {"an empty value takes the next line", "PASSWORD=\nUSER=bob", "PASSWORD=<SECRET>", 2},
      {"a rewritten CRLF line loses its carriage return", "PASSWORD=x\r\nHOST=y\r\n",
       "PASSWORD=<SECRET>\nHOST=y\r\n", 2},
      {"indented lines are not env lines", "  API_TOKEN=abc", "  API_TOKEN=abc", 0},
  });
}

TEST(NormalizeKeyValues, JsonStringMembers) {
  expect_normalizes({
      {"password", R"({"password": "p@ss"})", R"({"password": "<SECRET>"})", 1},
      {"white space around ':' goes; non-strings stay",
       R"({"password" :  "x", "age": "3", "Name": "Bob", "token": 5, "secret": true, "auth": null})",
       R"({"password": "<SECRET>", "age": "3", "Name": "<SECRET>", "token": 5, "secret": true, "auth": null})", 2},
      {"escaped quote inside the value", R"({"token": "a\"b\\", "x": 1})", R"({"token": "<SECRET>", "x": 1})", 1},
      {"unclosed string", R"({"password": "abc)", R"({"password": "<SECRET>)", 1},
  });
}

TEST(NormalizeKeyValues, QueryParameters) {
  expect_normalizes({
      {"token, then the keyword pair again", "https://x/?user=bob&token=abc123", "https://x/?user=bob&token=<SECRET>",
       2},
      {"email is listed", "https://x/?x=1&email=a@b.ch", "https://x/?x=1&email=<SECRET>", 1},
      {"a fragment after the token goes with the keyword pair", "https://x/?token=abc#frag",
       "https://x/?token=<SECRET>", 2},
      {"other keys stay", "https://x/?page=2&sort=asc", "https://x/?page=2&sort=asc", 0},
  });
}

TEST(NormalizeKeyValues, PowerShellEnvironment) {
  expect_normalizes({
      {"API_KEY loses its quotes to the keyword pair", R"($env:API_KEY = "abc")", "$env:API_KEY=<SECRET>", 2},
      {"GITHUB_TOKEN keeps its quotes", R"($env:GITHUB_TOKEN = "abc")", R"($env:GITHUB_TOKEN="<SECRET>")", 1},
      {"Path stays", R"($env:Path = "C:\bin")", R"($env:Path = "C:\bin")", 0},
      {"single quotes, any case of $env", "$ENV:secret_key = 'abc'", "$env:secret_key='<SECRET>'", 1},
  });
}

TEST(NormalizeKeyValues, ShellExports) {
  expect_normalizes({
      {"single-quoted value", "export SECRET_KEY='abc'", R"(export SECRET_KEY="<SECRET>")", 1},
      {"PATH stays", "export PATH=/usr/bin", "export PATH=/usr/bin", 0},
      {"a comment after the value stops the match", "export SECRET_KEY=abc # note", "export SECRET_KEY=abc # note",
       0},
      {"blank lines and indentation around the line are swallowed", "x\n\n  export SECRET_KEY=abc\n\n\ny",
       "x\nexport SECRET_KEY=\"<SECRET>\"\ny", 1},
      {"CRLF line loses its carriage return", "export SECRET_KEY=\"a\"\r\nnext\r\n",
       "export SECRET_KEY=\"<SECRET>\"\nnext\r\n", 1},
  });
}

TEST(NormalizeKeyValues, RegistryValues) {
  expect_normalizes({
      {"email, phone and secret names",
       "\"UserEmail\"=\"a@b.ch\"\n\"HomePhone\"=\"123\"\n\"Password\"=\"x\"\n\"Version\"=\"1.0\"",
       "\"UserEmail\"=\"<EMAIL>\"\n\"HomePhone\"=\"<PHONE>\"\n\"Password\"=\"<SECRET>\"\n\"Version\"=\"1.0\"", 3},
      {"indentation and CRLF belong to the match", "  \"Password\"=\"x\"  \r\n\"Other\"=\"y\"\r\n",
       "\"Password\"=\"<SECRET>\"\n\"Other\"=\"y\"\r\n", 1},
      {"email wins over a listed name", "\"EMAIL_SMTP_PASS\"=\"x\"", "\"EMAIL_SMTP_PASS\"=\"<EMAIL>\"", 1},
  });
}

TEST(NormalizeKeyValues, TerraformVariables) {
  expect_normalizes({
      {"string default of a sensitive name",
       "variable \"db_password\" {\n  type    = string\n  default = \"hunter2\"\n}",
       "variable \"db_password\" {\n  type    = string\n  default = \"<SECRET>\"\n}", 1},
      {"only the first default is replaced",
       "variable \"api_token\" {\n  default=\"a\"\n  description = \"default = \\\"b\\\"\"\n}",
       "variable \"api_token\" {\n  default = \"<SECRET>\"\n  description = \"default = \\\"b\\\"\"\n}", 1},
      {"the name list is not consulted", "variable \"database_url\" {\n  default = \"postgres://x\"\n}",
       "variable \"database_url\" {\n  default = \"postgres://x\"\n}", 0},
      {"a nested block before the default",
       "variable \"api_token\" {\n  validation {\n    condition = true\n  }\n  default = \"x\"\n}",
       "variable \"api_token\" {\n  validation {\n    condition = true\n  }\n  default = \"x\"\n}", 0},
      {"no closing brace", "variable \"x_token\" { default = \"a\"", "variable \"x_token\" { default = \"a\"", 0},
  });
}

TEST(NormalizeKeyValues, SecureStrings) {
  expect_normalizes({
      {"the rest of the line goes", R"($p = ConvertTo-SecureString "P@ss" -AsPlainText -Force)",
       R"($p = ConvertTo-SecureString "<SECRET>" -AsPlainText)", 1},
      {"mixed case, three calls",
       "a ConvertTo-SecureString \"1\" -AsPlainText\nb convertto-securestring \"2\" -asplaintext -Force\n"
       "c CONVERTTO-SECURESTRING  \"3\"  -AsPlainText",
       "a ConvertTo-SecureString \"<SECRET>\" -AsPlainText\nb ConvertTo-SecureString \"<SECRET>\" -AsPlainText\n"
       "c ConvertTo-SecureString \"<SECRET>\" -AsPlainText",
       3},
      {"-AsPlainText must be a whole word", R"(ConvertTo-SecureString "x" -AsPlainTextual)",
       R"(ConvertTo-SecureString "x" -AsPlainTextual)", 0},
  });
}

TEST(NormalizeKeyValues, GenericKeywordPairs) {
  expect_normalizes({
      {"value ends at ','", "password : hunter2, user: bob", "password:<SECRET>, user: bob", 1},
      {"inside a line, case kept", "cfg Token=abc;rest", "cfg Token=<SECRET>;rest", 1},
      {"key alone is a keyword", "key: v1", "key:<SECRET>", 1},
      {"no word boundary", "monkey=banana", "monkey=banana", 0},
  });
}

TEST(NormalizeKeyValues, AnAuthenticationSchemeTakesTheCredentialAfterIt) {
  expect_normalizes({
      {"bearer", "Authorization: Bearer abc.def-123", "Authorization:<SECRET>", 1},
      {"schemes in any case, blanks of spaces and tabs", "x auth=DIGEST \t username=x\nAuthorization:\tntlm TlRMTVNT",
       "x auth=<SECRET>\nAuthorization:<SECRET>", 2},
      {"the credential ends at ','", "Authorization: Negotiate  YIIG, next", "Authorization:<SECRET>, next", 1},
      {"token as keyword and as scheme", "token: Token abc123", "token:<SECRET>", 1},
      {"a scheme alone", "password: Basic", "password:<SECRET>", 1},
      {"no credential after the blanks", "password: basic , x", "password:<SECRET> , x", 1},
      {"a line break is no blank", "Authorization: Bearer\nnext line", "Authorization:<SECRET>\nnext line", 1},
      {"a scheme must be a whole word", "Authorization: Bearerx abc", "Authorization:<SECRET> abc", 1},
  });
}

TEST(NormalizeKeyValues, SecureStringCountSaturates) {
  std::uint32_t total = 4294967294u;
  const std::string text = repeat("ConvertTo-SecureString \"x\" -AsPlainText\n", 3);
  EXPECT_EQ(normalize_key_values(text, total), repeat("ConvertTo-SecureString \"<SECRET>\" -AsPlainText\n", 3));
  EXPECT_EQ(total, 4294967295u);
  normalize_key_values("PASSWORD=x", total);
  EXPECT_EQ(total, 4294967295u);
}

TEST(NormalizeKeyValues, RepeatedEmptyValuesUnbalancedQuotesAndUnclosedBlocks) {
  expect_normalizes({
      {"thousands of password= in a row", repeat("password=", 5000), "password=<SECRET>", 2},
      {"thousands of password= on their own lines, each empty value taking the next line",
       repeat("password=\n", 3000), repeat("password=<SECRET>\n", 1500), 3000},
      {"unbalanced quotes: each empty value ends at the next key's quote", repeat("\"token\": \"", 2000),
       repeat("\"token\": \"<SECRET>", 2000), 2000},
      {"many variable blocks without a closing brace", repeat("variable \"a_token\" { default = \"x\" ", 2000),
       repeat("variable \"a_token\" { default = \"x\" ", 2000), 0},
  });
}

TEST(NormalizeKeyValues, TerraformBlocksWithoutClosingBraceAfterASensitiveBlock) {
  // 16 MB of string defaults in a block that never closes: each search for a block there once
  // read the rest of the text again for every default it passed (minutes at this size).
  std::string rest = "variable \"a\" {";
  while (rest.size() < 16 * 1024 * 1024) rest += "default=\"\"";
  expect_normalizes({
      {"the sensitive block is rewritten, the unclosed one kept",
       "variable \"db_password\" {\n  default = \"hunter2\"\n}\n" + rest,
       "variable \"db_password\" {\n  default = \"<SECRET>\"\n}\n" + rest, 1},
  });
}

TEST(NormalizeKeyValues, LeavesFactsThatDescribeTheNewTextForTheRules) {
  // Characters beyond ASCII that fold to an ASCII letter or that PCRE2 reads differently, before
  // and after values that the normalizers replace.
  const std::string texts[] = {
      "password=hunter2 to\u212Aen=abcdefghij",
      "\"secret\": \"x1\" a\u0301 call +41 44 123 45 67",
      "to\u212Aen: abcdefghijkl and api_key=0123456789abcdef",
      "\u212A ghp_0123456789abcdefghijABCDEFGHIJ012345 password=\"x\"",
      "plain text with nothing to replace",
  };
  const RuleList rules = compile_rules(builtin_rules());
  for (const auto& text : texts) {
    std::uint32_t fresh_total = 0;
    const std::string fresh = apply_rules(rules, normalize_key_values(text, fresh_total), fresh_total);
    std::string carried = text;
    std::string spare;
    std::uint32_t carried_total = 0;
    regex::TextFacts facts;
    normalize_key_values_in(carried, spare, carried_total, facts);
    apply_rules_in(rules, carried, spare, carried_total, facts);
    EXPECT_EQ(carried, fresh) << text;
    EXPECT_EQ(carried_total, fresh_total) << text;
  }
}

}  // namespace
}  // namespace mv::engine
