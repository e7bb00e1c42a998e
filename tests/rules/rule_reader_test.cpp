/*
 * Checks the readers that turn parsed JSON into engine rules: read_rule and read_rules_payload
 * take an object form with named keys or an array form with fields in order, while the _array
 * variants take only arrays. Results are compared by value and failures by exact error text, which
 * names the first field that fails and the type, range or length expected. The last test passes a
 * read payload to compile_rules to show how read defaults become compiled values.
 */
#include <gtest/gtest.h>

#include <string>

#include "rules/rule_reader.hpp"

namespace mv::rules {
namespace {

using engine::Rule;
using engine::compile_rules;

// A syntax error fails the expectation and yields a default Value, so the reader is still called.
json::Value parse(const std::string& text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v.ok()) << text;
  return v.ok() ? *v : json::Value();
}

// Fields in order are name, pattern, replacement, case_insensitive, priority; absent ones read as
// <SECRET>, false and 0. Unknown keys, whatever their value, are skipped, and keys match
// case-sensitively, so Name is unknown. The array form needs name and pattern and may give up to
// all five, and priority takes the full u32 range up to 4294967295.
TEST(ReadRule, ObjectAndArrayFormsWithDefaults) {
  struct Case {
    const char* json;
    Rule expected;
  };
  const Case cases[] = {
      {R"({"name":"n","pattern":"p"})", {"n", "p", "<SECRET>", false, 0}},
      {R"({"name":"n","pattern":"p","severity":{"x":[null]}})", {"n", "p", "<SECRET>", false, 0}},
      {R"({"name":"n","pattern":"p","replacement":"r","case_insensitive":true,"priority":4294967295})",
       {"n", "p", "r", true, 4294967295u}},
      {R"({"Name":5,"name":"n","pattern":"p"})", {"n", "p", "<SECRET>", false, 0}},
      {R"(["n","p"])", {"n", "p", "<SECRET>", false, 0}},
      {R"(["n","p","r"])", {"n", "p", "r", false, 0}},
      {R"(["n","p","r",true,7])", {"n", "p", "r", true, 7}},
  };
  for (const auto& c : cases) {
    auto r = read_rule(parse(c.json));
    ASSERT_TRUE(r.ok()) << c.json << ": " << r.error();
    EXPECT_EQ(*r, c.expected) << c.json;
  }
}

// null is refused wherever a value is present, priority must be a whole number from 0 to
// 4294967295, so -1, 4294967296 and 10.0 fail, and the array form fails on fewer than two or more
// than five elements, though the message speaks of 5.
TEST(ReadRule, ErrorTexts) {
  struct Case {
    const char* json;
    const char* error;
  };
  const Case cases[] = {
      {R"({"name":"n","pattern":"p","replacement":null})", "invalid type: null, expected a string"},
      {R"({"name":"n","pattern":"p","case_insensitive":null})", "invalid type: null, expected a boolean"},
      {R"({"name":"n","pattern":"p","priority":null})", "invalid type: null, expected u32"},
      {R"({"name":null,"pattern":"p"})", "invalid type: null, expected a string"},
      {R"({"name":"n","pattern":"p","priority":-1})", "invalid value: integer `-1`, expected u32"},
      {R"({"name":"n","pattern":"p","priority":4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"name":"n","pattern":"p","priority":10.0})", "invalid type: floating point `10.0`, expected u32"},
      {R"({"name":"n","pattern":"p","priority":"1"})", "invalid type: string \"1\", expected u32"},
      {R"({"name":"n","pattern":"p","case_insensitive":"yes"})", "invalid type: string \"yes\", expected a boolean"},
      {R"({"name":["n"],"pattern":"p"})", "invalid type: sequence, expected a string"},
      {R"({"name":"n","pattern":{}})", "invalid type: map, expected a string"},
      {R"({"pattern":"p"})", "missing field `name`"},
      {R"({})", "missing field `name`"},
      {R"({"replacement":"r"})", "missing field `name`"},
      {R"({"name":"n"})", "missing field `pattern`"},
      // Keys are read in byte order: the first wrong one in that order is named.
      {R"({"replacement":1,"priority":"x","pattern":2,"name":3,"case_insensitive":4})",
       "invalid type: integer `4`, expected a boolean"},
      {R"({"replacement":1,"priority":"x","pattern":2,"name":3})", "invalid type: integer `3`, expected a string"},
      {R"({"replacement":1,"priority":"x","pattern":true})", "invalid type: boolean `true`, expected a string"},
      {R"({"replacement":1,"priority":"x"})", "invalid type: string \"x\", expected u32"},
      {R"({"replacement":1.5})", "invalid type: floating point `1.5`, expected a string"},
      // A missing key is reported only when every present key has read.
      {R"({"priority":-3})", "invalid value: integer `-3`, expected u32"},
      {R"([])", "invalid length 0, expected struct Rule with 5 elements"},
      {R"(["n"])", "invalid length 1, expected struct Rule with 5 elements"},
      {R"(["n","p","r",false,1,"extra"])", "invalid length 6, expected fewer elements in array"},
      {R"(["n",5])", "invalid type: integer `5`, expected a string"},
      {R"(["n","p",null])", "invalid type: null, expected a string"},
      {R"(["n","p","r",1])", "invalid type: integer `1`, expected a boolean"},
      {R"(["n","p","r",false,-1])", "invalid value: integer `-1`, expected u32"},
      {R"(5)", "invalid type: integer `5`, expected struct Rule"},
      {R"("rule")", "invalid type: string \"rule\", expected struct Rule"},
      {R"(null)", "invalid type: null, expected struct Rule"},
  };
  for (const auto& c : cases) {
    auto r = read_rule(parse(c.json));
    ASSERT_FALSE(r.ok()) << c.json;
    EXPECT_EQ(r.error(), c.error) << c.json;
  }
}

// With a repeated key, the value read last wins.
TEST(ReadRule, DuplicateKeyKeepsTheLastValue) {
  auto r = read_rule(parse(R"({"name":"first","name":"second","pattern":"p"})"));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->name, "second");
}

