/*
 * Reads a two-field record through TextReader using a table of TextField entries, each giving a
 * key, a required flag and a member reader. read_text_record accepts either an object keyed by
 * name or an array giving the fields in table order. read_text_document wraps one reader call with
 * the check that only white space follows, and read_text_list applies an element reader to each
 * item of an array.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/json/text_record.hpp"

namespace mv::json {
namespace {

struct Pair {
  std::string a;
  std::optional<std::string> b;
};

// a is required and b is optional; a null b leaves it absent.
constexpr TextField<Pair> pair_fields[] = {
    {"a", true, read_text_member<Pair, std::string, &Pair::a, read_text_string>},
    {"b", false, read_text_member<Pair, std::optional<std::string>, &Pair::b, read_text_optional_string>},
};

// The two names feed the error texts: the first for a value of the wrong kind, the second for an
// array of the wrong length.
Result<Pair> read_pair(TextReader& r) { return read_text_record(r, pair_fields, "struct Pair", "struct Pair with 2 elements"); }

Result<Pair> read_pair_text(std::string_view text) { return read_text_document(text, read_pair); }

Result<std::vector<Pair>> read_pairs(TextReader& r) { return read_text_list(r, read_pair); }

TEST(JsonTextRecord, Reads) {
  struct Case {
    const char* text;
    const char* a;
    const char* b;  // nullptr: absent
  };
  // Unknown keys are skipped however deeply their values nest, and key matching is case-sensitive,
  // so "A" is ignored; the array and object forms read alike.
  const Case cases[] = {
      {R"({"a":"x"})", "x", nullptr},
      {R"({"b":"y","a":"x"})", "x", "y"},
      {R"({"a":"x","b":null})", "x", nullptr},
      {R"({"z":{"deep":[1,{"q":null}],"a":5},"a":"x","A":7})", "x", nullptr},
      {R"(["x",null])", "x", nullptr},
      {" [ \"x\" , \"y\" ] \n", "x", "y"},
  };
  for (const auto& c : cases) {
    auto p = read_pair_text(c.text);
    ASSERT_TRUE(p.ok()) << c.text << ": " << p.error();
    EXPECT_EQ(p->a, c.a) << c.text;
    EXPECT_EQ(p->b, c.b ? std::optional<std::string>(c.b) : std::nullopt) << c.text;
  }
}

TEST(JsonTextRecord, ErrorTexts) {
  struct Case {
    const char* text;
    const char* error;
  };
  // Positions: a duplicate at the repeated key's quote, even when the first value was null; a
  // missing field at the closing brace; a wrong type at the value's start; a short array at its
  // closing bracket; an extra array element at that element, reported as trailing characters.
  const Case cases[] = {
      {R"({"a":"x","a":"y"})", "duplicate field `a` at line 1 column 10"},
      {R"({"b":null,"a":"x","b":"y"})", "duplicate field `b` at line 1 column 19"},
      {R"({"b":"y"})", "missing field `a` at line 1 column 9"},
      {"{\n}", "missing field `a` at line 2 column 1"},
      {R"({"a":5})", "invalid type: integer `5`, expected a string at line 1 column 6"},
      {R"({"a":null})", "invalid type: null, expected a string at line 1 column 6"},
      {R"({"a":"x","b":[]})", "invalid type: sequence, expected a string at line 1 column 14"},
      {R"({"z":[1,],"a":"x"})", "trailing comma at line 1 column 9"},
      {R"({"a":"x" "b":1})", "expected `,` or `}` at line 1 column 10"},
      {R"(["x"])", "invalid length 1, expected struct Pair with 2 elements at line 1 column 5"},
      {"[]", "invalid length 0, expected struct Pair with 2 elements at line 1 column 2"},
      {R"(["x",null,3])", "trailing characters at line 1 column 11"},
      {R"([7,null])", "invalid type: integer `7`, expected a string at line 1 column 2"},
      {"42", "invalid type: integer `42`, expected struct Pair at line 1 column 1"},
      {"\"p\"", "invalid type: string \"p\", expected struct Pair at line 1 column 1"},
      {R"({"a":"x"} x)", "trailing characters at line 1 column 11"},
      {"<!DOCTYPE html>", "expected value at line 1 column 1"},
      {"", "EOF while parsing a value at line 1 column 1"},
      {R"({"a":"x")", "EOF while parsing an object at line 1 column 9"},
  };
  for (const auto& c : cases) {
    auto p = read_pair_text(c.text);
    ASSERT_FALSE(p.ok()) << c.text;
    EXPECT_EQ(p.error(), c.error) << c.text;
  }
}

TEST(JsonTextRecord, Lists) {
  // Elements may mix object and array form; a missing field in the second element is reported at
  // its closing brace, column 20.
  auto pairs = read_text_document(R"([{"a":"1"},["2","3"]])", read_pairs);
  ASSERT_TRUE(pairs.ok()) << pairs.error();
  ASSERT_EQ(pairs->size(), 2u);
  EXPECT_EQ((*pairs)[1].b, "3");
  EXPECT_TRUE(read_text_document("[]", read_pairs)->empty());
  EXPECT_EQ(read_text_document(R"([{"a":"1"},{"b":"2"}])", read_pairs).error(), "missing field `a` at line 1 column 20");
  EXPECT_EQ(read_text_document(R"({"a":"1"})", read_pairs).error(),
            "invalid type: map, expected a sequence at line 1 column 1");
}

}  // namespace
}  // namespace mv::json
