/*
 * Exercises TextReader, a pull reader that walks JSON text in place. begin_object or begin_array
 * enters a container, next_key and next_element step through its members, and read_value,
 * read_string or skip_value consume one value. finish then checks that only white space follows.
 * Errors carry a line and column from position_of, which maps a byte offset to a 1-based line and
 * byte column.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/json/text_reader.hpp"

namespace mv::json {
namespace {

TEST(JsonTextReader, PositionOf) {
  struct Case {
    const char* text;
    std::size_t offset, line, column;
  };
  const Case cases[] = {
      {"", 0, 1, 1},         {"abc", 2, 1, 3},     {"abc", 3, 1, 4},   {"ab\ncd", 3, 2, 1},
      {"ab\ncd", 4, 2, 2},   {"\n\n\n", 3, 4, 1},  {"a\r\nb", 3, 2, 1}, {"abc", 99, 1, 4},
      {"\xC3\xA9x", 2, 1, 3},  // columns count bytes
  };
  for (const auto& c : cases) {
    auto p = position_of(c.text, c.offset);
    EXPECT_EQ(p.line, c.line) << c.text << " @" << c.offset;
    EXPECT_EQ(p.column, c.column) << c.text << " @" << c.offset;
  }
}

TEST(JsonTextReader, MembersComeInDocumentOrder) {
  // Keys must come back in text order, not sorted, and each offset is that of the key's opening
  // quote: 1, 8 and 25.
  TextReader r(R"({"b":1, "a":[true,null], "c":{"d":"x"}})");
  ASSERT_TRUE(r.begin_object().ok());
  std::vector<std::string> keys;
  std::vector<std::size_t> offsets;
  for (;;) {
    auto key = r.next_key();
    ASSERT_TRUE(key.ok()) << key.error();
    // next_key yields an empty optional at the closing brace, which ends the loop.
    if (!*key) break;
    keys.push_back(**key);
    offsets.push_back(r.key_offset());
    ASSERT_TRUE(r.skip_value().ok());
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"b", "a", "c"}));
  EXPECT_EQ(offsets, (std::vector<std::size_t>{1, 8, 25}));
  // 38 is the offset of the outer closing brace.
  EXPECT_EQ(r.last_offset(), 38u);
  EXPECT_TRUE(r.finish().ok());
}

TEST(JsonTextReader, ReadValueInsideADocument) {
  TextReader r(R"([ {"z":1,"a":[2.5,-3]}, "s" ])");
  ASSERT_TRUE(r.begin_array().ok());
  ASSERT_TRUE(*r.next_element());
  auto v = r.read_value();
  ASSERT_TRUE(v.ok()) << v.error();
  // read_value builds a whole Value from the current element, and the comparison holds even though
  // the keys are in another order. The reader then moves on to the string element.
  EXPECT_EQ(*v, Value::parse(R"({"a":[2.5,-3],"z":1})"));
  ASSERT_TRUE(*r.next_element());
  EXPECT_EQ(*r.read_string(), "s");
  EXPECT_FALSE(*r.next_element());
  EXPECT_TRUE(r.finish().ok());
}

// skip_value checks structure, escapes, UTF-8, literals and number syntax but not number range, so
// 1e400 passes although parse reports it out of range.
TEST(JsonTextReader, SkipChecksSyntaxOnly) {
  struct Case {
    const char* text;
    const char* error;  // nullptr: skips
  };
  const Case cases[] = {
      {R"({"deep":[1,{"q":null,"r":"\u00e9"}],"n":-0.5e3})", nullptr},
      {"[1e400, 18446744073709551616]", nullptr},
      {"[1,]", "trailing comma at line 1 column 4"},
      {R"({"a":"\q"})", "invalid escape at line 1 column 8"},
      {"{\"a\":\"\xFF\"}", "invalid UTF-8 in string at line 1 column 7"},
      {"[tru]", "expected ident at line 1 column 5"},
      {"[01]", "invalid number at line 1 column 3"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"[[[", "EOF while parsing a list at line 1 column 4"},
  };
  for (const auto& c : cases) {
    TextReader r(c.text);
    auto skipped = r.skip_value();
    if (!c.error) {
      EXPECT_TRUE(skipped.ok()) << c.text << ": " << skipped.error();
      EXPECT_TRUE(r.finish().ok()) << c.text;
    } else {
      ASSERT_FALSE(skipped.ok()) << c.text;
      EXPECT_EQ(skipped.error(), c.error) << c.text;
    }
  }
}

TEST(JsonTextReader, NestingCountsFromTheOutermostLevel) {
  // Two levels are open when the skipped value starts; 125 more reach the limit of 127.
  std::string ok = "[{\"x\":" + std::string(125, '[') + std::string(125, ']') + "}]";
  // The 128th level opens at byte offset 131: six bytes of [{"x": plus 126 brackets, the last at 6
  // + 125, which gives column 132.
  std::string deep = "[{\"x\":" + std::string(126, '[') + std::string(126, ']') + "}]";
  for (const auto* text : {&ok, &deep}) {
    TextReader r(*text);
    ASSERT_TRUE(r.begin_array().ok());
    ASSERT_TRUE(*r.next_element());
    ASSERT_TRUE(r.begin_object().ok());
    ASSERT_TRUE(r.next_key()->has_value());
    auto skipped = r.skip_value();
    if (text == &ok) {
      EXPECT_TRUE(skipped.ok()) << skipped.error();
    } else {
      EXPECT_EQ(skipped.error(), "recursion limit exceeded at line 1 column 132");
    }
  }
}

// invalid_type_here describes the value that starts at the next non-white byte and reports that
// byte's position. A container is named from its first byte, so a lone "[" is called a sequence. A
// string is read whole in order to be quoted, so an unterminated one gives the EOF error, and text
// that is no value gives its syntax error.
TEST(JsonTextReader, InvalidTypeDescribesTheValueAtItsStart) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"  \"ab\\n\"", "invalid type: string \"ab\\n\", expected a sequence at line 1 column 3"},
      {"\n 7", "invalid type: integer `7`, expected a sequence at line 2 column 2"},
      {"-0", "invalid type: floating point `-0.0`, expected a sequence at line 1 column 1"},
      {"null", "invalid type: null, expected a sequence at line 1 column 1"},
      {"false", "invalid type: boolean `false`, expected a sequence at line 1 column 1"},
      {"{\"a\":1}", "invalid type: map, expected a sequence at line 1 column 1"},
      {"[", "invalid type: sequence, expected a sequence at line 1 column 1"},
      {"\"abc", "EOF while parsing a string at line 1 column 5"},
      {"<html>", "expected value at line 1 column 1"},
  };
  for (const auto& c : cases) {
    TextReader r(c.text);
    EXPECT_EQ(r.invalid_type_here("a sequence").message, c.error) << c.text;
  }
}

// Only space, tab, CR and LF may follow the value; a vertical tab or a second document counts as
// trailing characters.
TEST(JsonTextReader, FinishAcceptsOnlyJsonWhiteSpace) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"{} \t\r\n", nullptr},
      {"{}\n x", "trailing characters at line 2 column 2"},
      {"{}\v", "trailing characters at line 1 column 3"},
      {"{}{}", "trailing characters at line 1 column 3"},
  };
  for (const auto& c : cases) {
    TextReader r(c.text);
    ASSERT_TRUE(r.skip_value().ok()) << c.text;
    auto end = r.finish();
    if (!c.error) {
      EXPECT_TRUE(end.ok()) << c.text;
    } else {
      EXPECT_EQ(end.error(), c.error) << c.text;
    }
  }
}

}  // namespace
}  // namespace mv::json