// The array reader refuses the object form that read_rule accepts.
TEST(ReadRule, ArrayReaderRejectsOtherKinds) {
  auto r = read_rule_array(parse(R"({"name":"n","pattern":"p"})"));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "invalid type: map, expected struct Rule");
}

// The payload is an object with a rules list or a one-element array wrapping it; extra keys such
// as version are skipped, and each rule may take either form.
TEST(ReadRulesPayload, ReadsObjectAndArrayForms) {
  struct Case {
    const char* json;
    std::vector<Rule> expected;
  };
  const Case cases[] = {
      {R"({"rules":[]})", {}},
      {R"([[]])", {}},
      {R"({"rules":[],"version":3})", {}},
      {R"({"rules":[{"name":"a","pattern":"x"},["b","y","<B>",true,9]]})",
       {{"a", "x", "<SECRET>", false, 0}, {"b", "y", "<B>", true, 9}}},
      {R"([[["c","z"]]])", {{"c", "z", "<SECRET>", false, 0}}},
  };
  for (const auto& c : cases) {
    auto r = read_rules_payload(parse(c.json));
    ASSERT_TRUE(r.ok()) << c.json << ": " << r.error();
    EXPECT_EQ(r->rules, c.expected) << c.json;
  }
}

// One bad rule rejects the whole payload with that rule's own error; rules must be a list, and the
// array form must hold exactly one element.
TEST(ReadRulesPayload, ErrorTextsRejectTheWholePayload) {
  struct Case {
    const char* json;
    const char* error;
  };
  const Case cases[] = {
      {R"({"rules":[{"name":"ok","pattern":"x"},5]})", "invalid type: integer `5`, expected struct Rule"},
      {R"({"rules":[{"name":"ok","pattern":"x"},{"pattern":"y"}]})", "missing field `name`"},
      {R"({"rules":null})", "invalid type: null, expected a sequence"},
      {R"({"rules":{}})", "invalid type: map, expected a sequence"},
      {R"({"Rules":[]})", "missing field `rules`"},
      {R"({})", "missing field `rules`"},
      {R"([])", "invalid length 0, expected struct RulesPayload with 1 element"},
      {R"([[],[]])", "invalid length 2, expected fewer elements in array"},
      {R"([null])", "invalid type: null, expected a sequence"},
      {R"([[{"name":"n","pattern":"p","priority":10.0}]])", "invalid type: floating point `10.0`, expected u32"},
      {R"(true)", "invalid type: boolean `true`, expected struct RulesPayload"},
      {R"("x")", "invalid type: string \"x\", expected struct RulesPayload"},
  };
  for (const auto& c : cases) {
    auto r = read_rules_payload(parse(c.json));
    ASSERT_FALSE(r.ok()) << c.json;
    EXPECT_EQ(r.error(), c.error) << c.json;
  }
}

TEST(ReadRulesPayload, ArrayReaderRejectsOtherKinds) {
  auto r = read_rules_payload_array(parse(R"({"rules":[]})"));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "invalid type: map, expected struct RulesPayload");
}

// The read default priority of 0 comes out of compile_rules as 50, the replacement stays <SECRET>,
// and matching is case-sensitive: in "SECRET secret" only the lowercase word counts.
TEST(ReadRulesPayload, ReadRuleCompilesWithDefaultPriority) {
  auto r = read_rules_payload(parse(R"({"rules":[{"name":"n","pattern":"secret"}]})"));
  ASSERT_TRUE(r.ok()) << r.error();
  auto compiled = compile_rules(std::move(r->rules));
  ASSERT_EQ(compiled.size(), 1u);
  EXPECT_EQ(compiled[0].priority, 50u);
  EXPECT_EQ(compiled[0].replacement, "<SECRET>");
  EXPECT_EQ(compiled[0].regex.count("SECRET secret"), 1u);
}

}  // namespace
}  // namespace mv::rules
