/*
 * Checks the readers that turn rule packs, server rules, JWK sets and signature claims into
 * structs, in both object form and positional array form. read_rule_pack, read_rule_pack_array and
 * read_server_rule take an already parsed json::Value, while read_jwks and read_sig_claims take
 * raw text and add a line and column to each error. Every error text is compared exactly, so the
 * wording, the order in which faults are found and the positions are all part of what is checked.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/json/json.hpp"
#include "rules/rule_pack_documents.hpp"

namespace mv::rules {
namespace {

// A parse failure fails the test and hands the reader a default Value, so the test goes on instead
// of dereferencing a failed result.
json::Value parsed(const std::string& text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v.ok()) << text << ": " << v.error();
  return v.ok() ? *v : json::Value();
}

// A pack around one rule written as JSON text.
std::string pack_with_rule(const std::string& rule) {
  // Version and signature are filled in so that only faults in the rule itself are reported.
  return R"({"version":"1","rules":[)" + rule + R"(],"signature":"tok"})";
}

struct ErrorCase {
  std::string json;
  const char* error;
};

void expect_pack_error(const ErrorCase& c) {
  auto pack = read_rule_pack(parsed(c.json));
  ASSERT_FALSE(pack.ok()) << c.json;
  EXPECT_EQ(pack.error(), c.error) << c.json;
}

// Unknown members at either level are skipped, including a signature inside a rule; "name" fills
// the id, and priority 4294967295 is the largest u32 and is still accepted.
TEST(RulePackDocuments, PackReads) {
  auto pack = read_rule_pack(parsed(R"({
    "version": "2024.1", "ttlSeconds": 3600, "normalizers": {"env": [1, "x"]},
    "signature": "a.b.c", "extra": {"anything": [true]},
    "rules": [
      {"id": "aws", "pattern": "AKIA[0-9A-Z]{16}"},
      {"name": "by-name", "pattern": "p", "type": "regex", "flags": "i", "severity": "high",
       "fileGlobs": ["*.env"], "redact": {"mode": "full"}, "tags": ["cloud", "key"],
       "validator": "luhn", "replacement": "<X>", "case_insensitive": true, "priority": 4294967295,
       "unknown": null, "signature": "ignored"}
    ]})"));
  ASSERT_TRUE(pack.ok()) << pack.error();
  EXPECT_EQ(pack->version, "2024.1");
  EXPECT_EQ(pack->ttl_seconds, 3600u);
  EXPECT_EQ(pack->normalizers, parsed(R"({"env":[1,"x"]})"));
  EXPECT_EQ(pack->signature, "a.b.c");
  ASSERT_EQ(pack->rules.size(), 2u);

  ServerRule plain;
  plain.id = "aws";
  plain.pattern = "AKIA[0-9A-Z]{16}";
  // Comparing with a default ServerRule that has only id and pattern set shows that every other
  // member stays unset.
  EXPECT_EQ(pack->rules[0], plain);

  const ServerRule& full = pack->rules[1];
  EXPECT_EQ(full.id, "by-name");
  EXPECT_EQ(full.type, "regex");
  EXPECT_EQ(full.pattern, "p");
  EXPECT_EQ(full.flags, "i");
  EXPECT_EQ(full.severity, "high");
  EXPECT_EQ(full.file_globs, (std::vector<std::string>{"*.env"}));
  EXPECT_EQ(full.redact, parsed(R"({"mode":"full"})"));
  EXPECT_EQ(full.tags, (std::vector<std::string>{"cloud", "key"}));
  EXPECT_EQ(full.validator, "luhn");
  EXPECT_EQ(full.replacement, "<X>");
  EXPECT_EQ(full.case_insensitive, true);
  EXPECT_EQ(full.priority, 4294967295u);
}

// Null is read the same as an absent member for every optional field, in the pack and in the rule.
TEST(RulePackDocuments, OptionalMembersNullOrAbsent) {
  auto pack = read_rule_pack(parsed(R"({"version":"1","ttlSeconds":null,"normalizers":null,"signature":"s",
    "rules":[{"id":"a","pattern":"b","type":null,"flags":null,"severity":null,"fileGlobs":null,"redact":null,
              "tags":null,"validator":null,"replacement":null,"case_insensitive":null,"priority":null}]})"));
  ASSERT_TRUE(pack.ok()) << pack.error();
  EXPECT_FALSE(pack->ttl_seconds);
  EXPECT_FALSE(pack->normalizers);
  ServerRule expected;
  expected.id = "a";
  expected.pattern = "b";
  EXPECT_EQ(pack->rules[0], expected);

  auto empty = read_rule_pack(parsed(R"({"version":"1","rules":[],"signature":"s"})"));
  ASSERT_TRUE(empty.ok()) << empty.error();
  EXPECT_TRUE(empty->rules.empty());
  // An explicit priority of 0 is kept as a present 0, not treated as absent.
  EXPECT_EQ(read_rule_pack(parsed(pack_with_rule(R"({"id":"a","pattern":"b","priority":0})")))->rules[0].priority, 0u);
}

// A key repeated in the text keeps its last value with no error, whereas id and name together in
// the next test fill one field and are refused as a duplicate.
TEST(RulePackDocuments, RepeatedKeyInThePackTextKeepsTheLastValue) {
  auto pack = read_rule_pack(parsed(R"({"version":"1","version":"2","rules":[{"id":"a","id":"b","pattern":"p"}],
    "signature":"s"})"));
  ASSERT_TRUE(pack.ok()) << pack.error();
  EXPECT_EQ(pack->version, "2");
  EXPECT_EQ(pack->rules[0].id, "b");
}

// Messages name what was found and what was expected: a wrong JSON kind is an invalid type, an
// integer out of range is an invalid value, and 1e2 counts as floating point even though it is
// whole, printed as 100.0.
TEST(RulePackDocuments, PackErrorTexts) {
  // Worked through the ordering cases: keys are checked in byte order, and rules < signature <
  // version, so the rule's missing id is found before version 7, and signature 5 before version 7;
  // among priority, case_insensitive and pattern, case_insensitive sorts first, so its 0 is
  // reported.
  const ErrorCase cases[] = {
      {pack_with_rule(R"({"id":"a","name":"b","pattern":"p"})"), "duplicate field `id`"},
      {pack_with_rule(R"({"id":"a","name":"a","pattern":"p"})"), "duplicate field `id`"},
      {pack_with_rule(R"({"pattern":"p"})"), "missing field `id`"},
      {pack_with_rule(R"({"id":"a"})"), "missing field `pattern`"},
      {pack_with_rule(R"({"id":null,"pattern":"p"})"), "invalid type: null, expected a string"},
      {pack_with_rule(R"({"id":"a","pattern":null})"), "invalid type: null, expected a string"},
      {pack_with_rule(R"({"id":"a","pattern":"p","priority":-1})"), "invalid value: integer `-1`, expected u32"},
      {pack_with_rule(R"({"id":"a","pattern":"p","priority":4294967296})"),
       "invalid value: integer `4294967296`, expected u32"},
      {pack_with_rule(R"({"id":"a","pattern":"p","priority":5.0})"), "invalid type: floating point `5.0`, expected u32"},
      {pack_with_rule(R"({"id":"a","pattern":"p","priority":1e2})"), "invalid type: floating point `100.0`, expected u32"},
      {pack_with_rule(R"({"id":"a","pattern":"p","priority":"5"})"), "invalid type: string \"5\", expected u32"},
      {pack_with_rule(R"({"id":"a","pattern":"p","tags":7})"), "invalid type: integer `7`, expected a sequence"},
      {pack_with_rule(R"({"id":"a","pattern":"p","tags":["x",1]})"), "invalid type: integer `1`, expected a string"},
      {pack_with_rule(R"({"id":"a","pattern":"p","fileGlobs":"*.env"})"),
       "invalid type: string \"*.env\", expected a sequence"},
      {pack_with_rule(R"({"id":"a","pattern":"p","case_insensitive":"yes"})"),
       "invalid type: string \"yes\", expected a boolean"},
      {pack_with_rule(R"({"id":"a","pattern":"p","type":1})"), "invalid type: integer `1`, expected a string"},
      {pack_with_rule("5"), "invalid type: integer `5`, expected struct ServerRule"},
      {pack_with_rule("null"), "invalid type: null, expected struct ServerRule"},
      {pack_with_rule(R"("rule")"), "invalid type: string \"rule\", expected struct ServerRule"},
      {R"({"version":"1","ttlSeconds":-5,"rules":[],"signature":"s"})", "invalid value: integer `-5`, expected u64"},
      {R"({"version":"1","ttlSeconds":1.5,"rules":[],"signature":"s"})",
       "invalid type: floating point `1.5`, expected u64"},
      {R"({"version":null,"rules":[],"signature":"s"})", "invalid type: null, expected a string"},
      {R"({"version":"1","rules":null,"signature":"s"})", "invalid type: null, expected a sequence"},
      {R"({"version":"1","rules":{},"signature":"s"})", "invalid type: map, expected a sequence"},
      {R"({"version":"1","rules":[],"signature":null})", "invalid type: null, expected a string"},
      {R"({"signature":"s"})", "missing field `version`"},
      {R"({"version":"1","signature":"s"})", "missing field `rules`"},
      {R"({"version":"1","rules":[]})", "missing field `signature`"},
      {"42", "invalid type: integer `42`, expected struct RulePack"},
      {"null", "invalid type: null, expected struct RulePack"},
      {R"("pack")", "invalid type: string \"pack\", expected struct RulePack"},
      // The first fault in byte order of keys wins; missing members come last.
      {R"({"rules":[{"id":"a","pattern":"p","priority":-1}]})", "invalid value: integer `-1`, expected u32"},
      {R"({"version":7,"rules":[{"pattern":"p"}],"signature":"s"})", "missing field `id`"},
      {R"({"version":7,"rules":[],"signature":5})", "invalid type: integer `5`, expected a string"},
      {R"({"version":"1","rules":[],"signature":"s","ttlSeconds":-1})", "invalid value: integer `-1`, expected u64"},
      {pack_with_rule(R"({"priority":-1,"case_insensitive":0,"pattern":5})"),
       "invalid type: integer `0`, expected a boolean"},
      {pack_with_rule(R"({"tags":7,"fileGlobs":7,"id":"a","pattern":"p"})"),
       "invalid type: integer `7`, expected a sequence"},
      {pack_with_rule(R"({"pattern":5})"), "invalid type: integer `5`, expected a string"},
      {R"({"version":"1","rules":[{"id":"a","pattern":"p"},{"id":"b"}],"signature":"s"})", "missing field `pattern`"},
  };
  for (const auto& c : cases) expect_pack_error(c);
}

// In array form the five positions are version, ttlSeconds, rules, normalizers and signature, and
// each rule inside may itself be an array.
TEST(RulePackDocuments, PackArrayForm) {
  auto pack = read_rule_pack(parsed(R"(["1", null, [["a", null, "p"]], {"n":1}, "tok"])"));
  ASSERT_TRUE(pack.ok()) << pack.error();
  EXPECT_EQ(pack->version, "1");
  EXPECT_FALSE(pack->ttl_seconds);
  EXPECT_EQ(pack->normalizers, parsed(R"({"n":1})"));
  EXPECT_EQ(pack->signature, "tok");
  ASSERT_EQ(pack->rules.size(), 1u);
  EXPECT_EQ(pack->rules[0].id, "a");
  EXPECT_FALSE(pack->rules[0].type);

  // Too few elements reports the length against the five expected, too many reports that fewer
  // were expected, and a bad first element is reported before the extra element is counted.
  const ErrorCase cases[] = {
      {R"(["1", null, [], null])", "invalid length 4, expected struct RulePack with 5 elements"},
      {R"(["1"])", "invalid length 1, expected struct RulePack with 5 elements"},
      {"[]", "invalid length 0, expected struct RulePack with 5 elements"},
      {R"(["1", null, [], null, "tok", 6])", "invalid length 6, expected fewer elements in array"},
      {R"([1, null, [], null, "tok", 6])", "invalid type: integer `1`, expected a string"},
      {R"(["1", -1, [], null, "tok"])", "invalid value: integer `-1`, expected u64"},
  };
  for (const auto& c : cases) expect_pack_error(c);
  // read_rule_pack_array takes only the array form and refuses a map.
  EXPECT_EQ(read_rule_pack_array(parsed(R"({"version":"1"})")).error(),
            "invalid type: map, expected struct RulePack");
}

// Positions follow the full case below: id, type, pattern, flags, severity, fileGlobs, redact,
// tags, validator, replacement, case_insensitive, priority; elements after pattern may be left
// off.
TEST(RulePackDocuments, ServerRuleArrayForm) {
  auto three = read_server_rule(parsed(R"(["a", null, "p"])"));
  ASSERT_TRUE(three.ok()) << three.error();
  ServerRule expected;
  expected.id = "a";
  expected.pattern = "p";
  EXPECT_EQ(*three, expected);

  auto all = read_server_rule(
      parsed(R"(["a", "t", "p", "i", "low", ["*"], 0, [], "v", "<R>", false, 7])"));
  ASSERT_TRUE(all.ok()) << all.error();
  EXPECT_EQ(all->type, "t");
  // redact takes any JSON value, here the number 0.
  EXPECT_EQ(all->redact, parsed("0"));
  EXPECT_EQ(all->tags, std::vector<std::string>{});
  EXPECT_EQ(all->case_insensitive, false);
  EXPECT_EQ(all->priority, 7u);

  auto partial = read_server_rule(parsed(R"(["a", "t", "p", "i"])"));
  ASSERT_TRUE(partial.ok()) << partial.error();
  EXPECT_EQ(partial->flags, "i");
  EXPECT_FALSE(partial->severity);

  struct Case {
    const char* json;
    const char* error;
  };
  // A thirteenth element is refused even when it is null, and the bad priority in position twelve
  // is found before the extra element.
  const Case cases[] = {
      {"[]", "invalid length 0, expected struct ServerRule with 12 elements"},
      {R"(["a"])", "invalid length 2, expected struct ServerRule with 12 elements"},
      {R"(["a", null])", "invalid length 2, expected struct ServerRule with 12 elements"},
      {R"([null])", "invalid type: null, expected a string"},
      {R"(["a", null, "p", null, null, null, null, null, null, null, null, null, null])",
       "invalid length 13, expected fewer elements in array"},
      {R"(["a", null, "p", null, null, null, null, null, null, null, null, -1, null])",
       "invalid value: integer `-1`, expected u32"},
  };
  for (const auto& c : cases) {
    auto rule = read_server_rule(parsed(c.json));
    ASSERT_FALSE(rule.ok()) << c.json;
    EXPECT_EQ(rule.error(), c.error) << c.json;
  }
}

// Member order within a key does not matter, unknown members with nested values are skipped,
// whitespace after the document is accepted, and the array form of a key is kty, n, e, kid.
TEST(RulePackDocuments, JwksReads) {
  auto jwks = read_jwks(R"({"keys":[
    {"kty":"RSA","use":"sig","alg":"RS256","kid":"k1","n":"bW9k","e":"AQAB"},
    {"kid":null,"e":"AQAB","n":"bjI","kty":"RSA","x5c":["a",{"b":[1,2.5,null]}]},
    ["RSA","bjM","AQAB",null]
  ], "other": {"nested": [true]}} )" "\r\n\t ");
  ASSERT_TRUE(jwks.ok()) << jwks.error();
  ASSERT_EQ(jwks->keys.size(), 3u);
  EXPECT_EQ(jwks->keys[0], (Jwk{"RSA", "bW9k", "AQAB", "k1"}));
  EXPECT_EQ(jwks->keys[1], (Jwk{"RSA", "bjI", "AQAB", std::nullopt}));
  EXPECT_EQ(jwks->keys[2], (Jwk{"RSA", "bjM", "AQAB", std::nullopt}));

  EXPECT_TRUE(read_jwks(R"({"keys":[]})")->keys.empty());
  // The array form of a set is a one-element array holding the keys array.
  auto array_form = read_jwks(R"([[{"kty":"RSA","n":"x","e":"y","kid":"z"}]])");
  ASSERT_TRUE(array_form.ok()) << array_form.error();
  EXPECT_EQ(array_form->keys[0].kid, "z");
}

// An EC key still fails for lack of n, because the key struct requires n and e whatever kty says;
// extra elements in an array-form set or key count as trailing characters, not as a length error
// as with rule packs.
TEST(RulePackDocuments, JwksErrorTexts) {
  struct Case {
    std::string text;
    const char* error;
  };
  // Positions are 1-based: in the trailing-characters case the object takes 11 characters, so the
  // x after the space is column 13, and a missing field is reported at the closing brace of the
  // object that lacks it, column 26 in the case without kty.
  const Case cases[] = {
      {"<html><body>Not Found</body></html>", "expected value at line 1 column 1"},
      {"", "EOF while parsing a value at line 1 column 1"},
      {R"({"keys":[]} x)", "trailing characters at line 1 column 13"},
      {"{\"keys\":[]}\n\n{}", "trailing characters at line 3 column 1"},
      {R"({"keys":[{"kty":"EC","crv":"P-256","x":"a","y":"b"}]})", "missing field `n` at line 1 column 51"},
      {R"({"keys":[{"kty":"RSA","n":"a","e":"b"},{"kty":"EC","crv":"P-256"}]})",
       "missing field `n` at line 1 column 65"},
      {R"({"keys":[{"n":"a","e":"b"}]})", "missing field `kty` at line 1 column 26"},
      {R"({"keys":[{"kty":"RSA","n":"a"}]})", "missing field `e` at line 1 column 30"},
      {R"({})", "missing field `keys` at line 1 column 2"},
      {R"({"keys":[],"keys":[]})", "duplicate field `keys` at line 1 column 12"},
      {R"({"keys":[{"kty":"RSA","n":"a","e":"b","kid":"1","kid":"2"}]})", "duplicate field `kid` at line 1 column 49"},
      {R"({"keys":5})", "invalid type: integer `5`, expected a sequence at line 1 column 9"},
      {R"({"keys":null})", "invalid type: null, expected a sequence at line 1 column 9"},
      {R"({"keys":[5]})", "invalid type: integer `5`, expected struct Jwk at line 1 column 10"},
      {R"({"keys":[{"kty":5,"n":"a","e":"b"}]})", "invalid type: integer `5`, expected a string at line 1 column 17"},
      {R"({"keys":[{"kty":"RSA","n":"a","e":"b","kid":7}]})", "invalid type: integer `7`, expected a string at line 1 column 45"},
      {"42", "invalid type: integer `42`, expected struct Jwks at line 1 column 1"},
      {R"("keys")", "invalid type: string \"keys\", expected struct Jwks at line 1 column 1"},
      {"[]", "invalid length 0, expected struct Jwks with 1 element at line 1 column 2"},
      {"[[],[]]", "trailing characters at line 1 column 5"},
      {R"({"keys":[["RSA","n","e"]]})", "invalid length 3, expected struct Jwk with 4 elements at line 1 column 24"},
      {R"({"keys":[["RSA","n","e",null,"x"]]})", "trailing characters at line 1 column 30"},
      {R"({"keys":[],"x5c":[1,]})", "trailing comma at line 1 column 21"},
      {R"({"keys":[{"kty":"RSA","n":"a","e":"b","use":tru}]})", "expected ident at line 1 column 48"},
      {"{\"keys\":[],\"x\":\"\xFF\"}", "invalid UTF-8 in string at line 1 column 17"},
      {R"({"keys":[])", "EOF while parsing an object at line 1 column 11"},
      {"{\"keys\":[],\"deep\":" + std::string(127, '[') + std::string(127, ']') + "}",
       "recursion limit exceeded at line 1 column 145"},
  };
  for (const auto& c : cases) {
    auto jwks = read_jwks(c.text);
    ASSERT_FALSE(jwks.ok()) << c.text;
    EXPECT_EQ(jwks.error(), c.error) << c.text;
  }
  // The object's 18 opening characters put the 127th [ at column 145, where the 128th level of
  // nesting is refused; with 126 arrays the text parses.
  EXPECT_TRUE(read_jwks("{\"keys\":[],\"deep\":" + std::string(126, '[') + std::string(126, ']') + "}").ok());
}

// Only sha256 is read; other claims of any shape are skipped, and the array form is a one-element
// array.
TEST(RulePackDocuments, SigClaims) {
  auto claims = read_sig_claims(R"({"iss":"svc","sha256":"abc-_","exp":1,"aud":["x"],"nested":{"a":[]}})");
  ASSERT_TRUE(claims.ok()) << claims.error();
  EXPECT_EQ(claims->sha256, "abc-_");
  EXPECT_EQ(read_sig_claims(R"(["d"])")->sha256, "d");

  struct Case {
    const char* text;
    const char* error;
  };
  // Errors carry positions as in the key-set reader, and a value left after the one-element array
  // counts as trailing characters.
  const Case cases[] = {
      {R"({"exp":1})", "missing field `sha256` at line 1 column 9"},
      {R"({"sha256":"a","sha256":"b"})", "duplicate field `sha256` at line 1 column 15"},
      {R"({"sha256":null})", "invalid type: null, expected a string at line 1 column 11"},
      {R"({"sha256":"a"}.)", "trailing characters at line 1 column 15"},
      {"[]", "invalid length 0, expected struct SigClaims with 1 element at line 1 column 2"},
      {R"(["a","b"])", "trailing characters at line 1 column 6"},
      {"true", "invalid type: boolean `true`, expected struct SigClaims at line 1 column 1"},
      {"{\"sha256\":\"\xC3\"}", "invalid UTF-8 in string at line 1 column 12"},
  };
  for (const auto& c : cases) {
    auto r = read_sig_claims(c.text);
    ASSERT_FALSE(r.ok()) << c.text;
    EXPECT_EQ(r.error(), c.error) << c.text;
  }
}

// These names fill the "expected struct ..." part of the messages above.
TEST(RulePackDocuments, ExpectedKinds) {
  EXPECT_EQ(expecting_rule_pack(), "struct RulePack");
  EXPECT_EQ(expecting_server_rule(), "struct ServerRule");
  EXPECT_EQ(expecting_jwks(), "struct Jwks");
  EXPECT_EQ(expecting_jwk(), "struct Jwk");
  EXPECT_EQ(expecting_sig_claims(), "struct SigClaims");
}

}  // namespace
}  // namespace mv::rules
