/*
 * Drives the JSON parser through parse, which returns a result holding either a Value or an error
 * message. The tests check which number kind each literal becomes, exact decoding of numbers and
 * strings, how repeated keys merge, and the exact text of each error. Error messages end in a
 * 1-based line and byte column, so many cases pin the position as well as the wording. Later tests
 * cap nesting at 127 levels and feed oversized input to show that it ends in the expected error.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "platform/json/json.hpp"

namespace mv::json {
namespace {

using Type = Value::value_t;

// Non-negative integers that fit 64 bits become number_unsigned. Negative ones that fit a signed
// 64-bit value become number_integer. Anything with a fraction, an exponent, a minus zero or too
// many digits becomes number_float.
TEST(JsonParse, NumberKinds) {
  struct Case {
    const char* text;
    Type type;
  };
  // Each boundary is probed from both sides: 18446744073709551615 is the largest unsigned 64-bit
  // value and one more turns float; -9223372036854775808 is the smallest signed one and one less
  // turns float.
  const Case cases[] = {
      {"0", Type::number_unsigned},
      {"18446744073709551615", Type::number_unsigned},
      {"18446744073709551616", Type::number_float},
      {"-1", Type::number_integer},
      {"-9223372036854775808", Type::number_integer},
      {"-9223372036854775809", Type::number_float},
      {"-0", Type::number_float},
      {"1.0", Type::number_float},
      {"1e2", Type::number_float},
      {"1E+2", Type::number_float},
      {"0.5", Type::number_float},
      {"123456789012345678901234567890", Type::number_float},
  };
  for (const auto& c : cases) {
    auto v = parse(c.text);
    // ASSERT stops at the first text that fails to parse, so v-> below is only used on a success.
    ASSERT_TRUE(v.ok()) << c.text << ": " << v.error();
    EXPECT_EQ(v->type(), c.type) << c.text;
  }
}

// Integers keep every digit, while the same digits written as a double round to the nearest
// representable value.
TEST(JsonParse, NumberValues) {
  EXPECT_EQ(parse("18446744073709551615")->get<std::uint64_t>(), std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(parse("-9223372036854775808")->get<std::int64_t>(), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(parse("-42")->get<std::int64_t>(), -42);
  // 2^53 + 1 is beyond what a double holds exactly; as an unsigned integer it survives intact,
  // unlike the 9007199254740993.0 case below, which rounds to 2^53.
  EXPECT_EQ(parse("9007199254740993")->get<std::uint64_t>(), 9007199254740993u);

  struct Case {
    const char* text;
    double value;
  };
  // Correct rounding, subnormals and underflow to a signed zero.
  const Case doubles[] = {
      {"0.1", 0.1},
      {"9007199254740993.0", 9007199254740992.0},
      {"2.2250738585072011e-308", 2.2250738585072011e-308},
      {"5e-324", 5e-324},
      {"1.7976931348623157e308", 1.7976931348623157e308},
      {"18446744073709551616", 18446744073709551616.0},
      {"1e-400", 0.0},
      {"0e999999999", 0.0},
  };
  // get<double> also reads the float form of 18446744073709551616, which lost its integer kind in
  // NumberKinds.
  for (const auto& c : doubles) {
    auto v = parse(c.text);
    ASSERT_TRUE(v.ok()) << c.text << ": " << v.error();
    EXPECT_EQ(v->get<double>(), c.value) << c.text;
  }
  // -0 is a float, so its sign survives; a negative value too small for a double underflows to
  // zero but keeps the minus sign, and still compares equal to 0.0.
  auto minus_zero = parse("-0");
  EXPECT_TRUE(std::signbit(minus_zero->get<double>()));
  auto tiny_negative = parse("-1e-400");
  EXPECT_TRUE(std::signbit(tiny_negative->get<double>()));
  EXPECT_EQ(tiny_negative->get<double>(), 0.0);
}

TEST(JsonParse, Strings) {
  struct Case {
    const char* text;
    std::string value;
  };
  const Case cases[] = {
      {R"("")", ""},
      {R"("plain")", "plain"},
      {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
      {R"("\u00e9\u00E9")", "\xC3\xA9\xC3\xA9"},
      {R"("\u20ac")", "\xE2\x82\xAC"},
      {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
      {R"("\u0000")", std::string(1, '\0')},
      {"\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF\"", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF"},
      {"\"\x7F\"", "\x7F"},
  };
  for (const auto& c : cases) {
    auto v = parse(c.text);
    ASSERT_TRUE(v.ok()) << c.text << ": " << v.error();
    EXPECT_EQ(v->get<std::string>(), c.value) << c.text;
  }
}

// The reader takes runs of plain bytes whole; each byte that ends a run, at every offset around
// the blocks it scans, and at the end of the text.
TEST(JsonParse, StringRunEdges) {
  constexpr const char* control = "control character (\\u0000-\\u001F) found while parsing a string";
  constexpr const char* invalid = "invalid UTF-8 in string";
  struct Case {
    std::string inner;
    std::string value;        // when it parses
    const char* error;        // else the error, found `at` bytes into `inner`
    // at counts the bytes of inner before the offending byte: in the "\xC3\xA9\n" case the newline
    // follows two bytes, so at is 2.
    std::size_t at;
  };
  // Successes put an escape or multi-byte UTF-8 where a run must end or pass whole. Failures cover
  // control bytes, truncated or disallowed multi-byte sequences, and a bad escape whose error
  // lands on the byte after the backslash.
  const Case cases[] = {
      {"\\n", "\n", nullptr, 0},
      {"\\\"", "\"", nullptr, 0},
      {"\\u00e9", "\xC3\xA9", nullptr, 0},
      {"\\ud83d\\ude00", "\xF0\x9F\x98\x80", nullptr, 0},
      {"\xC3\xA9\xE2\x80\xA8", "\xC3\xA9\xE2\x80\xA8", nullptr, 0},
      {"\x7F", "\x7F", nullptr, 0},
      {std::string(1, '\0'), "", control, 0},
      {"\x1F", "", control, 0},
      {"\xC3\xA9\n", "", control, 2},
      {"\xFF", "", invalid, 0},
      {"\xC3\xA9\xC3", "", invalid, 2},
      {"\xE2\x82", "", invalid, 0},
      {"\xED\xA0\x80", "", invalid, 0},
      {"\xC0\xAF", "", invalid, 0},
      {"\\x", "", "invalid escape", 1},
  };
  for (const auto& c : cases) {
    // Padding of 0 to 39 bytes moves the tested bytes across every position of the reader's scan
    // blocks. The three trailing lengths put the closing quote right after them, one byte later,
    // or well past.
    for (std::size_t before = 0; before < 40; ++before) {
      for (std::size_t after : {0, 1, 17}) {
        std::string text = "\"" + std::string(before, 'a') + c.inner + std::string(after, 'b') + "\"";
        auto v = parse(text);
        if (c.error == nullptr) {
          ASSERT_TRUE(v.ok()) << text << ": " << v.error();
          EXPECT_EQ(v->get<std::string>(), std::string(before, 'a') + c.value + std::string(after, 'b')) << text;
        } else {
          ASSERT_FALSE(v.ok()) << text;
          // The column is before + at + 2: one for the opening quote and one because columns start
          // at 1. With before 3 and the "\xC3\xA9\n" case, the newline is reported at column 7.
          EXPECT_EQ(v.error(), std::string(c.error) + " at line 1 column " + std::to_string(before + c.at + 2)) << text;
        }
      }
    }
  }
  // An unterminated string reports EOF one column past its last byte: a quote and 5 letters fill
  // columns 1 to 6, so EOF is column 7, which is length + 2.
  for (std::size_t length = 0; length < 40; ++length) {
    EXPECT_EQ(parse("\"" + std::string(length, 'a')).error(),
              "EOF while parsing a string at line 1 column " + std::to_string(length + 2));
  }
}

// Each repeat of the source holds four two-byte escapes that decode to one byte each, so the
// decoded string is shorter than the text; its capacity must stay within the text's size.
TEST(JsonParse, ALongStringTakesNoMoreMemoryThanItsText) {
  std::string text = "\"";
  for (int i = 0; i < 20000; ++i) text += "say \\\"hi\\\" \\\\ now\\n";
  text += "\"";
  auto v = parse(text);
  ASSERT_TRUE(v.ok()) << v.error();
  // get_ref gives the stored string by reference, so this is the capacity of the string the parser
  // built.
  EXPECT_LE(v->get_ref<const std::string&>().capacity(), text.size());
}

// When a key repeats, the later value replaces the earlier one and the key counts once, so size is
// 2 and "a" holds the nested object.
TEST(JsonParse, ObjectsKeepTheLastOfARepeatedKey) {
  auto v = parse(R"({"a":1,"b":2,"a":{"x":3}})");
  ASSERT_TRUE(v.ok()) << v.error();
  EXPECT_EQ(v->size(), 2u);
  EXPECT_EQ((*v)["a"], Value::parse(R"({"x":3})"));
  // Keys decoded from escapes meet their plain twins.
  auto escaped = parse(R"({"\u0061":1,"a":2})");
  ASSERT_TRUE(escaped.ok());
  EXPECT_EQ(escaped->size(), 1u);
  // The escaped and plain keys collapse to one entry, which holds the later value, 2.
  EXPECT_EQ((*escaped)["a"], 2);
}

// Spaces, tabs, CR and LF are allowed around every token and around the whole document, and the
// result equals the compact form.
TEST(JsonParse, ContainersAndWhiteSpace) {
  auto v = parse(" \t\r\n[ 1 , { \"a\" : [ ] , \"b\" : { } } , true , false , null ] \t\r\n");
  ASSERT_TRUE(v.ok()) << v.error();
  EXPECT_EQ(*v, Value::parse(R"([1,{"a":[],"b":{}},true,false,null])"));
}

// Each message names what the parser was reading and points at the byte where it gave up; for
// end-of-input errors that is the column just past the last byte.
TEST(JsonParse, ErrorTexts) {
  struct Case {
    std::string text;
    const char* error;
  };
  const Case cases[] = {
      {"", "EOF while parsing a value at line 1 column 1"},
      {"   ", "EOF while parsing a value at line 1 column 4"},
      {"<html><body>502</body></html>", "expected value at line 1 column 1"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {"  \n  x", "expected value at line 2 column 3"},
      {"[1,2", "EOF while parsing a list at line 1 column 5"},
      {"[", "EOF while parsing a list at line 1 column 2"},
      {"[1,", "EOF while parsing a value at line 1 column 4"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"[,1]", "expected value at line 1 column 2"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"{\"a\":1", "EOF while parsing an object at line 1 column 7"},
      {"{\"a\"", "EOF while parsing an object at line 1 column 5"},
      {"{\"a\":", "EOF while parsing a value at line 1 column 6"},
      {"{", "EOF while parsing an object at line 1 column 2"},
      {"\"abc", "EOF while parsing a string at line 1 column 5"},
      {"\"a\\", "EOF while parsing a string at line 1 column 4"},
      {"\"a\\x\"", "invalid escape at line 1 column 4"},
      {"\"\\u12g4\"", "invalid escape at line 1 column 6"},
      {"\"\\u12", "EOF while parsing a string at line 1 column 6"},
      {"\"\\ud800\"", "lone leading surrogate in hex escape at line 1 column 8"},
      {"\"\\ud800\\n\"", "lone leading surrogate in hex escape at line 1 column 8"},
      {"\"\\ud800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 8"},
      {"\"\\ud800\\ud800\"", "lone leading surrogate in hex escape at line 1 column 8"},
      {"\"\\ud800", "EOF while parsing a string at line 1 column 8"},
      {"\"\\udc00\"", "lone trailing surrogate in hex escape at line 1 column 2"},
      {"\"x\\ude00\\ud83d\"", "lone trailing surrogate in hex escape at line 1 column 3"},
      {"\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {std::string("\"\0\"", 3), "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 2"},
      {"\"\xFF\"", "invalid UTF-8 in string at line 1 column 2"},
      {"\"\x80\"", "invalid UTF-8 in string at line 1 column 2"},
      {"\"\xC0\xAF\"", "invalid UTF-8 in string at line 1 column 2"},
      {"\"\xE0\x80\xAF\"", "invalid UTF-8 in string at line 1 column 2"},
      {"\"\xED\xA0\x80\"", "invalid UTF-8 in string at line 1 column 2"},
      {"\"\xF4\x90\x80\x80\"", "invalid UTF-8 in string at line 1 column 2"},
      {"\"ab\xE2\x82\"", "invalid UTF-8 in string at line 1 column 4"},
      {"\"\xE2\x82", "invalid UTF-8 in string at line 1 column 2"},
      {"01", "invalid number at line 1 column 2"},
      {"-", "EOF while parsing a value at line 1 column 2"},
      {"-a", "invalid number at line 1 column 2"},
      {"+1", "expected value at line 1 column 1"},
      {".5", "expected value at line 1 column 1"},
      {"1.", "EOF while parsing a value at line 1 column 3"},
      {"1.e5", "invalid number at line 1 column 3"},
      {"1e", "EOF while parsing a value at line 1 column 3"},
      {"1e+", "EOF while parsing a value at line 1 column 4"},
      {"1ex", "invalid number at line 1 column 3"},
      {"[1e400]", "number out of range at line 1 column 2"},
      {"-1e400", "number out of range at line 1 column 1"},
      {"nul", "EOF while parsing a value at line 1 column 4"},
      {"nulx", "expected ident at line 1 column 4"},
      {"tru e", "expected ident at line 1 column 4"},
      {"NaN", "expected value at line 1 column 1"},
      {"1 2", "trailing characters at line 1 column 3"},
      {"{} x", "trailing characters at line 1 column 4"},
      {"1\n\n  }", "trailing characters at line 3 column 3"},
      {"[1]\f", "trailing characters at line 1 column 4"},
      {"null\xC2\xA0", "trailing characters at line 1 column 5"},
      {std::string("{}\0", 3), "trailing characters at line 1 column 3"},
      {"{\"a\":1}\r\n{\"b\":2}", "trailing characters at line 2 column 1"},
  };
  for (const auto& c : cases) {
    auto v = parse(c.text);
    ASSERT_FALSE(v.ok()) << c.text;
    EXPECT_EQ(v.error(), c.error) << c.text;
  }
}

// Builds levels nested empty arrays, so the innermost opening bracket sits at column levels.
std::string nested_arrays(std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); }

// Builds levels objects, each holding the next under key "a" with 0 innermost; every level adds
// the 5 bytes {"a": before its value.
std::string nested_objects(std::size_t levels) {
  std::string text;
  for (std::size_t i = 0; i < levels; ++i) text += "{\"a\":";
  text += "0";
  text += std::string(levels, '}');
  return text;
}

// 127 levels parse and 128 fail, reported at the brace or bracket that opens the 128th level:
// column 128 for arrays, and 127 * 5 + 1 = 636 for objects.
TEST(JsonParse, NestingLimit) {
  EXPECT_TRUE(parse(nested_arrays(127)).ok());
  EXPECT_TRUE(parse(nested_objects(127)).ok());
  EXPECT_EQ(parse(nested_arrays(128)).error(), "recursion limit exceeded at line 1 column 128");
  EXPECT_EQ(parse(nested_objects(128)).error(), "recursion limit exceeded at line 1 column 636");
  // Levels add up across arrays and objects; siblings do not.
  std::string mixed;
  // Each repeat opens an array and an object, so 63 repeats leave 126 levels open; "[]" brings the
  // depth to 127 and "[[]]" to 128.
  for (int i = 0; i < 63; ++i) mixed += "[{\"k\":";
  std::string closed;
  for (int i = 0; i < 63; ++i) closed += "}]";
  EXPECT_TRUE(parse(mixed + "[]" + closed).ok());
  EXPECT_FALSE(parse(mixed + "[[]]" + closed).ok());
  // The outer array plus 126 nested ones reach 127 twice in sequence; closing the first group
  // frees its levels before the second group opens.
  EXPECT_TRUE(parse("[" + std::string(126, '[') + std::string(126, ']') + "," + nested_arrays(126) + "]").ok());
}

// Each input is far larger than the limit it hits, and each error is the one that limit gives. The
// bracket flood stops at column 128, the open string runs to its end, a 100001-digit integer is
// out of range at its first byte, and a fraction with 100000 zeros underflows to 0.0 instead of
// failing.
TEST(JsonParse, HostileInputEndsInAnError) {
  EXPECT_EQ(parse(std::string(1 << 20, '[')).error(), "recursion limit exceeded at line 1 column 128");
  EXPECT_EQ(parse("\"" + std::string(1 << 20, 'a')).error(),
            "EOF while parsing a string at line 1 column " + std::to_string((1 << 20) + 2));
  EXPECT_EQ(parse("1" + std::string(100000, '0')).error(), "number out of range at line 1 column 1");
  auto tiny = parse("0." + std::string(100000, '0') + "1");
  ASSERT_TRUE(tiny.ok());
  EXPECT_EQ(tiny->get<double>(), 0.0);
  // Inside an array, the 200000-digit number is out of range at column 2, where the number begins.
  EXPECT_EQ(parse("[" + std::string(200000, '1') + "]").error(), "number out of range at line 1 column 2");
}

}  // namespace
}  // namespace mv::json
