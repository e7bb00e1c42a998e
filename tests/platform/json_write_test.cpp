/*
 * Checks the writer: write renders a Value as compact text, write_to appends the same text to a
 * string or a stream, format_double renders one double, and describe gives the short form used in
 * type errors. Most cases parse a source text and compare write's output with the expected
 * canonical form.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>

#include "platform/json/json.hpp"

namespace mv::json {
namespace {

struct TextCase {
  std::string source;
  std::string canonical;
};

void expect_canonical(const TextCase& c) {
  auto v = parse(c.source);
  ASSERT_TRUE(v.ok()) << c.source << ": " << v.error();
  EXPECT_EQ(write(*v), c.canonical) << c.source;
}

// Integers print as given. Floats always show a fraction or an exponent and use the shortest
// digits that read back to the same double. They switch to exponent form below 1e-5 or from 1e16
// up, so 0.00001 stays plain but 0.000001 becomes 1e-6.
TEST(JsonWrite, Numbers) {
  const TextCase cases[] = {
      {"100", "100"},
      {"0", "0"},
      {"-7", "-7"},
      {"18446744073709551615", "18446744073709551615"},
      {"-9223372036854775808", "-9223372036854775808"},
      {"1.0", "1.0"},
      {"1e2", "100.0"},
      {"1E2", "100.0"},
      {"-0", "-0.0"},
      {"-0.0", "-0.0"},
      {"0.0", "0.0"},
      {"0e5", "0.0"},
      {"0.00001", "0.00001"},
      {"1e-5", "0.00001"},
      {"0.0000125", "0.0000125"},
      {"0.000001", "1e-6"},
      {"0.0000015", "1.5e-6"},
      {"1e15", "1000000000000000.0"},
      {"9999999999999998.0", "9999999999999998.0"},
      {"1e16", "1e16"},
      {"1.2345e16", "1.2345e16"},
      {"18446744073709551616", "1.8446744073709552e19"},
      {"-9223372036854775809", "-9.223372036854776e18"},
      {"0.1", "0.1"},
      {"-1.5", "-1.5"},
      {"123.456", "123.456"},
      {"1234567890123456.7", "1234567890123456.8"},
      {"0.30000000000000004", "0.30000000000000004"},
      {"1.5e300", "1.5e300"},
      {"1.7976931348623157e308", "1.7976931348623157e308"},
      {"5e-324", "5e-324"},
      {"-2.5e-10", "-2.5e-10"},
  };
  for (const auto& c : cases) expect_canonical(c);
}

TEST(JsonWrite, FormatDouble) {
  struct Case {
    double value;
    const char* text;
  };
  // Infinities format as inf and -inf, and a NaN value is written as null.
  const Case cases[] = {
      {10.0, "10.0"}, {5.0, "5.0"}, {0.5, "0.5"}, {-0.0, "-0.0"}, {1e21, "1e21"}, {1e-7, "1e-7"},
      {std::numeric_limits<double>::infinity(), "inf"}, {-std::numeric_limits<double>::infinity(), "-inf"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_double(c.value), c.text) << c.text;
  EXPECT_EQ(write(Value(std::nan(""))), "null");
}

TEST(JsonWrite, Strings) {
  const TextCase cases[] = {
      {"\"\\t/\xC3\xA9\\u001f\"", "\"\\t/\xC3\xA9\\u001f\""},
      {R"("\u00e9")", "\"\xC3\xA9\""},
      {R"("\/")", R"("/")"},
      {R"("\"\\\b\f\n\r\t")", R"("\"\\\b\f\n\r\t")"},
      {R"("\u0000\u0001\u000b\u001F")", R"("\u0000\u0001\u000b\u001f")"},
      {"\"\x7F\"", "\"\x7F\""},
      {R"("\ud83d\ude00")", "\"\xF0\x9F\x98\x80\""},
      {R"("<a href='x'>&</a>")", R"("<a href='x'>&</a>")"},
  };
  for (const auto& c : cases) expect_canonical(c);
}

// Each byte the writer escapes or keeps, at every offset around the blocks it scans, in short
// strings and in long ones, written to a string and to a stream alike.
TEST(JsonWrite, StringRunEdges) {
  struct Case {
    std::string inner;
    std::string written;
  };
  // Bytes that are not valid UTF-8 are copied through unchanged, as are 0x7F and the multi-byte
  // sequences here.
  const Case cases[] = {
      {"\"", "\\\""},
      {"\\", "\\\\"},
      {"\b\f\n\r\t", "\\b\\f\\n\\r\\t"},
      {std::string(1, '\0'), "\\u0000"},
      {"\x01\x1F", "\\u0001\\u001f"},
      {" /\x7F", " /\x7F"},
      {"\xC3\xA9\xE2\x80\xA8\xE2\x80\xA9", "\xC3\xA9\xE2\x80\xA8\xE2\x80\xA9"},
      {"\xFF\xC3", "\xFF\xC3"},
  };
  for (const auto& c : cases) {
    for (std::size_t before = 0; before < 40; ++before) {
      for (std::size_t after : {0, 1, 17, 300}) {
        const std::string text = std::string(before, 'a') + c.inner + std::string(after, 'b');
        const std::string expected = "\"" + std::string(before, 'a') + c.written + std::string(after, 'b') + "\"";
        EXPECT_EQ(write(Value(text)), expected);
        // write_to appends, so text already in the string stays in front.
        std::string appended = "[1,";
        write_to(appended, Value(text));
        EXPECT_EQ(appended, "[1," + expected);
        std::ostringstream streamed;
        write_to(streamed, Value(text));
        EXPECT_EQ(streamed.str(), expected);
      }
    }
  }
}

TEST(JsonWrite, AStreamGetsTheSameTextAcrossItsBlocks) {
  // Longer than a megabyte: the stream's block grows while it holds what came before.
  std::string escaped;
  // 250000 repeats of five bytes make 1250000 bytes, each repeat holding a quote and a newline to
  // escape.
  for (int i = 0; i < 250000; ++i) escaped += "ab\"c\n";
  const Value value = Value::array({std::string(100000, 'x'), "short", escaped, Value::object({{"k", escaped}})});
  std::ostringstream streamed;
  write_to(streamed, value);
  EXPECT_EQ(streamed.str(), write(value));
}

TEST(JsonWrite, ALongStringIsWrittenIntoOneAllocation) {
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "a line of text\n";
  const std::string written = write(Value::object({{"redacted", text}, {"total", 7}}));
  // The check allows 64 bytes of slack over the final length.
  EXPECT_LE(written.capacity(), written.size() + 64);
}

TEST(JsonWrite, KeysInByteOrder) {
  // Keys sort by raw bytes, so uppercase precedes lowercase, a prefix precedes its extensions, the
  // empty key comes first and non-ASCII bytes come last. The sort applies at every depth, and a
  // repeated key keeps its last value.
  const TextCase cases[] = {
      {R"({"b":1,"a":2,"B":3,"ab":4})", R"({"B":3,"a":2,"ab":4,"b":1})"},
      {"{\"\xC3\xA9\":1,\"z\":2,\"\":3}", "{\"\":3,\"z\":2,\"\xC3\xA9\":1}"},
      {R"({"a":1,"a":2})", R"({"a":2})"},
      {R"({"z":{"y":[3,{"b":null,"a":true}],"x":false}})", R"({"z":{"x":false,"y":[3,{"a":true,"b":null}]}})"},
  };
  for (const auto& c : cases) expect_canonical(c);
}

TEST(JsonWrite, NoWhiteSpace) {
  expect_canonical({" [ 1 , { \"a\" : [ ] , \"b\" : { } } , true , false , null ] ",
                    R"([1,{"a":[],"b":{}},true,false,null])"});
  expect_canonical({R"({"rules":[{"id":"a","pattern":"b"}],"version":"7"})",
                    R"({"rules":[{"id":"a","pattern":"b"}],"version":"7"})"});
}

TEST(JsonWrite, Describe) {
  struct Case {
    const char* json;
    const char* kind;
  };
  // Scalars show their written form in backticks, strings appear in quotes with escapes, and
  // containers are named by kind only.
  const Case cases[] = {
      {"null", "null"},
      {"true", "boolean `true`"},
      {"false", "boolean `false`"},
      {"5", "integer `5`"},
      {"-1", "integer `-1`"},
      {"10.0", "floating point `10.0`"},
      {"1e2", "floating point `100.0`"},
      {"-0", "floating point `-0.0`"},
      {"18446744073709551616", "floating point `1.8446744073709552e19`"},
      {R"("a\"b\n")", R"(string "a\"b\n")"},
      {"[1]", "sequence"},
      {"{}", "map"},
  };
  for (const auto& c : cases) EXPECT_EQ(describe(*parse(c.json)), c.kind) << c.json;
}

}  // namespace
}  // namespace mv::json
